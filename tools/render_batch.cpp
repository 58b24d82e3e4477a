#include "render_batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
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

Outcome makePicture(Batch& batch, const RenderJob& job, const WorkImages& images, std::string& error) {
    const RenderSettings& settings = batch.settings;
    platform::Rand15 random;
    random.setState(job.state);
    const files::PictureInfo info{std::string(job.recipe->name), settings.layers, job.state, settings.version};

    std::vector<std::unique_ptr<PendingFile>> pending;
    auto open = [&](const std::string& name) -> PendingFile* {
        if (name.empty()) return nullptr;
        // A folder that is missing is made, as mkdir -p would; one that can't be is the failure.
        std::string folderError;
        if (const std::size_t slash = name.find_last_of('/');
            slash != std::string::npos && slash > 0 && !files::makeFolders(name.substr(0, slash), folderError)) {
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
    std::vector<PendingFile*> group;
    for (const auto& file : pending) {
        if (!file->finish()) {
            error = file->error();
            return Outcome::Failed;
        }
        group.push_back(file.get());
    }
    return files::commitFiles(group, error) ? Outcome::Written : Outcome::Failed;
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
            Outcome outcome = makePicture(batch, batch.jobs[index], images, error);
            // A write cut short by the stop is no failure of its own.
            if (outcome == Outcome::Failed && batch.stopSignal.load() != 0) outcome = Outcome::Stopped;
            if (outcome == Outcome::Failed) batch.fail(error);
            if (outcome != Outcome::Written) break;
            batch.written.fetch_add(1);
        }
    }
    std::lock_guard lock(batch.mutex);
    --batch.running;
    batch.changed.notify_all();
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
    {
        std::lock_guard lock(batch.mutex);
        batch.running = threads;
    }
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) workers.emplace_back(runWorker, std::ref(batch));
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
