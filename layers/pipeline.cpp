#include <cmath>
#include <cstdint>

#include "kernels/blit.h"
#include "kernels/blur.h"
#include "layers/picture.h"

namespace fogloom {

WorkImages WorkImages::allocate() {
    // One after the other, in this order, as the main loop makes them.
    Image* canvas = allocateImage(CanvasWidth, CanvasHeight, 4, MaskColor);
    Image* snapshot = allocateImage(CanvasWidth, CanvasHeight, 4, MaskColor);
    Image* stamp = allocateImage(StampSize, StampSize, 4, MaskColor);
    return WorkImages(canvas, snapshot, stamp);
}

PictureRecorder::PictureRecorder() : pixels_(static_cast<std::size_t>(PictureWidth) * PictureHeight, 0) {}

void PictureRecorder::showCanvas(Image* canvas) {
    const PixelView shown = picture();
    blitPixels(shown, ShowX, ShowY, imageView(canvas), BlitMode::Opaque, -1);
    if (onShown) onShown(shown);
}

double randomUnit(platform::Rand15& random) { return random.next() / 32768.0; }

void seedRandom(platform::Rand15& random, double seed) {
    // Truncate toward zero to a 32-bit integer; values beyond its range, and NaN, wrap as
    // their low 32 bits would (NaN seeds as 0) instead of being undefined.
    std::uint32_t value = 0;
    if (std::isfinite(seed)) {
        const double whole = std::trunc(seed);
        const double wrapped = std::fmod(whole, 4294967296.0);
        value = static_cast<std::uint32_t>(static_cast<std::int64_t>(wrapped));
    }
    random.seed(value);
    random.next();
}

void seedRandomWhole(platform::Rand15& random, long long seed) {
    seedRandom(random, static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(seed))));
}

LayerValues layerValuesFrom(const ShapeRecipe& recipe, const double (&u)[4]) {
    auto below = [](double unit, int count) { return static_cast<int>(std::floor(unit * count)); };
    LayerValues v;
    v.cx = below(u[0], 272) + 146;
    v.cy = below(u[1], 480) + 250;
    v.s = below(u[2], recipe.sizeCount) + 6;
    if (recipe.rotated) v.r = below(u[3], 360);
    return v;
}

LayerValues drawLayerValues(const ShapeRecipe& recipe, platform::Rand15& random) {
    // One random unit per value, in order, and none more.
    double u[4] = {0.0, 0.0, 0.0, 0.0};
    u[0] = randomUnit(random);
    u[1] = randomUnit(random);
    u[2] = randomUnit(random);
    if (recipe.rotated) u[3] = randomUnit(random);
    return layerValuesFrom(recipe, u);
}

void blurCanvas(const WorkImages& images, PictureSink& sink) {
    // The 18 blends in one sweep that gives the same pixels as one blit after another, then
    // the pause that paces the picture: the canvas is off screen, so nobody sees the blends
    // apart anyway.
    blurPixels(imageView(images.canvas()), imageView(images.snapshot()), 63, LayerBlurPasses);
    sink.paceBlends(LayerBlurPasses * BlurBlendsPerPass);
}

namespace {

// A layer's snapshot and blur in one sweep: the snapshot gets the canvas as it is, and the
// canvas then gets exactly blurCanvas's 18 blends of it, with the same pause. The blends
// read each canvas row from a small ring of rows read ahead of the ones being written, not
// from the snapshot, so the canvas is not read twice; the snapshot still ends each layer
// 544 x 960 and equal to the canvas before its blur.
void snapshotAndBlurCanvas(const WorkImages& images, PictureSink& sink) {
    snapshotAndBlurPixels(imageView(images.canvas()), images.snapshot(), LayerBlurPasses);
    sink.paceBlends(LayerBlurPasses * BlurBlendsPerPass);
}

}  // namespace

bool renderPicture(const ShapeRecipe& recipe, const WorkImages& images, int layerCount, platform::Rand15& random,
                   PictureSink& sink) {
    const PixelView canvas = imageView(images.canvas());
    fillBoxPixels(canvas, 0, 0, CanvasWidth - 1, CanvasHeight - 1, Black);
    for (int layer = 1; layer <= layerCount; ++layer) {
        const LayerValues values = drawLayerValues(recipe, random);
        recipe.draw(images, values);
        snapshotAndBlurCanvas(images, sink);
        sink.showCanvas(images.canvas());
        if (layer < layerCount && sink.stopRequested()) return false;
    }
    sink.beep();
    return true;
}

}  // namespace fogloom
