#include "layers/icon.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "kernels/blit.h"
#include "kernels/blur.h"
#include "kernels/raster.h"
#include "layers/picture.h"
#include "surface/image.h"

namespace fogloom {
namespace {

// The icon is laid out on a grid of 32 x 32 units; at size N a unit is N / 32 pixels.
constexpr double Units = 32;

struct IconShape {
    bool circle;    // a disc; otherwise an upright square
    double cx, cy;  // the centre where the shape ends up, in units
    double reach;   // the radius, or half the side, in units
};

// Oldest first: a large disc, then a small square, both softened by the shapes laid over
// them, and on top a sharp square, the newest layer.
constexpr IconShape Shapes[] = {
    {true, 12.0, 20.0, 8.0},
    {false, 21.0, 22.0, 5.0},
    {false, 19.0, 11.0, 7.0},
};

// Two units, as a picture's squares have at 32 pixels; never under one pixel.
constexpr double RimUnits = 2;

// Where a round of the layer blur moves what it blurs, in pixels: its blends pull from up to
// two columns to the right and a row above or below, the later ones weighing more, so on
// average a shape slides about half a pixel left and a fifth of a pixel down. A shape is
// drawn that far the other way for every round it will take, and ends up where it is meant
// to be.
constexpr double RoundDriftX = -0.483, RoundDriftY = 0.188;

int pixels(double units, int size) { return static_cast<int>(std::lround(units * size / Units)); }

// Draws a shape as a picture's circles and squares are drawn: white, and grey inside its rim.
// `rounds` is how many rounds of the blur it will take; (x0, y0) is where the icon begins.
void drawShape(const PixelView& view, const IconShape& shape, int size, int rounds, int x0, int y0) {
    const int cx = x0 + static_cast<int>(std::lround(shape.cx * size / Units - RoundDriftX * rounds));
    const int cy = y0 + static_cast<int>(std::lround(shape.cy * size / Units - RoundDriftY * rounds));
    const int reach = pixels(shape.reach, size);
    const int rim = std::max(1, pixels(RimUnits, size));
    if (shape.circle) {
        fillCirclePixels(view, cx, cy, static_cast<float>(reach), White);
        fillCirclePixels(view, cx, cy, static_cast<float>(reach - rim), Grey);
    } else {
        fillBoxPixels(view, cx - reach, cy - reach, cx + reach, cy + reach, White);
        fillBoxPixels(view, cx - reach + rim, cy - reach + rim, cx + reach - rim, cy + reach - rim, Grey);
    }
}

struct ReleaseImage {
    void operator()(Image* image) const { destroyImage(image); }
};

}  // namespace

std::vector<std::uint32_t> drawIcon(int size) {
    if (size < 1 || size > MaxIconSize) return {};
    // One round of the blur softens an edge by about a pixel. A 16-pixel icon takes one round
    // a layer; a larger one takes more, up to 16 at 256 pixels, so that its shapes look about
    // as soft. (Many more would wear the rims away: each blend rounds down.)
    const int rounds = std::clamp((size + 8) / 16, 1, 16);
    const int count = static_cast<int>(std::size(Shapes));
    // Painted, like a picture, on a canvas with a margin that the blur can spread into and
    // pull shapes from, so that the icon's edges are no different from its middle.
    const int margin = (count - 1) * rounds + 4;
    const int side = size + 2 * margin;
    const std::unique_ptr<Image, ReleaseImage> canvas(allocateImage(side, side, 4, Black));
    const std::unique_ptr<Image, ReleaseImage> snapshot(allocateImage(side, side, 4, Black));
    if (!canvas || !snapshot) return {};
    const PixelView view = imageView(canvas.get());
    for (int i = 0; i < count; ++i) {
        const int later = count - 1 - i;
        drawShape(view, Shapes[i], size, later * rounds, margin, margin);
        if (later > 0)
            for (int round = 0; round < rounds; ++round) snapshotAndBlurPixels(view, snapshot.get(), LayerBlurPasses);
    }
    std::vector<std::uint32_t> icon(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        std::copy_n(view.row32(margin + y) + margin, size, icon.begin() + static_cast<std::ptrdiff_t>(y) * size);
    return icon;
}

}  // namespace fogloom
