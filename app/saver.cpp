#include "app/saver.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

#include "files/gif_file.h"
#include "files/picture_info.h"
#include "files/png_file.h"
#include "files/whole_file.h"
#include "fogloom_version.h"
#include "layers/picture.h"
#include "platform/calendar.h"

namespace fogloom {

// One picture on its way to its files: the GIF is encoded frame by frame as the frames
// come, into a temporary that becomes the file only when the PNG is written as well.
struct PictureSaver::Work {
    SavedPicture picture;
    std::string base;
    std::unique_ptr<files::PendingFile> gifFile;
    std::unique_ptr<files::GifWriter> gif;
    std::vector<std::uint32_t> last;  // the latest frame: the PNG when the picture ends
    std::string error;
};

PictureSaver::PictureSaver(std::string folder, std::function<void(const std::string&)> warn)
    : folder_(std::move(folder)), warn_(std::move(warn)), thread_([this] { run(); }) {}

PictureSaver::~PictureSaver() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void PictureSaver::post(Message message) {
    {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(message));
    }
    changed_.notify_all();
}

void PictureSaver::begin(const SavedPicture& picture) { post({Message::Kind::Begin, picture, {}}); }

void PictureSaver::addFrame(const PixelView& screen) {
    Message message{Message::Kind::Frame, {}, {}};
    message.pixels.resize(static_cast<std::size_t>(PictureWidth) * PictureHeight);
    // Whole rows of the true-colour picture: the copy stays off the picture's pace.
    for (int y = 0; y < PictureHeight; ++y) {
        const std::uint32_t* in = screen.row32(y);
        std::uint32_t* out = message.pixels.data() + static_cast<std::size_t>(y) * PictureWidth;
        for (int x = 0; x < PictureWidth; ++x) out[x] = in[x] & 0xFFFFFF;
    }
    post(std::move(message));
}

void PictureSaver::finish() { post({Message::Kind::Finish, {}, {}}); }

void PictureSaver::abandon() { post({Message::Kind::Abandon, {}, {}}); }

void PictureSaver::drain() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return queue_.empty() && !busy_; });
}

std::string PictureSaver::baseName(const std::string& folder, const SavedPicture& picture, std::int64_t unixSeconds) {
    const auto seconds = static_cast<std::time_t>(unixSeconds);
    const std::tm local = platform::localCalendarTime(seconds);
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y-%m-%d-%H%M%S", &local);
    const std::string stem =
        folder + "/fogloom-" + stamp.data() + "-" + picture.kind + "-" + std::to_string(picture.layers);
    const auto taken = [](const std::string& base) {
        return files::pathTaken(base + ".png") || files::pathTaken(base + ".gif");
    };
    std::string base = stem;
    for (int n = 2; taken(base); ++n) base = stem + "-" + std::to_string(n);
    return base;
}

void PictureSaver::run() {
    std::optional<Work> work;
    while (true) {
        Message message;
        {
            std::unique_lock guard(lock_);
            busy_ = false;
            changed_.notify_all();
            changed_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, with everything written
            message = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
        }
        switch (message.kind) {
            case Message::Kind::Begin: {
                work.emplace();
                work->picture = message.picture;
                work->base = baseName(folder_, message.picture, static_cast<std::int64_t>(std::time(nullptr)));
                work->gifFile = std::make_unique<files::PendingFile>(work->base + ".gif");
                if (!work->gifFile->ok()) {
                    work->error = work->gifFile->error();
                } else {
                    work->gif = std::make_unique<files::GifWriter>(*work->gifFile, PictureWidth, PictureHeight, 1);
                    if (!work->gif->ok()) work->error = work->gif->error();
                }
                break;
            }
            case Message::Kind::Frame: {
                if (!work) break;
                work->last = std::move(message.pixels);
                const PixelView frame{reinterpret_cast<std::uint8_t*>(work->last.data()), PictureWidth, PictureHeight,
                                      4};
                if (work->error.empty() && !work->gif->addFrame(frame)) work->error = work->gif->error();
                break;
            }
            case Message::Kind::Abandon:
                work.reset();  // the temporary goes with it
                break;
            case Message::Kind::Finish: {
                if (!work) break;
                if (work->error.empty() && work->last.empty()) work->error = "the picture has no layer";
                if (work->error.empty() && !work->gif->finish()) work->error = work->gif->error();
                if (work->error.empty() && !work->gifFile->finish()) work->error = work->gifFile->error();
                if (work->error.empty()) {
                    const PixelView picture{reinterpret_cast<std::uint8_t*>(work->last.data()), PictureWidth,
                                            PictureHeight, 4};
                    const auto text = files::pictureTextChunks(
                        {work->picture.kind, work->picture.layers, work->picture.state, Version});
                    files::PendingFile png(work->base + ".png");
                    std::string error;
                    if (!png.ok()) {
                        work->error = png.error();
                    } else if (!files::encodePng(picture, 1, text, png, error)) {
                        work->error = error;
                    } else if (!png.finish()) {
                        work->error = png.error();
                    } else {
                        files::PendingFile* both[] = {work->gifFile.get(), &png};
                        if (!files::commitFiles(both, error)) work->error = error;
                    }
                }
                if (!work->error.empty() && warn_) warn_("picture not saved: " + work->error);
                work.reset();
                break;
            }
        }
    }
}

}  // namespace fogloom
