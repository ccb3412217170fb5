/*
 * Checks that script values compare equal only when both the kind of value and its content match.
 * A table of pairs runs through integers, texts and lists, nested ones included, and the checks
 * after it cover the default value, copies of lists and the integer fallback.
 */
#include "core/script/ScriptValue.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/script/PyText.h"

namespace quorvane {
namespace {

using List = ScriptValue::List;

TEST(ScriptValue, EqualityGoesByCaseAndPayload) {
    struct Case {
        ScriptValue a, b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {ScriptValue(1), ScriptValue(1), true},
        {ScriptValue(1), ScriptValue(2), false},
        {ScriptValue(1), ScriptValue("1"), false},
        {ScriptValue(0), ScriptValue(""), false},
        {ScriptValue(0), ScriptValue(List{}), false},
        {ScriptValue("door"), ScriptValue(std::string("door")), true},
        {ScriptValue("door"), ScriptValue("DOOR"), false},
        {ScriptValue(List{}), ScriptValue(List{}), true},
        {ScriptValue(List{ScriptValue(1), ScriptValue("a")}), ScriptValue(List{ScriptValue(1), ScriptValue("a")}), true},
        {ScriptValue(List{ScriptValue(1), ScriptValue("a")}), ScriptValue(List{ScriptValue("a"), ScriptValue(1)}), false},
        {ScriptValue(List{ScriptValue(1)}), ScriptValue(List{ScriptValue(1), ScriptValue(1)}), false},
        {ScriptValue(List{ScriptValue(List{ScriptValue(2)})}), ScriptValue(List{ScriptValue(List{ScriptValue(2)})}), true},
        {ScriptValue(List{ScriptValue(List{ScriptValue(2)})}), ScriptValue(List{ScriptValue(List{ScriptValue(3)})}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << pyRepr(c.a) << " vs " << pyRepr(c.b);
        // Equality must not depend on which side a value stands, so each pair is also compared the
        // other way round.
        EXPECT_EQ(c.b == c.a, c.equal) << pyRepr(c.b) << " vs " << pyRepr(c.a);
    }
    EXPECT_EQ(ScriptValue(), ScriptValue(0));
    const ScriptValue list(List{ScriptValue(5)});
    const ScriptValue copy = list;
    // Addresses are compared, not contents: equal contents would also pass for a deep copy.
    EXPECT_EQ(&copy.asList(), &list.asList()) << "copies share the list";
    // A text or a list has no integer to give and yields 0, even a list holding just 5.
    EXPECT_EQ(ScriptValue("x").intOrZero(), 0);
    EXPECT_EQ(list.intOrZero(), 0);
    EXPECT_EQ(ScriptValue(-7).intOrZero(), -7);
}

}  // namespace
}  // namespace quorvane
