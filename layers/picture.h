// A picture and what it is made from: the shape kinds and their recipes, the three work
// images, the random source and the sink that takes what a picture does beyond its images.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/core/random.h"
#include "surface/image.h"

namespace fogloom {

enum class ShapeKind { Circles = 1, Triangles = 2, Squares = 3, RotatedSquares = 4, Stars = 5, Hexagons = 6 };

inline constexpr int CanvasWidth = 544;
inline constexpr int CanvasHeight = 960;
inline constexpr int StampSize = 128;
// The screen shows the middle of the canvas: screen pixel (u, v) is canvas pixel (u + 136, v + 240).
inline constexpr int PictureWidth = 272;
inline constexpr int PictureHeight = 480;
inline constexpr int ShowX = -136;
inline constexpr int ShowY = -240;

// The canvas, the snapshot and the stamp, owned together: released when the WorkImages is
// reset or destroyed.
class WorkImages {
public:
    WorkImages() = default;
    // Takes over three images the caller made, in the order canvas, snapshot, stamp.
    WorkImages(Image* canvas, Image* snapshot, Image* stamp) : canvas_(canvas), snapshot_(snapshot), stamp_(stamp) {}
    // Makes all three in true colour, filled with the mask colour, without any screen.
    static WorkImages allocate();

    Image* canvas() const { return canvas_.get(); }      // 544 x 960: the layers accumulate here
    Image* snapshot() const { return snapshot_.get(); }  // 544 x 960: the canvas as it was before each blur
    Image* stamp() const { return stamp_.get(); }        // 128 x 128: scratch for one polygon
    // True when all three exist.
    bool complete() const { return canvas_ && snapshot_ && stamp_; }

private:
    struct Release {
        void operator()(Image* image) const { destroyImage(image); }
    };
    std::unique_ptr<Image, Release> canvas_, snapshot_, stamp_;
};

// What a picture does to the world beyond its images: the window program shows the canvas
// on the screen, pauses and sounds the tone; a tool may record the shown pictures instead.
class PictureSink {
public:
    virtual ~PictureSink() = default;
    // After a layer's blur: the canvas, whose middle 272 x 480 the screen shows.
    virtual void showCanvas(Image* canvas) = 0;
    // After a layer's blends: the pause of `blends` milliseconds, one for each blend.
    virtual void paceBlends(int blends) = 0;
    // After the last layer: the 1000 Hz tone of 250 ms.
    virtual void beep() = 0;
    // Asked after every shown layer: true ends the picture there, with no tone.
    virtual bool stopRequested() { return false; }
};

// A sink that does nothing: pictures made as fast as they can be.
class SilentSink : public PictureSink {
public:
    void showCanvas(Image*) override {}
    void paceBlends(int) override {}
    void beep() override {}
};

// A sink with a screen of its own: every shown canvas is placed on a 272 x 480 true-colour
// picture, exactly as the window program places it on the screen, with no pause and no tone.
// `onShown`, when set, sees the picture after every layer.
class PictureRecorder : public PictureSink {
public:
    PictureRecorder();
    void showCanvas(Image* canvas) override;
    void paceBlends(int) override {}
    void beep() override {}
    // The picture as shown after the last layer (black before the first).
    PixelView picture() {
        return PixelView{reinterpret_cast<std::uint8_t*>(pixels_.data()), PictureWidth, PictureHeight, 4};
    }
    std::function<void(const PixelView& picture)> onShown;

private:
    std::vector<std::uint32_t> pixels_;
};

// One layer's random values, in canvas coordinates.
struct LayerValues {
    int cx = 0;  // 146..417
    int cy = 0;  // 250..729
    int s = 0;   // size (or radius)
    int r = 0;   // rotation in whole degrees, polygon kinds only
};

// What sets one kind apart from the others.
struct ShapeRecipe {
    ShapeKind kind;
    std::string_view name;  // on command lines and in file names: "circles", "rotated-squares", ...
    int sizeCount;          // s = floor(u * sizeCount) + 6
    bool rotated;           // draws a fourth value r = floor(u * 360)
    // The draw step: puts the layer's shape onto the canvas.
    void (*draw)(const WorkImages& images, const LayerValues& values);
};

// Every kind's recipe, in the order of the menu.
std::span<const ShapeRecipe> shapeRecipes();
// The recipe of a kind; none for a value that names no kind.
const ShapeRecipe* recipeFor(ShapeKind kind);
std::optional<ShapeKind> shapeKindFromName(std::string_view name);

// The next random value in [0, 1): a whole multiple of 1/32768, at most 32767/32768.
double randomUnit(platform::Rand15& random);
// Seeds the generator with the seed truncated toward zero to 32 bits, then draws and throws
// away one value.
void seedRandom(platform::Rand15& random, double seed);
// The same for a whole-number seed as the command lines take it, -2^31 to 2^32 - 1: seeds
// above 2^31 - 1 wrap to the same 32 bits.
void seedRandomWhole(platform::Rand15& random, long long seed);

// The layer values for the random units u (cx, cy, s, then r for rotated kinds).
LayerValues layerValuesFrom(const ShapeRecipe& recipe, const double (&u)[4]);
// Draws one layer's values, one random unit each, in order cx, cy, s (and r).
LayerValues drawLayerValues(const ShapeRecipe& recipe, platform::Rand15& random);

// One whole picture: clears the canvas, then for each of `layerCount` layers draws its
// values, puts the shape on the canvas, copies the canvas into the snapshot, blurs and
// shows; finally the tone. Writes only the work images and what it hands the sink.
// Returns false when the sink asked to stop before the last layer was shown.
bool renderPicture(const ShapeRecipe& recipe, const WorkImages& images, int layerCount, platform::Rand15& random,
                   PictureSink& sink);

// The passes of a layer's blur: each the nine Alpha blends (alpha 63) at dx -2..0, dy -1..1.
inline constexpr int LayerBlurPasses = 2;

// The blur: the 18 Alpha blends (alpha 63) of the snapshot onto the canvas at dx -2..0,
// dy -1..1, twice, then their pause.
void blurCanvas(const WorkImages& images, PictureSink& sink);

}  // namespace fogloom
