#include "kernels/blur.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernels/blit.h"

namespace fogloom {
namespace {

// The rows that the blits of one round draw together: each blit draws the rows and columns
// where the shifted source overlaps the target.
RowSpan blurRowsDrawn(const PixelView& target, const PixelView& source) {
    RowSpan drawn;
    for (int dx = -2; dx <= 0; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const int right = std::min(target.width, source.width + dx);
            const int top = std::max(dy, 0);
            const int bottom = std::min(target.height, source.height + dy);
            if (right <= 0 || top >= bottom) continue;
            drawn.include({top, bottom - 1});
        }
    return drawn;
}

RowSpan blitsOneAfterAnother(const PixelView& target, const PixelView& source, int alpha, int passes) {
    RowSpan drawn;
    for (int pass = 0; pass < passes; ++pass)
        for (int dx = -2; dx <= 0; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                drawn.include(blitPixels(target, dx, dy, source, BlitMode::Alpha, alpha));
            }
    return drawn;
}

// Asks for a row's cache lines ahead of its use.
void prefetchRow(const PixelView& view, int y, bool forWriting) {
    if (y < 0 || y >= view.height) return;
    const std::uint8_t* row = view.row(y);
    const std::size_t bytes = view.rowBytes();
    for (std::size_t at = 0; at < bytes; at += 64) {
        if (forWriting)
            __builtin_prefetch(row + at, 1, 3);
        else
            __builtin_prefetch(row + at, 0, 3);
    }
}

// The source rows that the blends of two target rows read, folded (kernels/blend_kernels.h):
// source rows r - 1 .. r + 2 for target rows r and r + 1, source row r in slot (r + 1) % 4.
// Every slot is FoldedMask beyond the source's width, and a row beyond the top or bottom
// edge is all FoldedMask: every blend from there keeps the target pixel.
class FoldedRing {
public:
    FoldedRing(const BlendKernels& kernels, const PixelView& source, const PixelView& copyTo)
        : kernels_(kernels),
          source_(source),
          copyTo_(copyTo.empty() || copyTo.data == source.data ? PixelView{} : copyTo),
          padded_(source.width + FoldedRowSlack),
          storage_(static_cast<std::size_t>(padded_) * Slots, FoldedMask) {}

    // Folds source row r into its slot (copying it into copyTo on the way, when there is one).
    void fold(int r) {
        std::uint32_t* slot = values(r);
        if (r >= 0 && r < source_.height) {
            std::uint32_t* copy = copyTo_.empty() ? nullptr : copyTo_.row32(r);
            clean_[index(r)] = !kernels_.foldSourceRow(source_.row32(r), source_.width, slot, copy);
        } else {
            std::fill(slot, slot + source_.width, FoldedMask);
            clean_[index(r)] = false;
        }
    }
    const std::uint32_t* row(int r) const { return storage_.data() + offset(r); }
    // Whether every pixel of source row r takes part in every blend.
    bool clean(int r) const { return clean_[index(r)]; }

private:
    static constexpr int Slots = 4;
    static int index(int r) { return ((r + 1) % Slots + Slots) % Slots; }
    std::size_t offset(int r) const { return static_cast<std::size_t>(padded_) * index(r); }
    std::uint32_t* values(int r) { return storage_.data() + offset(r); }

    const BlendKernels& kernels_;
    PixelView source_;
    PixelView copyTo_;
    int padded_;
    std::vector<std::uint32_t> storage_;
    bool clean_[Slots] = {};
};

// The fused blends (alpha 63, 32-bit pixels), two target rows at a time, top to bottom. The
// source rows come from the ring, and source row r is folded before target row r is written:
// so the source may be the target itself, and the blends still read it as it was.
// `copyTo`, when not empty, receives every source row as it is read.
void blurRows(const BlendKernels& kernels, const PixelView& target, const PixelView& source, const PixelView& copyTo,
              int passes) {
    // Target pixel (x, y) takes source pixels x..x + 2 of rows y - 1..y + 1, so no blend
    // reaches a column at or right of the source's width, nor a row below its height + 1.
    const int width = std::min(target.width, source.width);
    const int endRow = std::min(target.height, source.height + 1);
    // Columns whose three source columns all exist.
    const int cleanEnd = std::clamp(source.width - 2, 0, width);
    const bool inPlace = target.data == source.data;

    FoldedRing ring(kernels, source, copyTo);
    ring.fold(-1);
    ring.fold(0);
    for (int y = 0; y < endRow; y += 2) {
        const int lines = std::min(2, endRow - y);
        ring.fold(y + 1);
        if (lines == 2) ring.fold(y + 2);
        // The rows that the pair after next folds (and copies), and the target rows that the
        // next pair writes when they are not those.
        for (int r = y + 5; r <= y + 6; ++r) {
            prefetchRow(source, r, false);
            if (!copyTo.empty()) prefetchRow(copyTo, r, true);
        }
        if (!inPlace) {
            prefetchRow(target, y + 2, true);
            prefetchRow(target, y + 3, true);
        }
        std::uint32_t* targets[2] = {target.row32(y), lines == 2 ? target.row32(y + 1) : nullptr};
        const std::uint32_t* rows[4] = {ring.row(y - 1), ring.row(y), ring.row(y + 1), ring.row(y + 2)};
        auto cleanRows = [&](int first, int last) {
            for (int r = first; r <= last; ++r)
                if (!ring.clean(r)) return false;
            return true;
        };
        if (lines == 2 && cleanRows(y - 1, y + 2)) {
            kernels.blurLines(targets, rows, 2, cleanEnd, width, passes);
            continue;
        }
        // An edge or a mask pixel nearby: each line on its own, clean where it can be.
        for (int l = 0; l < lines; ++l) {
            std::uint32_t* line[2] = {targets[l], nullptr};
            const std::uint32_t* lineRows[4] = {rows[l], rows[l + 1], rows[l + 2], nullptr};
            kernels.blurLines(line, lineRows, 1, cleanRows(y + l - 1, y + l + 1) ? cleanEnd : 0, width, passes);
        }
    }
}

}  // namespace

RowSpan blurPixelsWith(const BlendKernels& kernels, const PixelView& target, const PixelView& source, int alpha,
                       int passes) {
    if (target.empty() || source.empty() || target.bytesPerPixel != source.bytesPerPixel || passes <= 0) return {};
    if (alpha != 63 || target.bytesPerPixel != 4) return blitsOneAfterAnother(target, source, alpha, passes);
    blurRows(kernels, target, source, PixelView{}, passes);
    return blurRowsDrawn(target, source);
}

RowSpan blurPixels(const PixelView& target, const PixelView& source, int alpha, int passes) {
    return blurPixelsWith(bestBlendKernels(), target, source, alpha, passes);
}

RowSpan snapshotAndBlurPixelsWith(const BlendKernels& kernels, const PixelView& image, Image* snapshot, int passes) {
    if (image.empty() || snapshot == nullptr) return {};
    if (image.bytesPerPixel != 4 || passes <= 0 || imageView(snapshot).data == image.data ||
        !setImageSize(snapshot, image.width, image.height, image.bytesPerPixel)) {
        copyOutPixels(image, 0, 0, image.width - 1, image.height - 1, snapshot);
        return blurPixelsWith(kernels, image, imageView(snapshot), 63, passes);
    }
    blurRows(kernels, image, image, imageView(snapshot), passes);
    return blurRowsDrawn(image, image);
}

RowSpan snapshotAndBlurPixels(const PixelView& image, Image* snapshot, int passes) {
    return snapshotAndBlurPixelsWith(bestBlendKernels(), image, snapshot, passes);
}

}  // namespace fogloom
