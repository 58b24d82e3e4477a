/*
 * Connects libpng to byte sinks and in-memory buffers. encodePng checks its inputs, builds
 * png_text entries pointing into the caller's chunks and runs encodeRows, which expands each pixel
 * into a scale x scale block of RGB bytes. decodePng feeds bytes through onRead into decodeRows,
 * which reduces any PNG to 8-bit RGB and packs it as 0x00RRGGBB. libpng errors go to onError,
 * which stores the first message in a PngContext and long-jumps back to the setjmp in encodeRows
 * or decodeRows. The caller then destroys libpng's structs and turns the context into one reason.
 */
#include "files/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>

#include "files/said.h"

namespace fogloom::files {
namespace {

// Pictures are smooth greys: the Up filter at zlib level 3 makes files as small as libpng's
// defaults (level 6, every filter tried on every row) in a fifth of the time (see bench/).
constexpr int CompressionLevel = 3;
constexpr int RowFilters = PNG_FILTER_UP;

// One per call, registered as both libpng's error pointer and its I/O pointer.
struct PngContext {
    ByteSink* sink = nullptr;
    const std::uint8_t* input = nullptr;
    std::size_t inputSize = 0;
    std::size_t inputPos = 0;
    bool sinkFailed = false;
    char message[200] = {};
};

// Keeps only the first message, cut to 199 characters plus the terminator.
void onError(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    if (context->message[0] == '\0') {
        std::size_t i = 0;
        for (; message != nullptr && message[i] != '\0' && i + 1 < sizeof context->message; ++i)
            context->message[i] = message[i];
        context->message[i] = '\0';
    }
    // libpng's error handler must not return: this jumps to the setjmp in encodeRows or
    // decodeRows.
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, std::size_t size) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    // A failed write becomes a png_error, so encoding stops at once; sinkFailed tells encodePng to
    // report the sink's reason.
    if (!context->sink->write(data, size)) {
        context->sinkFailed = true;
        png_error(png, "write failed");
    }
}

void onFlush(png_structp) {}

void onRead(png_structp png, png_bytep data, std::size_t size) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    // inputPos never passes inputSize, so the subtraction cannot wrap. A request past the end is
    // an error.
    if (context->inputSize - context->inputPos < size) png_error(png, "the file ends too soon");
    for (std::size_t i = 0; i < size; ++i) data[i] = context->input[context->inputPos + i];
    context->inputPos += size;
}

// The part that libpng may leave by a long jump: no object with a destructor lives here.
bool encodeRows(png_structp png, png_infop info, const PixelView& pixels, int scale, png_text* text, int textCount,
                png_byte* row) {
    // setjmp returns nonzero when onError jumps back. The caller frees everything libpng
    // allocated, either way.
    if (setjmp(png_jmpbuf(png))) return false;
    // The error pointer is the PngContext, reused here as the I/O pointer.
    png_set_write_fn(png, png_get_error_ptr(png), onWrite, onFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width * scale),
                 static_cast<png_uint_32>(pixels.height * scale), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Set in info before png_write_info, so the text chunks come before the image data.
    if (textCount > 0) png_set_text(png, info, text, textCount);
    png_set_compression_level(png, CompressionLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, RowFilters);
    png_write_info(png, info);
    for (int y = 0; y < pixels.height; ++y) {
        const std::uint32_t* in = pixels.row32(y);
        png_byte* out = row;
        for (int x = 0; x < pixels.width; ++x) {
            // The shift and cast keep one byte each: 0x00123456 gives r 0x12, g 0x34, b 0x56.
            const auto r = static_cast<png_byte>(in[x] >> 16);
            const auto g = static_cast<png_byte>(in[x] >> 8);
            const auto b = static_cast<png_byte>(in[x]);
            for (int k = 0; k < scale; ++k) {
                out[0] = r;
                out[1] = g;
                out[2] = b;
                out += 3;
            }
        }
        // The same widened row is written scale times, which makes the blocks tall as well as
        // wide.
        for (int k = 0; k < scale; ++k) png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

bool decodeRows(png_structp png, png_infop info, DecodedPng& result) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, png_get_error_ptr(png), onRead);
    // After these transforms every layout (palette, grey, 16-bit, alpha) should come out as three
    // bytes per pixel.
    png_read_png(png, info,
                 PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_STRIP_ALPHA | PNG_TRANSFORM_GRAY_TO_RGB,
                 nullptr);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Checks that outcome: a width of 100 must give 300 row bytes.
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * 3) png_error(png, "unexpected pixel layout");
    png_bytepp rows = png_get_rows(png, info);
    result.width = static_cast<int>(width);
    result.height = static_cast<int>(height);
    result.pixels.resize(static_cast<std::size_t>(width) * height);
    for (png_uint_32 y = 0; y < height; ++y) {
        const png_byte* in = rows[y];
        std::uint32_t* out = result.pixels.data() + static_cast<std::size_t>(y) * width;
        for (png_uint_32 x = 0; x < width; ++x, in += 3) out[x] = (in[0] << 16) | (in[1] << 8) | in[2];
    }
    png_textp text = nullptr;
    const int count = png_get_text(png, info, &text, nullptr);
    for (int i = 0; i < count; ++i)
        result.text.push_back({text[i].key, std::string(text[i].text, text[i].text_length)});
    return true;
}

}  // namespace

bool encodePng(const PixelView& pixels, int scale, std::span<const TextChunk> text, ByteSink& out, std::string& error) {
    if (pixels.empty() || pixels.bytesPerPixel != 4) {
        error = "no true-colour picture to write";
        return false;
    }
    if (scale < MinScale || scale > MaxScale) {
        error = "the scale must be 1 to 8";
        return false;
    }
    for (const TextChunk& chunk : text) {
        // The PNG limit on keywords is 1 to 79 bytes.
        if (chunk.keyword.empty() || chunk.keyword.size() > 79) {
            error = "a text chunk's keyword must have 1 to 79 characters";
            return false;
        }
    }
    std::vector<png_text> entries(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        entries[i].compression = PNG_TEXT_COMPRESSION_NONE;
        // png_text takes non-const pointers; the entries point into the caller's chunks, which
        // outlive the encode.
        entries[i].key = const_cast<char*>(text[i].keyword.c_str());
        entries[i].text = const_cast<char*>(text[i].text.c_str());
        entries[i].text_length = text[i].text.size();
    }
    // Allocated here, outside encodeRows, so no vector lives across the long jump.
    std::vector<png_byte> row(static_cast<std::size_t>(pixels.width) * scale * 3);
    PngContext context;
    context.sink = &out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, onError, onWarning);
    // info is created only when png exists; a null png is passed to png_destroy_write_struct as
    // well.
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    const bool done =
        encodeRows(png, info, pixels, scale, entries.data(), static_cast<int>(entries.size()), row.data());
    // Both structs are destroyed whether the encode succeeded or not.
    png_destroy_write_struct(&png, &info);
    if (!done) error = context.sinkFailed ? out.error() : std::string("cannot encode the PNG: ") + context.message;
    return done;
}

bool writePngFile(const std::string& path, const PixelView& pixels, int scale, std::span<const TextChunk> text,
                  std::string& error) {
    // PendingFile takes the bytes as a ByteSink; the file appears under its name only when
    // commitFile succeeds.
    PendingFile file(path);
    if (!file.ok()) {
        error = file.error();
        return false;
    }
    if (!encodePng(pixels, scale, text, file, error)) return false;
    // Flushes and syncs the bytes before the commit.
    if (!file.finish()) {
        error = file.error();
        return false;
    }
    return commitFile(file, error);
}

bool decodePng(std::span<const std::uint8_t> bytes, DecodedPng& png, std::string& error) {
    // Reset, so a failure leaves an empty result.
    png = DecodedPng{};
    // The 8-byte signature is checked before libpng is involved.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        error = "not a PNG";
        return false;
    }
    PngContext context;
    context.input = bytes.data();
    context.inputSize = bytes.size();
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, onError, onWarning);
    png_infop info = reader != nullptr ? png_create_info_struct(reader) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&reader, nullptr, nullptr);
        error = "out of memory";
        return false;
    }
    const bool done = decodeRows(reader, info, png);
    png_destroy_read_struct(&reader, &info, nullptr);
    if (!done) {
        error = std::string("cannot read the PNG: ") + context.message;
        // Cleared again, since decodeRows may have filled part of the result before failing.
        png = DecodedPng{};
    }
    return done;
}

bool readPngFile(const std::string& path, DecodedPng& png, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(path, bytes, error)) return false;
    if (!decodePng(bytes, png, error)) {
        // The path goes through said, so control characters in it cannot disturb the message.
        error = said(path) + ": " + error;
        return false;
    }
    return true;
}

}  // namespace fogloom::files
