#include "render_batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "files/gif_file.h"
#include "files/picture_info.h"
#include "files/png_file.h"
#include "files/whole_file.h"
#include "kernels/image.h"

namespace fogloom::tools {
namespace {

using files::PendingFile;

// The most pictures one pass of an I/O thread syncs and names at once.
constexpr std::size_t MostInOnePass = 16;

// A picture drawn and written into its temporaries, waiting to be synced and named.
struct Drawn {
    std::vector<std::unique_ptr<PendingFile>> files;
};

// What the threads share: the list, the next picture to take, and how it went.
struct Batch {
    Batch(std::span<const RenderJob> j, const RenderSettings& s, const std::atomic<int>& stop)
        : jobs(j), settings(s), stopSignal(stop) {}
    std::span<const RenderJob> jobs;
    const RenderSettings& settings;
    const std::atomic<int>& stopSignal;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> written{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    std::string firstError;
    // Pictures drawn, in the order they were finished, waiting for an I/O thread; at most
    // `room` of them, so that a slow disk holds the drawing back instead of filling memory.
    std::deque<Drawn> drawn;
    std::size_t room = MostInOnePass;
    int drawing = 0;  // drawing threads still running
    std::condition_variable drawnChanged;

    bool stopping() const { return failed.load() || stopSignal.load() != 0; }
    void fail(const std::string& reason) {
        std::lock_guard lock(mutex);
        if (!failed.exchange(true)) firstError = reason;
    }
};

// Thrown from the recorder's callback to leave a picture half way.
struct Stopped {};
struct GifFailed {};

enum class Outcome { Written, Failed, Stopped };

// Draws the picture and writes its files into their temporaries; `written` gets them, to be
// synced and named by an I/O thread.
Outcome makePicture(Batch& batch, const RenderJob& job, const WorkImages& images, std::string& error,
                    std::vector<std::unique_ptr<PendingFile>>& written) {
    const RenderSettings& settings = batch.settings;
    platform::Rand15 random;
    random.setState(job.state);
    const files::PictureInfo info{std::string(job.recipe->name), settings.layers, job.state, settings.version};

    std::vector<std::unique_ptr<PendingFile>> pending;
    auto open = [&](const std::string& name) -> PendingFile* {
        if (name.empty()) return nullptr;
        // A folder that is missing is made, as mkdir -p would; one that can't be is the failure.
        std::string folderError;
        if (!files::makeFoldersFor(name, folderError)) {
            if (error.empty()) error = folderError;
            return nullptr;
        }
        // A write waiting for a pipe's reader ends with the batch.
        pending.push_back(std::make_unique<PendingFile>(name, &batch.stopSignal));
        return pending.back().get();
    };
    PendingFile* out = open(job.out);
    PendingFile* canvas = open(job.canvas);
    PendingFile* gifFile = open(job.gif);
    if (!error.empty()) return Outcome::Failed;
    for (const auto& file : pending) {
        if (!file->ok()) {
            error = file->error();
            return Outcome::Failed;
        }
    }
    std::optional<files::GifWriter> gif;
    if (gifFile != nullptr) {
        gif.emplace(*gifFile, PictureWidth, PictureHeight, settings.scale);
        if (!gif->ok()) {
            error = gif->error();
            return Outcome::Failed;
        }
    }

    PictureRecorder recorder;
    recorder.onShown = [&](const PixelView& shown) {
        if (batch.stopping()) throw Stopped{};
        if (gif && !gif->addFrame(shown)) throw GifFailed{};
    };
    try {
        renderPicture(*job.recipe, images, settings.layers, random, recorder);
    } catch (const Stopped&) {
        return Outcome::Stopped;
    } catch (const GifFailed&) {
        error = gif->error();
        return Outcome::Failed;
    }
    recorder.onShown = nullptr;

    const std::vector<files::TextChunk> text = files::pictureTextChunks(info);
    if (out != nullptr && !files::encodePng(recorder.picture(), settings.scale, text, *out, error))
        return Outcome::Failed;
    if (canvas != nullptr && !files::encodePng(imageView(images.canvas()), settings.scale, text, *canvas, error))
        return Outcome::Failed;
    if (gif && !gif->finish()) {
        error = gif->error();
        return Outcome::Failed;
    }
    written = std::move(pending);
    return Outcome::Written;
}

void runWorker(Batch& batch) {
    const WorkImages images = WorkImages::allocate();
    if (!images.complete()) {
        batch.fail("out of memory for the work images");
    } else {
        while (!batch.stopping()) {
            const std::size_t index = batch.next.fetch_add(1);
            if (index >= batch.jobs.size()) break;
            std::string error;
            std::vector<std::unique_ptr<PendingFile>> written;
            Outcome outcome = makePicture(batch, batch.jobs[index], images, error, written);
            // A write cut short by the stop is no failure of its own.
            if (outcome == Outcome::Failed && batch.stopSignal.load() != 0) outcome = Outcome::Stopped;
            if (outcome == Outcome::Failed) batch.fail(error);
            if (outcome != Outcome::Written) break;
            std::unique_lock lock(batch.mutex);
            // A stop signal wakes nobody: it is looked at now and then.
            while (batch.drawn.size() >= batch.room && !batch.stopping())
                batch.drawnChanged.wait_for(lock, std::chrono::milliseconds(100));
            if (batch.stopping()) break;
            batch.drawn.push_back(Drawn{std::move(written)});
            batch.drawnChanged.notify_all();
        }
    }
    std::lock_guard lock(batch.mutex);
    --batch.drawing;
    --batch.running;
    batch.changed.notify_all();
    batch.drawnChanged.notify_all();
}

// Syncs the files of the pictures taken, names them in the order they were drawn, then syncs
// their folders, so that a picture counted as written is whole under its name and stays so
// through a power cut. A group waits for the disk about once: the writing of all its files
// is started before the first sync, and the folders are synced once for all.
bool keep(Batch& batch, std::vector<Drawn>& taken, std::string& error) {
    std::vector<PendingFile*> all;
    for (Drawn& picture : taken)
        for (auto& file : picture.files) all.push_back(file.get());
    const auto failed = [&](const PendingFile& file) {
        error = file.error();
        return false;
    };
    if (all.size() > 1) {
        for (PendingFile* file : all)
            if (!file->startSync()) return failed(*file);
    }
    for (PendingFile* file : all)
        if (!file->finish()) return failed(*file);
    // Stopped meanwhile: dropped, as the pictures under way are.
    if (batch.stopping()) return true;
    std::vector<PendingFile*> placed;
    std::size_t pictures = 0;
    for (Drawn& picture : taken) {
        std::vector<PendingFile*> group;
        for (auto& file : picture.files) group.push_back(file.get());
        if (!files::commitFiles(group, error)) break;
        placed.insert(placed.end(), group.begin(), group.end());
        ++pictures;
    }
    if (!files::syncFolders(placed, error)) return false;
    batch.written.fetch_add(pictures);
    return pictures == taken.size();
}

// An I/O thread: takes what is drawn, up to MostInOnePass pictures at a time, and keeps it.
void runKeeper(Batch& batch) {
    for (;;) {
        std::vector<Drawn> taken;
        {
            std::unique_lock lock(batch.mutex);
            while (batch.drawn.empty() && batch.drawing > 0 && !batch.stopping())
                batch.drawnChanged.wait_for(lock, std::chrono::milliseconds(100));
            if (batch.stopping() || batch.drawn.empty()) {
                // Pictures not yet named are dropped with their temporaries.
                batch.drawn.clear();
                batch.drawnChanged.notify_all();
                break;
            }
            while (!batch.drawn.empty() && taken.size() < MostInOnePass) {
                taken.push_back(std::move(batch.drawn.front()));
                batch.drawn.pop_front();
            }
            batch.drawnChanged.notify_all();
        }
        std::string error;
        if (!keep(batch, taken, error)) {
            if (batch.stopSignal.load() == 0) batch.fail(error);
            break;
        }
    }
    std::lock_guard lock(batch.mutex);
    --batch.running;
    batch.changed.notify_all();
    batch.drawnChanged.notify_all();
}

}  // namespace

std::uint32_t stateFromSeed(long long seed) {
    platform::Rand15 random;
    seedRandomWhole(random, seed);
    return random.state();
}

BatchResult renderBatch(std::span<const RenderJob> jobs, const RenderSettings& settings, const std::atomic<int>& stop,
                        const std::function<void(std::size_t written, bool last)>& progress) {
    Batch batch(jobs, settings, stop);
    const auto threads =
        static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(1, settings.threads)), jobs.size()));
    // I/O threads beside the drawing ones: they wait on the disk, hardly ever on a core. Each
    // takes all that is waiting, so that a disk slower than the drawing gets bigger groups
    // rather than more threads; a few serve any number of drawing threads.
    const int keepers = std::min(threads, 4);
    batch.room = static_cast<std::size_t>(threads) + MostInOnePass;
    {
        std::lock_guard lock(batch.mutex);
        batch.running = threads + keepers;
        batch.drawing = threads;
    }
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) workers.emplace_back(runWorker, std::ref(batch));
    for (int i = 0; i < keepers; ++i) workers.emplace_back(runKeeper, std::ref(batch));
    for (;;) {
        std::unique_lock lock(batch.mutex);
        const bool over =
            batch.changed.wait_for(lock, std::chrono::milliseconds(250), [&] { return batch.running == 0; });
        lock.unlock();
        if (progress) progress(batch.written.load(), over);
        if (over) break;
    }
    for (std::thread& worker : workers) worker.join();
    return BatchResult{batch.written.load(), batch.firstError};
}

}  // namespace fogloom::tools
