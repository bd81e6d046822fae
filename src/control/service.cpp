/*
 * Wraps one named service. The constructor builds its WService controller or records why it could
 * not. Without a controller, each query or request does nothing or answers "Not installed".
 * Restarts and waits are written once as coroutines (restart_, wait_until_) that poll through
 * reached_ once a second. The Waiting mode picks whether each second is slept in place through
 * sleep_ or handed to a TaskLoop, so the blocking entry points drive the same task with
 * run_to_end.
 */
#include "control/service.h"

#include <thread>

#include "control/errors.h"

namespace vyn::control {

// One second between polls: slept on the spot, or spent on the task loop.
class Service::OneSecond {
 public:
  explicit OneSecond(const Sleep* sleep) : sleep_(sleep) {}
  bool await_ready() const {
    // Without a sleep the awaiter suspends, and the task's loop resumes it a second later. With
    // one it sleeps here and never suspends, which lets run_to_end finish in a single resume.
    if (sleep_ == nullptr) return false;
    (*sleep_)(std::chrono::seconds(1));
    return true;
  }
  void await_suspend(Task::Handle task) const {
    wait_for(std::chrono::seconds(1)).await_suspend(task);
  }
  void await_resume() const noexcept {}

 private:
  const Sleep* sleep_;
};

Service::Service(std::string_view service_name, std::shared_ptr<platform::ServiceManagerApi> api,
                 Sleep sleep)
    : name_(windows_name(service_name)), sleep_(std::move(sleep)) {
  // An empty sleep falls back to a real thread sleep, so one_second_ always has something to call
  // in blocking mode.
  if (!sleep_) sleep_ = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  try {
    service_.emplace(std::move(api), name_);
  } catch (const ServiceNotFoundError&) {
    service_.reset();  // the controller has said so on its diagnostic line
  } catch (const std::exception& error) {
    // Whatever kept the controller from being made, the service counts as not installed; the
    // reason is kept for whoever can show it.
    service_.reset();
    failure_ = error.what();
  }
}

// Example: "agent" and "AGENT" both give "VYNAgent", and "my-role" gives "VYNMy-Role". A letter
// that follows a letter is lowered, a letter that starts a run of letters is raised, and any other
// character ends the word.
std::string Service::windows_name(std::string_view service_name) {
  std::string name = "VYN";
  bool in_word = false;
  for (char c : service_name) {
    const bool upper = c >= 'A' && c <= 'Z';
    const bool letter = upper || (c >= 'a' && c <= 'z');
    if (letter && in_word && upper) c = static_cast<char>(c + 0x20);
    if (letter && !in_word && !upper) c = static_cast<char>(c - 0x20);
    in_word = letter;
    name += c;
  }
  return name;
}

// A missing service is never running but counts as stopped in is_stopped.
bool Service::is_running() { return service_ && get_status() == status_word::running; }

bool Service::is_stopped() { return !service_ || get_status() == status_word::stopped; }

std::optional<std::string> Service::get_status() {
  if (!service_) return std::string(not_installed);
  return service_->status();
}

void Service::do_stop() {
  if (service_) service_->stop();
}

void Service::do_start() {
  if (service_) service_->start();
}

std::optional<std::string> Service::start_type() {
  if (!service_) return std::nullopt;
  return service_->infostartup();
}

void Service::check_can_restart() {
  if (!service_) return;
  std::optional<std::string> type;
  try {
    type = start_type();
  } catch (const std::exception& error) {
    throw RestartRefusedError("the start type of the service " + name_ + " cannot be read (" +
                              error.what() + "), so it is not restarted");
  }
  // A start type outside the five words (none) does not refuse; only the word disabled does.
  if (type == "disabled") {
    throw RestartRefusedError("the service " + name_ +
                              " is disabled (its start type), so it could not be started again: "
                              "it is not restarted and stays as it is; give it another start "
                              "type first (vynconfig service startup ROLE manual)");
  }
}

platform::ServiceStatus Service::last_status() const {
  return service_ ? service_->stat() : platform::ServiceStatus{};
}

void Service::do_restart(const WaitOptions& options) {
  restart_(options, Waiting::blocking).run_to_end();
}

Task Service::do_restart_async(WaitOptions options) {
  return restart_(std::move(options), Waiting::on_loop);
}

void Service::wait_for_status(std::string_view word, const WaitOptions& options) {
  wait_until_(std::string(word), options, Waiting::blocking).run_to_end();
}

Task Service::restart_(WaitOptions options, Waiting waiting) {
  if (!service_) co_return;
  check_can_restart();
  const auto first = get_status();
  if (options.on_status) options.on_status(first);
  // As in RestartSequence, stopped means this call stopped the service, and only then does a later
  // failure become LeftStoppedError.
  const bool stopped = first == status_word::running;
  if (stopped) {
    do_stop();
    // waited counts the seconds already slept. With the default 60-second limit, the 61st poll,
    // after 60 seconds of waiting, throws if STOPPED has not come.
    for (long long waited = 0; !reached_(status_word::stopped, waited, options); ++waited) {
      co_await one_second_(waiting);
    }
  }
  try {
    do_start();
  } catch (const std::exception& error) {
    if (stopped) throw LeftStoppedError(name_, error.what());
    throw;
  }
  for (long long waited = 0;; ++waited) {
    bool reached = false;
    try {
      // Only the wait for RUNNING passes after_start, so a service that drops back to STOPPED
      // fails at once instead of waiting out the limit.
      reached = reached_(status_word::running, waited, options, true);
    } catch (const std::exception& error) {
      if (stopped) throw LeftStoppedError(name_, error.what());
      throw;
    }
    if (reached) break;
    co_await one_second_(waiting);
  }
}

void Service::start_and_wait(const WaitOptions& options) {
  do_start();
  wait_until_(std::string(status_word::running), options, Waiting::blocking, true).run_to_end();
}

Task Service::wait_until_(std::string word, WaitOptions options, Waiting waiting,
                          bool after_start) {
  if (!service_) co_return;
  for (long long waited = 0; !reached_(word, waited, options, after_start); ++waited) {
    co_await one_second_(waiting);
  }
}

Service::OneSecond Service::one_second_(Waiting waiting) {
  // Blocking mode hands the awaiter a pointer to sleep_, so the Service must outlive the task; on
  // the loop the awaiter gets none.
  return OneSecond(waiting == Waiting::blocking ? &sleep_ : nullptr);
}

bool Service::reached_(std::string_view word, long long waited, const WaitOptions& options,
                       bool after_start) {
  const auto status = get_status();
  if (options.on_status) options.on_status(status);
  // The word is compared before the limit, so a poll that finds the state succeeds even once
  // waited has reached the limit. With a limit of 0, the first poll either finds the state or
  // throws.
  if (status == word) return true;
  if (after_start && status == status_word::stopped) {
    throw ServiceStoppedError(name_, last_status());
  }
  if (waited >= options.limit.count()) {
    throw ServiceTimeoutError(name_, std::string(word), options.limit.count());
  }
  return false;
}

}  // namespace vyn::control
