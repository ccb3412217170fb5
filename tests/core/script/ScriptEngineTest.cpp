/*
 * Checks that raw texts become call kinds only in their exact spelling and case, and that function
 * turns back into "func".
 */
#include "core/script/ScriptEngine.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(CallKind, FromAndToItsRawText) {
    EXPECT_EQ(callKind("stmt"), CallKind::stmt);
    EXPECT_EQ(callKind("func"), CallKind::function);
    EXPECT_FALSE(callKind("FUNC"));
    EXPECT_FALSE(callKind("function"));
    EXPECT_EQ(rawValue(CallKind::function), "func");
}

}  // namespace
}  // namespace quorvane
