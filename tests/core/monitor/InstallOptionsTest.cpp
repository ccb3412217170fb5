#include "core/monitor/InstallOptions.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "support/GameFolderBuilder.h"
#include "support/Python.h"

namespace quorvane {
namespace {

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

TEST(InstallOptions, DecodingReplacesLikePython) {
    // Valid sequences of every length, their cut-off starts, and the ill-formed forms
    // the decoder must catch: overlong, surrogate, beyond U+10FFFF, stray continuations.
    const std::vector<std::string> pieces{
        "a", "=", "\r\n", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x8e\xb5", "\xc3", "\xe2\x82", "\xf0\x9f\x8e", "\x80",
        "\xbf", "\xc0\x80", "\xc1\xbf", "\xe0\x80\x80", "\xe0\x9f\xbf", "\xed\xa0\x80", "\xed\x9f\xbf",
        "\xf0\x80\x80\x80", "\xf4\x90\x80\x80", "\xf4\x8f\xbf\xbf", "\xf5\x80\x80\x80", "\xff", "\xfe", "\xef\xbf\xbd"};
    std::mt19937 random(11);
    std::vector<std::string> inputs;
    for (const std::string& p : pieces) inputs.push_back(p);
    for (int i = 0; i < 1500; ++i) {
        std::string s;
        const int count = int(random() % 6) + 1;
        for (int k = 0; k < count; ++k) {
            if (random() % 4 == 0) {
                s.push_back(char(random() % 256));
            } else {
                s += pieces[random() % pieces.size()];
            }
        }
        inputs.push_back(s);
    }
    std::string input;
    for (const std::string& s : inputs) input += hex(s) + "\n";
    const std::string output = test::runPython(
        "import sys\n"
        "for line in sys.stdin.read().split('\\n')[:-1]:\n"
        "    print(bytes.fromhex(line).decode('utf-8', 'replace').encode('utf-8').hex())\n",
        ByteView(reinterpret_cast<const uint8_t*>(input.data()), input.size()));
    std::istringstream lines(output);
    for (const std::string& s : inputs) {
        std::string expected;
        ASSERT_TRUE(std::getline(lines, expected));
        const std::string ours = decodeUTF8Replacing(ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
        ASSERT_EQ(hex(ours), expected) << "input " << hex(s);
    }
}

TEST(InstallOptions, ReadFindsTheFileInAnyCase) {
    test::GameFolderBuilder builder;
    builder.file("Install.Opt", std::string_view("a=\xe9\r\n"));
    EXPECT_EQ(readInstallOpt(builder.folder()), "a=\ufffd\r\n");
    test::GameFolderBuilder missing;
    EXPECT_EQ(readInstallOpt(missing.folder()), std::nullopt);
    test::GameFolderBuilder unreadable;
    unreadable.dir("INSTALL.OPT");
    EXPECT_EQ(readInstallOpt(unreadable.folder()), std::nullopt);
    test::GameFolderBuilder empty;
    empty.file("INSTALL.OPT", std::string_view(""));
    EXPECT_EQ(readInstallOpt(empty.folder()), "");
}

}  // namespace
}  // namespace quorvane
