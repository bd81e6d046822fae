#include "config_app/detached_work.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vyn::app {
namespace {

// Never destroyed: a thread that finishes while the process ends still finds them.
struct Running {
  std::mutex mutex;
  std::condition_variable idle;
  int count = 0;
};

Running& running() {
  static Running* const instance = new Running;
  return *instance;
}

}  // namespace

void run_detached(std::function<void()> work) {
  Running& state = running();
  {
    const std::lock_guard lock(state.mutex);
    ++state.count;
  }
  const auto finished = [&state] {
    const std::lock_guard lock(state.mutex);
    --state.count;
    state.idle.notify_all();
  };
  try {
    std::thread([work = std::move(work), finished]() mutable {
      try {
        work();
      } catch (...) {
        // The work reports its own failures; nothing may escape a detached thread.
      }
      work = nullptr;  // what it holds goes before the work counts as done
      finished();
    }).detach();
  } catch (...) {
    finished();
    throw;
  }
}

bool detached_work_running() {
  Running& state = running();
  const std::lock_guard lock(state.mutex);
  return state.count > 0;
}

void wait_for_detached_work() {
  Running& state = running();
  std::unique_lock lock(state.mutex);
  state.idle.wait(lock, [&state] { return state.count == 0; });
}

int end_run(int status) {
  if (!detached_work_running()) return status;
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace vyn::app
