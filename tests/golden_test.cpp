// Golden pictures: every kind's 10-layer picture from one seed, pinned by a hash of the
// 272 x 480 screen it ends on. Any change to the shapes, the blur, the random values or their
// order changes a hash. When one differs, the test prints the hash it got.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "layers/picture.h"

namespace fogloom {
namespace {

// FNV-1a over the pixels' bytes, rows top to bottom.
std::uint64_t pictureHash(const PixelView& picture) {
    std::uint64_t hash = 14695981039346656037ull;
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = picture.row(y);
        for (std::size_t i = 0; i < picture.rowBytes(); ++i) hash = (hash ^ row[i]) * 1099511628211ull;
    }
    return hash;
}

TEST(GoldenPictures, EveryKindFromSeed2017) {
    const struct {
        ShapeKind kind;
        std::uint64_t hash;
    } golden[] = {
        {ShapeKind::Circles, 0x85efa568c115612full}, {ShapeKind::Triangles, 0xbc7b1fa5d54f7debull},
        {ShapeKind::Squares, 0x97b264a70dd36a58ull}, {ShapeKind::RotatedSquares, 0x45af011357f5b085ull},
        {ShapeKind::Stars, 0x69f3172f19df359bull},   {ShapeKind::Hexagons, 0xc5ad4efd3c2dc362ull},
    };
    for (const auto& g : golden) {
        const WorkImages images = WorkImages::allocate();
        platform::Rand15 random;
        seedRandom(random, 2017);
        PictureRecorder recorder;
        int shown = 0;
        recorder.onShown = [&](const PixelView&) { ++shown; };
        const ShapeRecipe& recipe = *recipeFor(g.kind);
        renderPicture(recipe, images, 10, random, recorder);
        EXPECT_EQ(shown, 10) << recipe.name;
        const std::uint64_t hash = pictureHash(recorder.picture());
        EXPECT_EQ(hash, g.hash) << recipe.name << ": the picture is now 0x" << std::hex << hash << "ull";
    }
}

}  // namespace
}  // namespace fogloom
