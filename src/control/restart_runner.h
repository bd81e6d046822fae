#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "control/restart_sequence.h"

namespace vyn::control {

class Service;

// Runs service restarts off the calling thread, one list at a time, so that a window stays
// responsive while a service stops and starts. The callbacks run on the worker thread.
class RestartRunner {
 public:
  struct Callbacks {
    std::function<void()> update_status;                     // between polls
    std::function<void(const std::string& service)> begins;  // a service's restart begins
    std::function<void(const std::string& service, const std::string& reason)> failed;
    std::function<void()> finished;  // the list has ended, successfully or not
  };

  explicit RestartRunner(Callbacks callbacks,
                         std::chrono::seconds limit = RestartSequence::default_limit);
  // Waits until a running list has ended: a restart that has begun always finishes, so that no
  // service is left stopped.
  ~RestartRunner();
  RestartRunner(const RestartRunner&) = delete;
  RestartRunner& operator=(const RestartRunner&) = delete;

  // Restarts the services in turn; a failure ends the list. False, and nothing done, while an
  // earlier list still runs.
  bool start(std::vector<Service*> services);
  bool busy() const { return busy_; }

 private:
  void run_(std::vector<Service*> services);

  Callbacks callbacks_;
  std::chrono::seconds limit_;
  std::atomic<bool> busy_{false};
  std::thread worker_;
};

}  // namespace vyn::control
