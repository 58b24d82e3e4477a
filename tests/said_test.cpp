// Names and values the user gave, as messages show them: one line, nothing for the terminal to
// act on, every byte accounted for.
#include "files/said.h"

#include <gtest/gtest.h>

namespace fogloom {
namespace {

TEST(SaidTest, EscapesWhatWouldBreakHideOrColourTheLine) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"plain 7 -x", "plain 7 -x"},
        {"", ""},
        {"3\n", "3\\n"},
        {"a\rb\tc", "a\\rb\\tc"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        // Windows paths keep their backslashes.
        {"C:\\p\\aux.png", "C:\\p\\aux.png"},
        // UTF-8 stays as it is, from two bytes to four.
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\xab", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\xab"},
        // Bytes that are no part of UTF-8: stray, cut short, overlong, a surrogate, past U+10FFFF.
        {"\xff", "\\xff"},
        {"a\x80z", "a\\x80z"},
        {"\xe2\x82", "\\xe2\\x82"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        // C1 controls, separators and the marks that turn text round.
        {"\xc2\x9b"
         "2J",
         "\\u009B2J"},
        {"ab\xe2\x80\xae"
         "cd",
         "ab\\u202Ecd"},
        {"\xe2\x80\xa8", "\\u2028"},
        {"\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},
        {"\xd8\x9c", "\\u061C"},
    };
    for (const auto& c : cases) EXPECT_EQ(said(c.text), c.shown) << c.shown;
    EXPECT_EQ(quote("3\n"), "'3\\n'");
}

}  // namespace
}  // namespace fogloom
