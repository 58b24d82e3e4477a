// Saving finished pictures: a PNG of the 272 x 480 screen and an animated GIF of the
// picture's growth, with the text chunks that let fogloom-render make it again. The files
// are encoded and written on a thread of the saver's own, so neither the pace of a picture
// nor the wait for a key changes; the frames travel there through a queue. A picture's two
// files get their names together when it is written, never over a file that is there; the
// GIF grows meanwhile in a temporary that no ending of the program leaves behind.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kernels/pixels.h"
#include "platform/system/process.h"

namespace fogloom {

// What a saved picture was made from.
struct SavedPicture {
    std::string kind;  // "circles", "rotated-squares", ...
    int layers = 0;
    std::uint32_t state = 0;  // the generator's state at the picture's start
};

class PictureSaver {
public:
    // Saves into `folder`; `warn` gets one line for each picture that could not be saved
    // (called on the saver's thread).
    PictureSaver(std::string folder, std::function<void(const std::string&)> warn);
    // Writes what is still queued, then ends the thread.
    ~PictureSaver();
    PictureSaver(const PictureSaver&) = delete;
    PictureSaver& operator=(const PictureSaver&) = delete;

    // A picture begins; its frames follow.
    void begin(const SavedPicture& picture);
    // The 272 x 480 true-colour screen after one more layer (copied at once).
    void addFrame(const PixelView& screen);
    // The picture is finished: its last frame is the PNG.
    void finish();
    // The picture was stopped before its end: nothing of it is saved.
    void abandon();
    // Waits until everything handed over so far is written (or has failed).
    void drain();
    // The process is ending (run by its ending hook): the pictures already finished are
    // written, for a few seconds at most; the one under way is dropped with its temporary;
    // nothing handed over later is saved.
    void end();

    // Room for the longest name a file of the saver gets in its folder, with some to spare:
    // "fogloom-2026-12-12-235959-rotated-squares-50-2.png", and beside it while it is
    // written a temporary that adds a dot, a tag and a suffix (".NAME.1a2b3c4d.tmp").
    static constexpr std::size_t LongestName = 80;

    // The names a picture's two files get in `folder`: date and time, kind and layer count,
    // with "-2", "-3", ... when a picture of that second already has them. The files are
    // placed only under a name that is still free when they are written, so two savers
    // finishing pictures of one second each keep theirs.
    static std::string baseName(const std::string& folder, const SavedPicture& picture, std::int64_t unixSeconds);

private:
    struct Message {
        enum class Kind { Begin, Frame, Finish, Abandon } kind;
        SavedPicture picture;
        std::vector<std::uint32_t> pixels;
    };
    struct Work;
    void post(Message message);
    void run();
    void handle(Message& message);
    void write(Work& work);

    std::string folder_;
    std::function<void(const std::string&)> warn_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Message> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    bool ending_ = false;
    // Held while a message is handled, so that an ending finds no file half placed.
    std::mutex workLock_;
    std::unique_ptr<Work> work_;  // the picture under way
    std::thread thread_;
    std::optional<platform::EndingHook> endingHook_;
};

}  // namespace fogloom
