// The random values: the classic runtime's sequence, its seeding and the unit values the
// pictures draw from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "layers/picture.h"
#include "platform/core/random.h"

namespace fogloom {
namespace {

TEST(RandomTest, MatchesTheClassicRuntimeSequence) {
    platform::Rand15 generator;
    generator.seed(1);
    // The sequence that seed 1 gives, starting at 41.
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (const int value : expected) EXPECT_EQ(generator.next(), value);
}

TEST(RandomTest, SeedingDropsTheFirstValue) {
    platform::Rand15 random;
    // seedRandom truncates the seed and then discards one value, so the first unit value comes
    // from 18467, the second in the list above.
    seedRandom(random, 1.9);  // truncated to 1
    EXPECT_EQ(randomUnit(random), 18467 / 32768.0);
    // The reference seeds with the same 32-bit pattern and skips one value to match.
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
    // The state is read after one draw; a generator set to it must give the same next two values
    // and end in the same state.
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
    // Each unit value is the next value over 32768 and the next value is at most 32767, so with
    // this fixed seed the largest of 200000 draws is 32767 / 32768.
    for (int i = 0; i < 200000; ++i) largest = std::max(largest, randomUnit(random));
    EXPECT_EQ(largest, 32767 / 32768.0);
}

TEST(RandomTest, SeedsOutsideThe32BitRangeAreSafe) {
    platform::Rand15 random;
    // Huge values, NaN and infinity must still seed the generator, and the unit values they give
    // must stay in [0, 1).
    for (const double seed : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), 4294967296.0 + 7}) {
        seedRandom(random, seed);
        const double u = randomUnit(random);
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
    }
    // 4294967296 is 2^32, so this seed reduced to 32 bits is 7 and must give the same value as
    // seeding with 7.
    seedRandom(random, 4294967296.0 + 7);  // wraps to 7
    const double wrapped = randomUnit(random);
    seedRandom(random, 7);
    EXPECT_EQ(wrapped, randomUnit(random));
}

}  // namespace
}  // namespace fogloom
