// How the process ends when it can't end by returning from main: the same on every system.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/process.h"

namespace fogloom::platform {
namespace {

// The hooks, and the lock that the ending holds for good once it has begun. Never destroyed:
// an ending may come while the process returns from main.
std::mutex& hookLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::vector<EndingHook*>& hooks() {
    static auto* registered = new std::vector<EndingHook*>;
    return *registered;
}

// Where the program's last words go: stderr, or, while stderr is kept quiet, the descriptor
// that it was saved to.
std::atomic<int> lastWords{2};
// Set by the first thread that ends the process: the others say nothing more.
std::atomic_flag ending = ATOMIC_FLAG_INIT;

[[noreturn]] void awaitEnd() {
    while (true) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

EndingHook::EndingHook(std::function<void()> work) : work_(std::move(work)) {
    std::lock_guard guard(hookLock());
    hooks().push_back(this);
}

EndingHook::~EndingHook() {
    std::lock_guard guard(hookLock());
    auto& registered = hooks();
    registered.erase(std::remove(registered.begin(), registered.end(), this), registered.end());
}

// Runs the ending hooks, and holds their lock for good: whoever comes second waits there until
// the process is gone.
void runEndingHooks() {
    hookLock().lock();
    for (EndingHook* hook : hooks()) hook->work_();
}

void endProcess(int status) {
    runEndingHooks();
    std::_Exit(status);
}

void endBySignal(int signal, int status) {
    runEndingHooks();
    takeSignalAsDefault(signal);
    std::_Exit(status);
}

void endAtOnce(std::string_view line) {
    if (ending.test_and_set()) awaitEnd();
    sayLastWords(line);
    endProcess(1);
}

void claimEnding() {
    if (ending.test_and_set()) awaitEnd();
}

void sendLastWordsTo(int descriptor) { lastWords = descriptor < 0 ? 2 : descriptor; }

void sayLastWords(std::string_view line) { writeAtOnce(lastWords.load(), line.data(), line.size()); }

void sayAsOwnLine(std::string_view program, std::string_view words) {
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r')) words.remove_suffix(1);
    std::string line;
    line.reserve(program.size() + words.size() + 3);
    line.append(program).append(": ");
    for (const char c : words) line += c == '\n' || c == '\r' ? ' ' : c;
    line += '\n';
    writeAtOnce(2, line.data(), line.size());
}

}  // namespace fogloom::platform
