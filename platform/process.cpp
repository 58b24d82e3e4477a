// How the process ends when it can't end by returning from main: the same on every system.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/process.h"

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

void endProcess(int status) {
    // Never released: whoever comes second waits here until the process is gone.
    hookLock().lock();
    for (EndingHook* hook : hooks()) hook->work_();
    std::_Exit(status);
}

}  // namespace fogloom::platform
