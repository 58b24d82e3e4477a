// The random values and the character conversions at the window's edge.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "layers/picture.h"
#include "platform/core/codepage.h"
#include "platform/core/random.h"

namespace fogloom {
namespace {

TEST(RandomTest, MatchesTheClassicRuntimeSequence) {
    platform::Rand15 generator;
    // Seeded with 1, next() must give these ten values in this order.
    generator.seed(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (const int value : expected) EXPECT_EQ(generator.next(), value);
}

// seedRandom truncates the seed toward zero, seeds with it, then draws and discards one value. So
// the first randomUnit after seeding 1 is that sequence's second value, 18467, over 32768. A
// negative seed reaches the generator as its 32-bit two's-complement pattern.
TEST(RandomTest, SeedingDropsTheFirstValue) {
    platform::Rand15 random;
    seedRandom(random, 1.9);  // truncated to 1
    EXPECT_EQ(randomUnit(random), 18467 / 32768.0);
    seedRandom(random, -1.5);  // truncated to -1, as 32 bits 0xFFFFFFFF
    platform::Rand15 reference;
    reference.seed(0xFFFFFFFFu);
    reference.next();
    EXPECT_EQ(randomUnit(random), reference.next() / 32768.0);
}

TEST(RandomTest, ResumesFromAStateReadEarlier) {
    platform::Rand15 first;
    first.seed(2017);
    first.next();
    // The state is read after one draw, so the second generator must continue with the second and
    // third values and end in the same state.
    const std::uint32_t state = first.state();
    const int a = first.next(), b = first.next();
    platform::Rand15 second;
    second.setState(state);
    EXPECT_EQ(second.next(), a);
    EXPECT_EQ(second.next(), b);
    EXPECT_EQ(second.state(), first.state());
}

TEST(RandomTest, UnitStaysBelowOne) {
    platform::Rand15 random;
    seedRandom(random, 12345);
    double largest = 0;
    // randomUnit divides by 32768, so its largest value is 32767/32768. 200000 draws from seed
    // 12345 reach that value and never 1.
    for (int i = 0; i < 200000; ++i) largest = std::max(largest, randomUnit(random));
    EXPECT_EQ(largest, 32767 / 32768.0);
}

TEST(RandomTest, SeedsOutsideThe32BitRangeAreSafe) {
    platform::Rand15 random;
    for (const double seed : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), 4294967296.0 + 7}) {
        seedRandom(random, seed);
        const double u = randomUnit(random);
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
    }
    // 2^32 + 7 gives the same value as 7, so large finite seeds wrap modulo 2^32.
    seedRandom(random, 4294967296.0 + 7);  // wraps to 7
    const double wrapped = randomUnit(random);
    seedRandom(random, 7);
    EXPECT_EQ(wrapped, randomUnit(random));
}

TEST(CodepageTest, TitleBecomesUtf8) {
    EXPECT_EQ(platform::windows1252ToUtf8("QEV\x92s Fogloom \x97 3"), "QEV\u2019s Fogloom \u2014 3");
    // 0xE9 keeps its code point and 0x80 becomes U+20AC. 0x81, which has no character, becomes
    // U+FFFD.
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
    // Bytes that Latin-1 also has pass unchanged. Curly quotes become straight ones, 0x80 becomes
    // "EUR" and 0x85 becomes three dots. Each of the five undefined bytes becomes '?'.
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
        // Each decoded character is mapped on its own. U+20AC, which has no code page 437 entry,
        // and the lone lead byte 0xC3 both give '?'.
        for (const char32_t ch : platform::decodeUtf8(c.utf8)) codes.push_back(platform::cp437FromUnicode(ch));
        EXPECT_EQ(codes, c.codes) << c.utf8;
    }
}

}  // namespace
}  // namespace fogloom
