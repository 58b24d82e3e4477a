// Picture files: whole-or-nothing writes, PNG with scale and text, the animated grey GIF
// (decoded again with giflib, frame by frame) and the picture's text chunks.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/gif_file.h"
#include "files/picture_info.h"
#include "files/png_file.h"
#include "files/whole_file.h"
#include "files_fixture.h"
#include "layers/picture.h"
#include "test_system.h"

namespace fogloom::files {
namespace {

namespace fs = std::filesystem;

// Tests the whole-file writer and the picture formats built on it. PendingFile writes into a
// temporary, and commitFile, commitFiles or claimFiles turn it into the target; if it is never
// committed, the target stays as it was. encodePng and decodePng round-trip pixels, scale and text
// chunks. GifWriter's output is decoded again with giflib and compared frame by frame with
// pictures rendered alone, and a PNG's text chunks carry enough to render its picture again. Each
// BothTemporaries test runs under the names Named and Unnamed, and FullSink makes an encoder fail
// after any chosen number of bytes.
INSTANTIATE_TEST_SUITE_P(Temporaries, BothTemporaries, ::testing::ValuesIn(testing::temporaryKinds()),
                         [](const auto& test) { return std::string(test.param ? "Unnamed" : "Named"); });

TEST_P(BothTemporaries, CommitReplacesTheTargetKeepsItsModeAndLeavesNothingElse) {
    const std::string target = path("picture.png");
    put(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::perms mode = fs::status(target).permissions();  // 0640, or what the system keeps of it
    PendingFile file(target);
    ASSERT_TRUE(file.ok()) << file.error();
    // An unnamed temporary has no entry in the folder, while a named one shows as a second entry
    // beside the target.
    if (unnamed())
        EXPECT_EQ(names(), std::set<std::string>{"picture.png"}) << "the temporary has no name";
    else
        EXPECT_EQ(names().size(), 2u) << "the temporary lies beside the target";
    // The target keeps its old content until the commit.
    EXPECT_EQ(contents(target), "old") << "the target is untouched while the file is written";
    ASSERT_TRUE(file.write("new bytes", 9));
    ASSERT_TRUE(file.finish());
    std::string error;
    ASSERT_TRUE(commitFile(file, error)) << error;
    EXPECT_EQ(contents(target), "new bytes");
    // The commit carries the old file's mode, 0640 here, over to the new content.
    EXPECT_EQ(fs::status(target).permissions(), mode);
    EXPECT_EQ(names(), std::set<std::string>{"picture.png"});
}

TEST_P(BothTemporaries, AFileNeverCommittedLeavesTheTargetAsItWas) {
    const std::string target = path("picture.png");
    put(target, "old");
    {
        PendingFile file(target);
        ASSERT_TRUE(file.write("half", 4));
        ASSERT_TRUE(file.finish());
    }
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(names(), std::set<std::string>{"picture.png"});
}

TEST_F(FilesTest, AReadOnlyFolderIsRefusedWithPermissionDenied) {
    if (!testing::folderPermissionsBind())
        GTEST_SKIP() << "folder permissions don't bind here (root, or Windows); tests/tools covers it with a "
                        "read-only mount";
    fs::create_directory(path("locked"));
    put(path("locked/picture.png"), "old");
    ::chmod(path("locked").c_str(), 0555);
    PendingFile file(path("locked/picture.png"));
    // The refusal already shows at construction, through ok(), before any write.
    EXPECT_FALSE(file.ok());
    EXPECT_EQ(file.error(), path("locked/picture.png") + ": permission denied");
    EXPECT_EQ(contents(path("locked/picture.png")), "old");
}

TEST_P(BothTemporaries, AGroupIsCommittedWholeOrNotAtAll) {
    // The second rename fails (its target became a folder that is not empty): the first
    // target gets back what it held, and no temporary or backup is left.
    const std::string first = path("out.png"), second = path("canvas.png"), third = path("new.png");
    put(first, "old out");
    // a replaces a file that exists, b makes a new name, and c will meet a folder. In the order a,
    // b, c, c fails only after a and b were already placed.
    PendingFile a(first), b(third), c(second);
    for (PendingFile* file : {&a, &b, &c}) {
        ASSERT_TRUE(file->write("new", 3));
        ASSERT_TRUE(file->finish());
    }
    // The folder is made after c was opened, so opening succeeds and only the rename fails. The
    // file inside keeps the folder from being empty.
    fs::create_directory(second);
    put(second + "/keep", "k");
    std::string error;
    PendingFile* group[] = {&a, &b, &c};
    EXPECT_FALSE(commitFiles(group, error));
    EXPECT_EQ(error, second + ": is a directory");
    EXPECT_EQ(contents(first), "old out");
    EXPECT_FALSE(fs::exists(third)) << "a target that did not exist before is removed again";
    // canvas.png is the folder the test made, not a committed file.
    EXPECT_EQ(names(), (std::set<std::string>{"out.png", "canvas.png"}));
}

TEST_P(BothTemporaries, ThreadsWritingTheSameTargetLeaveOneWholeFile) {
    constexpr int Threads = 6, Rounds = 8;
    const std::string target = path("shared.png");
    std::vector<std::vector<std::uint32_t>> pictures;
    // The salt t gives each thread a picture of its own, so the survivor can be told apart.
    for (int t = 0; t < Threads; ++t) pictures.push_back(greyPattern(64, 48, t));
    std::vector<std::string> errors(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            // A thread stops at its first error, so that error stays in its slot for the check
            // after join.
            for (int round = 0; round < Rounds && errors[t].empty(); ++round)
                writePngFile(target, viewOf(pictures[t], 64, 48), 2, {}, errors[t]);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& error : errors) EXPECT_EQ(error, "");
    DecodedPng png;
    std::string error;
    ASSERT_TRUE(readPngFile(target, png, error)) << error;
    // Scale 2 turns 64 by 48 into 128 by 96.
    ASSERT_EQ(png.width, 128);
    std::vector<std::uint32_t> unscaled;
    // Taking every second pixel of every second row undoes the scale: output pixel (10, 6) comes
    // from input pixel (5, 3).
    for (int y = 0; y < 96; y += 2)
        for (int x = 0; x < 128; x += 2) unscaled.push_back(png.pixels[static_cast<std::size_t>(y) * 128 + x]);
    // The file must equal one thread's whole picture, never a mix of two.
    EXPECT_NE(std::find(pictures.begin(), pictures.end(), unscaled), pictures.end());
    EXPECT_EQ(names(), std::set<std::string>{"shared.png"});
}

TEST_P(BothTemporaries, AClaimNeverReplacesAFileAndCanTryAnotherName) {
    // The second name is taken: the first, given already, is taken back.
    put(path("taken.png"), "someone else's");
    PendingFile gif(path("taken.gif")), png(path("taken.png"));
    for (PendingFile* file : {&gif, &png}) {
        ASSERT_TRUE(file->write("mine", 4));
        ASSERT_TRUE(file->finish());
    }
    PendingFile* both[] = {&gif, &png};
    std::string error;
    // Because taken.png is taken, the whole group is refused with Taken, and the file already
    // there keeps its content.
    EXPECT_EQ(claimFiles(both, error), Claim::Taken);
    EXPECT_EQ(contents(path("taken.png")), "someone else's");
    // Names starting with a dot are left out, since the finished temporaries still wait in the
    // folder for a later claim.
    std::set<std::string> visible;
    for (const std::string& name : names())
        if (name[0] != '.') visible.insert(name);
    EXPECT_EQ(visible, std::set<std::string>{"taken.png"}) << "neither name is given when one is taken";

    // setName replaces only the last part of the target and keeps the folder, as target() then
    // shows.
    gif.setName("free.gif");
    png.setName("free.png");
    EXPECT_EQ(gif.target(), path("free.gif"));
    // The same finished temporaries can be claimed again under the new names.
    ASSERT_EQ(claimFiles(both, error), Claim::Placed) << error;
    EXPECT_EQ(contents(path("free.gif")), "mine");
    EXPECT_EQ(contents(path("free.png")), "mine");
    EXPECT_EQ(names(), (std::set<std::string>{"free.gif", "free.png", "taken.png"}));
}

TEST_P(BothTemporaries, ThreadsClaimingOneNameEachKeepTheirOwnFile) {
    constexpr int Threads = 8;
    std::vector<std::string> errors(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            PendingFile file(path("1.txt"));
            const std::string text = "thread " + std::to_string(t);
            if (!file.write(text.data(), text.size()) || !file.finish()) {
                errors[t] = file.error();
                return;
            }
            PendingFile* one[] = {&file};
            // Each thread tries 1.txt, then 2.txt, and so on; a Taken result moves it to the next
            // number. With 8 threads and 8 names, every thread finds one.
            for (int number = 1; number <= Threads; ++number) {
                file.setName(std::to_string(number) + ".txt");
                const Claim claim = claimFiles(one, errors[t]);
                if (claim == Claim::Placed) return;
                // A Failed claim leaves its reason in errors[t], where the check after join finds
                // it.
                if (claim == Claim::Failed) return;
            }
            errors[t] = "no name left";
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& error : errors) EXPECT_EQ(error, "");
    std::set<std::string> texts, expected, files;
    for (int t = 0; t < Threads; ++t) {
        texts.insert(contents(path(std::to_string(t + 1) + ".txt")));
        expected.insert("thread " + std::to_string(t));
        files.insert(std::to_string(t + 1) + ".txt");
    }
    // The contents form the set of all thread texts, so no claim overwrote another thread's file.
    EXPECT_EQ(texts, expected) << "every thread's file is there once";
    EXPECT_EQ(names(), files);
}

// A sink that takes `room` bytes and then fails as a full disk would.
class FullSink : public ByteSink {
public:
    explicit FullSink(std::size_t room) : room_(room) {}
    // A write larger than the room left fails whole and takes nothing. With room 8, two 4-byte
    // writes pass and a following 1-byte write fails.
    bool write(const void*, std::size_t size) override {
        if (size > room_) return false;
        room_ -= size;
        return true;
    }
    const std::string& error() const override { return error_; }

private:
    std::size_t room_;
    // Fixed, so each encoder test can check that this exact reason, and no other, is passed on.
    std::string error_ = "sink: no space left on device";
};

TEST(PngFile, PixelsAtEveryScaleAndTheTextComeBackExactly) {
    constexpr int Width = 37, Height = 23;
    std::vector<std::uint32_t> pixels(Width * Height);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint32_t>((i * 2654435761u) & 0xFFFFFF);  // colour, not only grey
    const std::vector<TextChunk> text = {{"Kind", "stars"}, {"Comment", "a longer text, with spaces"}};
    // Scale 1 is the plain picture, and 8 is the largest scale encodePng accepts.
    for (int scale : {1, 3, 8}) {
        MemorySink sink;
        std::string error;
        ASSERT_TRUE(encodePng(viewOf(pixels, Width, Height), scale, text, sink, error)) << error;
        DecodedPng png;
        ASSERT_TRUE(decodePng(sink.bytes, png, error)) << error;
        ASSERT_EQ(png.width, Width * scale);
        ASSERT_EQ(png.height, Height * scale);
        // Output pixel (x, y) must equal source pixel (x / scale, y / scale); at scale 3, output
        // (7, 4) comes from source (2, 1).
        for (int y = 0; y < png.height; ++y)
            for (int x = 0; x < png.width; ++x)
                ASSERT_EQ(png.pixels[static_cast<std::size_t>(y) * png.width + x],
                          pixels[static_cast<std::size_t>(y / scale) * Width + x / scale])
                    << "scale " << scale << " at " << x << "," << y;
        // The text chunks come back with the same keywords, texts and order.
        EXPECT_EQ(png.text, text);
    }
}

TEST(PngFile, BadInputAndFailingWritesGiveOurOneReasonAndNothingOnStderr) {
    std::vector<std::uint32_t> pixels = greyPattern(50, 50, 3);
    std::string error;
    MemorySink sink;
    // Scales 0 and 9 lie outside the allowed 1 to 8.
    EXPECT_FALSE(encodePng(viewOf(pixels, 50, 50), 0, {}, sink, error));
    EXPECT_EQ(error, "the scale must be 1 to 8");
    EXPECT_FALSE(encodePng(viewOf(pixels, 50, 50), 9, {}, sink, error));
    // The same pixels seen through byte-sized data are refused, since only true-colour pictures
    // are written.
    EXPECT_FALSE(encodePng(PixelView{reinterpret_cast<std::uint8_t*>(pixels.data()), 50, 50, 1}, 1, {}, sink, error));
    EXPECT_EQ(error, "no true-colour picture to write");
    const std::vector<TextChunk> badKeyword = {{std::string(80, 'k'), "text"}};
    EXPECT_FALSE(encodePng(viewOf(pixels, 50, 50), 1, badKeyword, sink, error));
    // Every refusal comes before the first byte is written, so the sink is still empty after all
    // of them.
    EXPECT_TRUE(sink.bytes.empty());

    MemorySink whole;
    ASSERT_TRUE(encodePng(viewOf(pixels, 50, 50), 2, {}, whole, error));
    const std::size_t size = whole.bytes.size();
    // The room grows from nothing, through the 8-byte PNG signature and half the file, to one byte
    // short of the whole. This makes the sink fail at the start, early, in the middle and at the
    // very last write.
    for (std::size_t room : {std::size_t{0}, std::size_t{8}, size / 2, size - 1}) {
        ::testing::internal::CaptureStderr();
        FullSink full(room);
        const bool written = encodePng(viewOf(pixels, 50, 50), 2, {}, full, error);
        // Nothing may reach stderr: the sink's own reason must be the only report.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(written) << "room for " << room << " of " << size << " bytes";
        EXPECT_EQ(error, "sink: no space left on device");
    }
    // The first half of a good file must be refused with the encoder's own "ends too soon" reason.
    const std::vector<std::uint8_t> cut(whole.bytes.begin(),
                                        whole.bytes.begin() + static_cast<std::ptrdiff_t>(size / 2));
    ::testing::internal::CaptureStderr();
    DecodedPng png;
    EXPECT_FALSE(decodePng(cut, png, error));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(error, "cannot read the PNG: the file ends too soon");
}

TEST(PictureText, RoundTripsAndRejectsWhatIsMissingOrMalformed) {
    // 4294967295 is the largest value 32 bits can hold, so State must survive at the very top of
    // its range.
    const PictureInfo info{"rotated-squares", 50, 4294967295u, "1.0.0"};
    const std::vector<TextChunk> text = pictureTextChunks(info);
    EXPECT_EQ(text, (std::vector<TextChunk>{
                        {"Kind", "rotated-squares"}, {"Layers", "50"}, {"State", "4294967295"}, {"Version", "1.0.0"}}));
    EXPECT_EQ(pictureInfoFromText(text), info);

    struct Case {
        const char* keyword;
        const char* text;  // nullptr: the chunk is left out
    };
    // Each row drops one chunk or changes its text: zero layers, trailing letters, one past 32
    // bits, a sign and an empty number must each be refused.
    for (const Case c : {Case{"Kind", nullptr}, Case{"Layers", "0"}, Case{"Layers", "5x"}, Case{"State", "4294967296"},
                         Case{"State", "-1"}, Case{"State", ""}, Case{"Version", nullptr}}) {
        std::vector<TextChunk> changed;
        // The chunk is taken by value, so the valid set stays intact for the next row.
        for (TextChunk chunk : text) {
            if (chunk.keyword == c.keyword) {
                if (c.text == nullptr) continue;
                chunk.text = c.text;
            }
            changed.push_back(chunk);
        }
        EXPECT_FALSE(pictureInfoFromText(changed).has_value()) << c.keyword << " = " << (c.text ? c.text : "(none)");
    }
}

// A GIF decoded again: the screen, its palette, the loop, and every frame as a viewer shows it.
struct DecodedGif {
    int width = 0, height = 0;
    // True only when the global palette has 256 entries and entry i is (i, i, i).
    bool greyPalette = false;
    int loopCount = -1;  // from NETSCAPE2.0; -1 when absent
    // One delay per frame, as giflib reads it from that frame's graphics control block.
    std::vector<int> delays;
    std::vector<std::vector<std::uint8_t>> frames;  // palette indices after each frame is drawn
};

// giflib's input callback. UserData holds the byte vector and a read position; each call copies up
// to `size` bytes and advances. Near the end it returns fewer bytes, so a cut-short file shows up
// as a short read.
int readFromMemory(GifFileType* gif, GifByteType* into, int size) {
    auto* input = static_cast<std::pair<const std::vector<std::uint8_t>*, std::size_t>*>(gif->UserData);
    const std::size_t left = input->first->size() - input->second;
    const std::size_t take = std::min(left, static_cast<std::size_t>(size));
    std::copy_n(input->first->data() + input->second, take, into);
    input->second += take;
    return static_cast<int>(take);
}

DecodedGif decodeGif(const std::vector<std::uint8_t>& bytes) {
    DecodedGif result;
    // `input` must live as long as any read; it stays on this frame until DGifCloseFile.
    std::pair<const std::vector<std::uint8_t>*, std::size_t> input{&bytes, 0};
    int code = 0;
    GifFileType* gif = DGifOpen(&input, readFromMemory, &code);
    EXPECT_NE(gif, nullptr) << GifErrorString(code);
    // EXPECT is used rather than ASSERT because this function returns a value; the empty result
    // then fails the caller's checks.
    if (gif == nullptr) return result;
    EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    result.width = gif->SWidth;
    result.height = gif->SHeight;
    result.greyPalette = gif->SColorMap != nullptr && gif->SColorMap->ColorCount == 256;
    // The loop stops at the first entry that is not grey, leaving the flag false.
    for (int i = 0; result.greyPalette && i < 256; ++i) {
        const GifColorType c = gif->SColorMap->Colors[i];
        result.greyPalette = c.Red == i && c.Green == i && c.Blue == i;
    }
    // giflib keeps the extensions before the first frame with that frame.
    const SavedImage* first = gif->ImageCount > 0 ? &gif->SavedImages[0] : nullptr;
    // Consecutive blocks are checked in pairs: the application block naming NETSCAPE2.0, then the
    // sub-block after it. A first byte of 1 marks a loop count held in the next two bytes, low
    // byte first, so the bytes 0, 0 mean loop for ever.
    for (int i = 0; first != nullptr && i + 1 < first->ExtensionBlockCount; ++i) {
        const ExtensionBlock& name = first->ExtensionBlocks[i];
        const ExtensionBlock& data = first->ExtensionBlocks[i + 1];
        if (name.Function == APPLICATION_EXT_FUNC_CODE && name.ByteCount == 11 &&
            std::string(reinterpret_cast<char*>(name.Bytes), 11) == "NETSCAPE2.0" && data.ByteCount == 3 &&
            data.Bytes[0] == 1)
            result.loopCount = data.Bytes[1] | (data.Bytes[2] << 8);
    }
    // One canvas is carried from frame to frame, so each frame is drawn over the one before. A
    // frame covering only part of the screen leaves the earlier pixels showing elsewhere.
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(gif->SWidth) * gif->SHeight, 0);
    for (int f = 0; f < gif->ImageCount; ++f) {
        const SavedImage& image = gif->SavedImages[f];
        GraphicsControlBlock control{};
        EXPECT_EQ(DGifSavedExtensionToGCB(gif, f, &control), GIF_OK);
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
        EXPECT_EQ(image.ImageDesc.ColorMap, nullptr) << "frames use the global palette";
        result.delays.push_back(control.DelayTime);
        const GifImageDesc& d = image.ImageDesc;
        // The frame's rectangle is copied to its place on the canvas: a 2-by-1 frame at Left 3,
        // Top 4 changes the canvas at 4 * SWidth + 3 and the index after it.
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x)
                canvas[static_cast<std::size_t>(d.Top + y) * gif->SWidth + d.Left + x] =
                    image.RasterBits[static_cast<std::size_t>(y) * d.Width + x];
        // A copy of the canvas as it stands after this frame.
        result.frames.push_back(canvas);
    }
    DGifCloseFile(gif, &code);
    return result;
}

class GifOfAPicture : public ::testing::TestWithParam<int> {};

TEST_P(GifOfAPicture, EveryFrameIsTheScreenAfterThatLayer) {
    const int scale = GetParam();
    constexpr int Layers = 7;
    const ShapeRecipe& recipe = *recipeFor(ShapeKind::Stars);
    // One set of work images is shared by the recorded render and by every render done alone
    // below.
    const WorkImages images = WorkImages::allocate();
    ASSERT_TRUE(images.complete());

    MemorySink sink;
    {
        GifWriter gif(sink, PictureWidth, PictureHeight, scale);
        ASSERT_TRUE(gif.ok()) << gif.error();
        PictureRecorder recorder;
        // Each layer the renderer shows becomes one frame of the GIF.
        recorder.onShown = [&](const PixelView& shown) { EXPECT_TRUE(gif.addFrame(shown)) << gif.error(); };
        platform::Rand15 random;
        // A fixed seed lets each picture rendered alone below repeat the same random draws.
        seedRandom(random, 2026);
        renderPicture(recipe, images, Layers, random, recorder);
        ASSERT_TRUE(gif.finish()) << gif.error();
        // The frame count is checked inside the block, while the writer still exists.
        EXPECT_EQ(gif.frameCount(), Layers);
    }
    const DecodedGif decoded = decodeGif(sink.bytes);
    EXPECT_EQ(decoded.width, PictureWidth * scale);
    EXPECT_EQ(decoded.height, PictureHeight * scale);
    EXPECT_TRUE(decoded.greyPalette);
    EXPECT_EQ(decoded.loopCount, 0) << "loops for ever";
    // Every frame but the last waits 2, and the last waits 300, in GIF's hundredths of a second.
    std::vector<int> delays(Layers, 2);
    delays.back() = 300;
    EXPECT_EQ(decoded.delays, delays);
    ASSERT_EQ(decoded.frames.size(), static_cast<std::size_t>(Layers));

    // Frame k against a picture of k layers made on its own.
    for (int layers = 1; layers <= Layers; ++layers) {
        PictureRecorder alone;
        platform::Rand15 random;
        // Starting again from the same seed means a render of k layers alone matches frame k of
        // the animation.
        seedRandom(random, 2026);
        renderPicture(recipe, images, layers, random, alone);
        const PixelView expected = alone.picture();
        const std::vector<std::uint8_t>& frame = decoded.frames[static_cast<std::size_t>(layers - 1)];
        int wrong = 0;
        for (int y = 0; y < decoded.height; ++y)
            for (int x = 0; x < decoded.width; ++x) {
                // Only the low byte is compared: with a grey palette, a pixel's palette index is
                // its grey level. The source pixel is taken at (x / scale, y / scale).
                const std::uint32_t want = expected.row32(y / scale)[x / scale] & 0xFF;
                if (frame[static_cast<std::size_t>(y) * decoded.width + x] != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "frame " << layers;
    }
}

// Scale 1 is the plain picture, 2 doubles it, and 8 is the largest scale tried.
INSTANTIATE_TEST_SUITE_P(Scales, GifOfAPicture, ::testing::Values(1, 2, 8));

TEST(GifWriterInput, ColourIsRefusedAndAFailingSinkGivesItsReason) {
    std::vector<std::uint32_t> grey = greyPattern(10, 6, 4);
    std::vector<std::uint32_t> coloured = grey;
    // Changes pixel (7, 3) of the 10-wide picture to a colour that is not grey, matching the
    // coordinates in the expected error.
    coloured[3 * 10 + 7] = 0x102030;
    {
        MemorySink sink;
        GifWriter gif(sink, 10, 6, 1);
        EXPECT_TRUE(gif.addFrame(viewOf(grey, 10, 6)));
        EXPECT_FALSE(gif.addFrame(viewOf(coloured, 10, 6)));
        // Frames are counted from 1, and the pixel is given as (x, y) with its colour in hex.
        EXPECT_EQ(gif.error(), "frame 2 is not pure grey: pixel (7, 3) is #102030");
        // Once a frame has been refused, finish fails too.
        EXPECT_FALSE(gif.finish());
    }
    {
        MemorySink sink;
        GifWriter gif(sink, 10, 6, 1);
        // 6 by 10 does not match the 10 by 6 given to the writer.
        EXPECT_FALSE(gif.addFrame(viewOf(grey, 6, 10)));
        EXPECT_EQ(gif.error(), "a GIF frame of another size or pixel format than the first");
    }
    {
        MemorySink sink;
        GifWriter gif(sink, 10, 6, 1);
        EXPECT_FALSE(gif.finish());
        EXPECT_EQ(gif.error(), "a GIF needs at least one frame");
    }
    // The room runs from none, through a little, to enough for part of the file, so the sink can
    // fail at different calls.
    for (std::size_t room : {0u, 20u, 900u}) {
        FullSink full(room);
        GifWriter gif(full, 10, 6, 1);
        const bool written =
            gif.ok() && gif.addFrame(viewOf(grey, 10, 6)) && gif.addFrame(viewOf(grey, 10, 6)) && gif.finish();
        EXPECT_FALSE(written) << "room for " << room << " bytes";
        EXPECT_EQ(gif.error(), "sink: no space left on device");
    }
}

TEST(PictureState, TheStateInAPngMakesThePictureAgain) {
    const ShapeRecipe& recipe = *recipeFor(ShapeKind::Hexagons);
    const WorkImages images = WorkImages::allocate();
    platform::Rand15 random;
    seedRandom(random, 99);
    // The state is read before rendering, so it is the one the render starts from.
    const PictureInfo info{std::string(recipe.name), 12, random.state(), "1.0.0"};
    PictureRecorder first;
    renderPicture(recipe, images, 12, random, first);
    MemorySink sink;
    std::string error;
    ASSERT_TRUE(encodePng(first.picture(), 1, pictureTextChunks(info), sink, error)) << error;

    DecodedPng png;
    ASSERT_TRUE(decodePng(sink.bytes, png, error)) << error;
    const auto read = pictureInfoFromText(png.text);
    ASSERT_TRUE(read.has_value());
    const auto kind = shapeKindFromName(read->kind);
    ASSERT_TRUE(kind.has_value());
    platform::Rand15 again;
    // Setting the saved state replays the same draws, and so the same picture.
    again.setState(read->state);
    PictureRecorder second;
    renderPicture(*recipeFor(*kind), images, read->layers, again, second);
    const PixelView p = second.picture();
    // The second render's pixels are read as one run of PictureWidth * PictureHeight values
    // starting at row 0.
    EXPECT_EQ(png.pixels, std::vector<std::uint32_t>(p.row32(0), p.row32(0) + PictureWidth * PictureHeight));
}

}  // namespace
}  // namespace fogloom::files
