// Showing the 272 x 480 screen larger: every pixel an N x N block, nearest neighbour, the
// picture placed at an offset in a bigger target (the window, or a whole display) and cut
// at its edges; or smaller, in a target too small for it, each pixel an average of a box; and finding the parts of a
// screen that changed, so that only those are widened and handed on. Plain memory in and out, so it can be checked
// without a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fogloom::platform {

// Where the screen goes in a target: its scale and the target position of its top-left
// pixel (negative when the target is smaller than the scaled screen).
struct Placement {
    int scale = 1;
    int left = 0;
    int top = 0;
};

// A rectangle of screen pixels, all four edges inclusive.
struct ScreenArea {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ScreenArea&) const = default;
};

// A rectangle of target pixels; empty when width or height is 0.
struct TargetRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const TargetRect&) const = default;
};

// The largest whole scale, at most `most`, at which a width x height screen fits into a
// target of targetWidth x targetHeight; at least 1.
int fittingScale(int width, int height, int targetWidth, int targetHeight, int most);

// The scale a width x height screen is shown at in a target: `asked` when it fits, else the
// largest whole scale that fits (at least 1); with none asked (0), the largest that fits.
int chosenScale(int width, int height, int targetWidth, int targetHeight, int asked);

// The line that says a scale asked for does not fit the display's free width x height and
// which one is used instead ("scale 3 does not fit the display (1920 x 1080 free); using
// scale 2"), or "" when it fits or none was asked.
std::string scaleFallback(int width, int height, int asked, int freeWidth, int freeHeight);

// The screen at `scale`, centred in the target (halves dropped, as a window is centred).
Placement centred(int width, int height, int scale, int targetWidth, int targetHeight);

// The target pixels that an area of the screen covers, cut to the target.
TargetRect targetRect(const Placement& placement, const ScreenArea& area, int targetWidth, int targetHeight);

// Writes an area of `frame` (XRGB8888, `width` pixels a row) into `target` (32-bit pixels,
// `targetPitch` pixels a row, targetWidth x targetHeight): each row of the area is widened
// once and the widened row repeated for the rest of its block.
void scaleArea(const std::uint32_t* frame, int width, const ScreenArea& area, const Placement& placement,
               std::uint32_t* target, int targetPitch, int targetWidth, int targetHeight);

// Where a width x height screen goes in a target too small for it at scale 1: shrunk to the
// largest size with the screen's shape that fits (each side at least 1), centred.
TargetRect shrunkPlace(int width, int height, int targetWidth, int targetHeight);

// Writes into `target` (the whole width x height `frame` shrunk to targetWidth x
// targetHeight, `targetPitch` pixels a row) every target pixel whose box of screen pixels
// meets `area`: each is the average of the screen pixels its box covers, channel by
// channel, rounded, so that thin lines fade instead of vanishing. Returns the target pixels
// written.
TargetRect shrinkArea(const std::uint32_t* frame, int width, int height, const ScreenArea& area, std::uint32_t* target,
                      int targetPitch, int targetWidth, int targetHeight);

// Takes rows first..last of `incoming` into `frame` (both `width` pixels a row) and returns
// rectangles that cover every pixel that changed: per row the runs of changed pixels
// (runs with fewer than `gap` unchanged pixels between them joined), rows with the same
// runs one above the other joined into one rectangle. More than `most` rectangles become
// the one that bounds them all.
std::vector<ScreenArea> takeChanges(const std::uint32_t* incoming, std::uint32_t* frame, int width, int first, int last,
                                    int gap, std::size_t most);

}  // namespace fogloom::platform
