#include "platform/window/presentation.h"

#include <SDL.h>

#include <algorithm>

#include "platform/window/window_system.h"

namespace fogloom::platform {
namespace {

// Changed runs of a screen row closer than this are shown as one; more rectangles than
// this in one refresh are shown as the one that bounds them.
constexpr int ChangeGap = 16;
constexpr std::size_t MostChanges = 32;
// However large another program's window, the screen is shown at most this many times over:
// a wall of a display gets a picture of 2176 x 3840, and black around it.
constexpr int MostHostScale = 8;

}  // namespace

void Presentation::newScreen(int width, int height) {
    width_ = width;
    height_ = height;
    frame_.assign(static_cast<std::size_t>(width) * height, 0);
    incoming_.assign(frame_.size(), 0);
    showEverything_ = true;
    surface_ = nullptr;
    hostPlaced_ = false;
}

// Takes the screen rows changed since the last refresh (every row with `everything`) into
// the frame; returns the areas of the screen to show again, none when nothing changed.
std::vector<ScreenArea> Presentation::takeScreen(bool everything) {
    int first = 0, last = 0;
    if (!feed_.takeRows(incoming_.data(), width_, height_, everything, first, last)) {
        if (!everything) return {};
        first = 0;  // no screen behind the window yet: show what the frame holds
        last = height_ - 1;
    }
    showEverything_ = false;
    // Only what changed is widened and handed on: on a menu that is the moving frame.
    if (!everything) return takeChanges(incoming_.data(), frame_.data(), width_, first, last, ChangeGap, MostChanges);
    std::copy(incoming_.begin() + static_cast<std::ptrdiff_t>(first) * width_,
              incoming_.begin() + static_cast<std::ptrdiff_t>(last + 1) * width_,
              frame_.begin() + static_cast<std::ptrdiff_t>(first) * width_);
    return {{0, first, width_ - 1, last}};
}

void Presentation::refresh(SDL_Window* window, int scale) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return;
    bool everything = showEverything_;
    if (surface != surface_ || surface->w != surfaceWidth_ || surface->h != surfaceHeight_) {
        // A new surface (the window was made, resized or went fullscreen): black, with the
        // screen placed again, centred at the scale asked for or the largest the surface holds.
        surface_ = surface;
        surfaceWidth_ = surface->w;
        surfaceHeight_ = surface->h;
        placement_ = centred(width_, height_, chosenScale(width_, height_, surface->w, surface->h, scale), surface->w,
                             surface->h);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        const bool direct = surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0xFF0000 &&
                            surface->format->Gmask == 0xFF00 && surface->format->Bmask == 0xFF;
        if (direct)
            converted_.clear();
        else
            converted_.assign(static_cast<std::size_t>(surface->w) * surface->h, 0);
        everything = true;
        presentAll_ = true;
    }
    const std::vector<ScreenArea> areas = takeScreen(everything);
    if (areas.empty()) {
        if (presentAll_) SDL_UpdateWindowSurface(window);
        presentAll_ = false;
        return;
    }
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    std::vector<SDL_Rect> rects;
    for (const ScreenArea& area : areas) {
        const TargetRect rect = targetRect(placement_, area, surface->w, surface->h);
        if (rect.width == 0) continue;
        rects.push_back({rect.x, rect.y, rect.width, rect.height});
        if (converted_.empty()) {
            scaleArea(frame_.data(), width_, area, placement_, static_cast<std::uint32_t*>(surface->pixels),
                      surface->pitch / 4, surface->w, surface->h);
            continue;
        }
        scaleArea(frame_.data(), width_, area, placement_, converted_.data(), surface->w, surface->w, surface->h);
        const std::size_t at = static_cast<std::size_t>(rect.y) * surface->w + rect.x;
        convertPixels(converted_.data() + at, surface->w, surface, rect.x, rect.y, rect.width, rect.height);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (presentAll_) {
        SDL_UpdateWindowSurface(window);
        presentAll_ = false;
    } else if (!rects.empty()) {
        SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size()));
    }
}

// The screen in another program's window: placed anew when the window's size changes (at the
// largest whole scale it holds, at most MostHostScale, or shrunk to fit a window smaller than
// the screen), handed over whole when the window lost what it showed, and otherwise as the
// screen changes.
bool Presentation::refresh(HostWindow& host) {
    const HostWindow::News news = host.look();
    if (news.gone) return false;
    // Nothing is drawn in a window that is not shown: what changes meanwhile stays marked on
    // the screen, and is taken once the window shows again (with all of it, exposed anew).
    if (news.resized) hostPlaced_ = false;
    const bool hidden = !host.shown();
    const bool cameBack = hostHidden_ && !hidden;
    hostHidden_ = hidden;
    if (width_ == 0 || hidden) return true;
    bool everything = showEverything_;
    bool showAll = news.exposed || cameBack;
    if (!hostPlaced_) {
        shrunk_ = host.width() < width_ || host.height() < height_;
        if (shrunk_) {
            const TargetRect place = shrunkPlace(width_, height_, host.width(), host.height());
            placement_ = {1, place.x, place.y};
            hostImageWidth_ = place.width;
            hostImageHeight_ = place.height;
        } else {
            const int scale = fittingScale(width_, height_, host.width(), host.height(), MostHostScale);
            placement_ = centred(width_, height_, scale, host.width(), host.height());
            hostImageWidth_ = width_ * scale;
            hostImageHeight_ = height_ * scale;
        }
        host.place(placement_.left, placement_.top, hostImageWidth_, hostImageHeight_);
        hostPlaced_ = true;
        everything = true;
        showAll = true;
    }
    const std::vector<ScreenArea> areas = takeScreen(everything);
    for (const ScreenArea& area : areas) {
        TargetRect rect;
        if (shrunk_) {
            rect = shrinkArea(frame_.data(), width_, height_, area, host.pixels(), host.pitch(), hostImageWidth_,
                              hostImageHeight_);
        } else {
            const Placement inPart{placement_.scale, 0, 0};
            scaleArea(frame_.data(), width_, area, inPart, host.pixels(), host.pitch(), hostImageWidth_,
                      hostImageHeight_);
            rect = targetRect(inPart, area, hostImageWidth_, hostImageHeight_);
        }
        if (!showAll) host.show(rect.x, rect.y, rect.width, rect.height);
    }
    if (showAll) host.showAll();
    if (showAll || !areas.empty()) host.flush();
    return true;
}

}  // namespace fogloom::platform
