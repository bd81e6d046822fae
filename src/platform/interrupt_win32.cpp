#include "platform/interrupt.h"

#include <windows.h>

#include <mutex>
#include <stdexcept>

namespace vyn::platform {
namespace {

std::mutex callback_guard;
std::function<void()>* current_callback = nullptr;

// Runs on a thread the system starts for the event.
BOOL WINAPI on_console_event(DWORD event) {
  {
    const std::lock_guard lock(callback_guard);
    if (current_callback == nullptr) return FALSE;
    (*current_callback)();
  }
  // Closing the window, logging off or shutting down ends the process as soon as this returns:
  // wait instead, so that the program finishes first (the system ends it after a few seconds).
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    ::Sleep(10000);
  }
  return TRUE;
}

}  // namespace

struct InterruptHandler::Impl {
  std::function<void()> callback;
};

InterruptHandler::InterruptHandler(std::function<void()> on_interrupt)
    : impl_(std::make_unique<Impl>()) {
  impl_->callback = std::move(on_interrupt);
  {
    const std::lock_guard lock(callback_guard);
    if (current_callback != nullptr) {
      throw std::logic_error("an interrupt handler is installed already");
    }
    current_callback = &impl_->callback;
  }
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

InterruptHandler::~InterruptHandler() {
  ::SetConsoleCtrlHandler(on_console_event, FALSE);
  const std::lock_guard lock(callback_guard);
  current_callback = nullptr;
}

}  // namespace vyn::platform
