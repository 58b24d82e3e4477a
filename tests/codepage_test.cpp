// The character conversions at the window's edge: captions in Windows-1252 for window
// systems that read UTF-8 or Latin-1, and typed text into code page 437.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/codepage.h"

namespace fogloom {
namespace {

TEST(CodepageTest, TitleBecomesUtf8) {
    EXPECT_EQ(platform::windows1252ToUtf8("QEV\x92s Fogloom \x97 3"), "QEV\u2019s Fogloom \u2014 3");
    EXPECT_EQ(platform::windows1252ToUtf8("\xE9\x80\x81"), "\u00E9\u20AC\uFFFD");
}

// For window systems that read only Latin-1 (WM_NAME): what Latin-1 has stays, the rest
// becomes a plain look-alike.
TEST(CodepageTest, TitleInLatin1) {
    const struct {
        const char* windows1252;
        const char* latin1;
    } cases[] = {
        {"QEV\x92s Fogloom \x97 3", "QEV's Fogloom - 3"},
        {"\x93quoted\x94 \x91once\x92", "\"quoted\" 'once'"},
        {"caf\xE9 \xA9\xFF", "caf\xE9 \xA9\xFF"},
        {"\x80 5\x85", "EUR 5..."},
        {"\x81\x8D\x8F\x90\x9D", "?????"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::windows1252ToLatin1(c.windows1252), c.latin1) << c.windows1252;
}

TEST(CodepageTest, TypedCharactersArriveInCodePage437) {
    const struct {
        const char* utf8;
        std::vector<int> codes;
    } cases[] = {
        {"1", {'1'}},      {"a7", {'a', '7'}}, {"\u00E9", {130}}, {"\u00C7", {128}}, {"\u00FC\u00A3", {129, 156}},
        {"\u03B1", {224}}, {"\u2591", {176}},  {"\u00A0", {255}}, {"\u20AC", {'?'}}, {"\xC3", {'?'}},
    };
    for (const auto& c : cases) {
        std::vector<int> codes;
        for (const char32_t ch : platform::decodeUtf8(c.utf8)) codes.push_back(platform::cp437FromUnicode(ch));
        EXPECT_EQ(codes, c.codes) << c.utf8;
    }
}

}  // namespace
}  // namespace fogloom
