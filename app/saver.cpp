#include "app/saver.h"

#include <array>
#include <chrono>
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
#include "platform/system/calendar.h"

namespace fogloom {
namespace {

// More pictures of one kind and layer count in one second than anybody makes.
constexpr int MostNumbers = 10000;
// How long an ending waits for the pictures already finished to be written.
constexpr auto EndingWait = std::chrono::seconds(5);

// "fogloom-DATE-TIME-KIND-LAYERS", in local time.
std::string stemName(const SavedPicture& picture, std::int64_t unixSeconds) {
    const auto seconds = static_cast<std::time_t>(unixSeconds);
    const std::tm local = platform::localCalendarTime(seconds);
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y-%m-%d-%H%M%S", &local);
    return std::string("fogloom-") + stamp.data() + "-" + picture.kind + "-" + std::to_string(picture.layers);
}

// The stem alone, then "-2", "-3", ...
std::string numbered(const std::string& stem, int number) {
    return number < 2 ? stem : stem + "-" + std::to_string(number);
}

// The first number whose names are both free in `folder` now.
int firstFree(const files::HeldFolder& folder, const std::string& stem) {
    const auto taken = [&](int number) {
        const std::string base = numbered(stem, number);
        return folder.taken(base + ".png") || folder.taken(base + ".gif");
    };
    int number = 1;
    while (number < MostNumbers && taken(number)) ++number;
    return number;
}

}  // namespace

// One picture on its way to its files: the GIF is encoded frame by frame as the frames
// come, into a temporary that becomes the file only when the PNG is written as well.
struct PictureSaver::Work {
    explicit Work(const std::string& path) : folder(path) {}
    SavedPicture picture;
    // Held from the picture's start: its two files go to one folder, even when the folder's
    // path comes to name another one meanwhile (a symbolic link repointed).
    files::HeldFolder folder;
    std::string stem;  // the names without folder, number or extension
    int number = 1;    // the first number to try when the files are placed
    std::unique_ptr<files::PendingFile> gifFile;
    std::unique_ptr<files::GifWriter> gif;
    std::vector<std::uint32_t> last;  // the latest frame: the PNG when the picture ends
    std::string error;
};

PictureSaver::PictureSaver(std::string folder, std::function<void(const std::string&)> warn)
    : folder_(std::move(folder)), warn_(std::move(warn)), thread_([this] { run(); }) {
    endingHook_.emplace([this] { end(); });
}

PictureSaver::~PictureSaver() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    // An ending that comes while the last pictures are written still finds the saver: the
    // hook goes only once the thread is done.
    thread_.join();
    endingHook_.reset();
}

void PictureSaver::post(Message message) {
    {
        std::lock_guard guard(lock_);
        if (ending_) return;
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

void PictureSaver::end() {
    {
        std::lock_guard guard(lock_);
        if (ending_) return;
        ending_ = true;
        // What follows the last finished picture belongs to one that will never be finished.
        auto keep = queue_.begin();
        for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
            if (it->kind == Message::Kind::Finish) {
                keep = it.base();
                break;
            }
        }
        queue_.erase(keep, queue_.end());
    }
    changed_.notify_all();
    {
        std::unique_lock guard(lock_);
        changed_.wait_for(guard, EndingWait, [&] { return queue_.empty() && !busy_; });
    }
    // The picture under way goes, and its temporary with it. A thread stuck in a write keeps
    // its file: nothing can be done about that one without it.
    std::unique_lock work(workLock_, std::defer_lock);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!work.try_lock() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (work.owns_lock()) work_.reset();
}

std::string PictureSaver::baseName(const std::string& folder, const SavedPicture& picture, std::int64_t unixSeconds) {
    const std::string stem = stemName(picture, unixSeconds);
    return folder + "/" + numbered(stem, firstFree(files::HeldFolder(folder), stem));
}

void PictureSaver::run() {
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
        std::lock_guard work(workLock_);
        handle(message);
    }
}

void PictureSaver::handle(Message& message) {
    switch (message.kind) {
        case Message::Kind::Begin: {
            work_ = std::make_unique<Work>(folder_);
            work_->picture = message.picture;
            work_->stem = stemName(message.picture, static_cast<std::int64_t>(std::time(nullptr)));
            work_->number = firstFree(work_->folder, work_->stem);
            work_->gifFile =
                std::make_unique<files::PendingFile>(work_->folder, numbered(work_->stem, work_->number) + ".gif");
            if (!work_->gifFile->ok()) {
                work_->error = work_->gifFile->error();
            } else {
                work_->gif = std::make_unique<files::GifWriter>(*work_->gifFile, PictureWidth, PictureHeight, 1);
                if (!work_->gif->ok()) work_->error = work_->gif->error();
            }
            break;
        }
        case Message::Kind::Frame: {
            if (!work_) break;
            work_->last = std::move(message.pixels);
            const PixelView frame{reinterpret_cast<std::uint8_t*>(work_->last.data()), PictureWidth, PictureHeight, 4};
            if (work_->error.empty() && !work_->gif->addFrame(frame)) work_->error = work_->gif->error();
            break;
        }
        case Message::Kind::Abandon:
            work_.reset();  // the temporary goes with it
            break;
        case Message::Kind::Finish:
            if (!work_) break;
            write(*work_);
            if (!work_->error.empty() && warn_) warn_("picture not saved: " + work_->error);
            work_.reset();
            break;
    }
}

void PictureSaver::write(Work& work) {
    if (work.error.empty() && work.last.empty()) work.error = "the picture has no layer";
    if (work.error.empty() && !work.gif->finish()) work.error = work.gif->error();
    if (work.error.empty() && !work.gifFile->finish()) work.error = work.gifFile->error();
    if (!work.error.empty()) return;
    const PixelView picture{reinterpret_cast<std::uint8_t*>(work.last.data()), PictureWidth, PictureHeight, 4};
    const auto text = files::pictureTextChunks({work.picture.kind, work.picture.layers, work.picture.state, Version});
    files::PendingFile png(work.folder, numbered(work.stem, work.number) + ".png");
    std::string error;
    if (!png.ok()) {
        work.error = png.error();
    } else if (!files::encodePng(picture, 1, text, png, error)) {
        work.error = error;
    } else if (!png.finish()) {
        work.error = png.error();
    }
    // Both names at once, and only names that are free at that moment: another program may
    // have taken this second's names since the picture began.
    files::PendingFile* both[] = {work.gifFile.get(), &png};
    for (int number = work.number; work.error.empty(); ++number) {
        if (number >= MostNumbers) {
            work.error = folder_ + "/" + work.stem + ": every name of that second is taken";
            break;
        }
        const std::string base = numbered(work.stem, number);
        work.gifFile->setName(base + ".gif");
        png.setName(base + ".png");
        const files::Claim claim = files::claimFiles(both, error);
        if (claim == files::Claim::Placed) break;
        if (claim == files::Claim::Failed) work.error = error;
    }
}

}  // namespace fogloom
