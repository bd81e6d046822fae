#include "platform/single_instance.h"

#include <windows.h>

#include "platform/wide_string_win32.h"

namespace vyn::platform {

struct SingleInstance::Impl {
  HANDLE mutex = nullptr;
  bool already_running = false;
};

SingleInstance::SingleInstance(std::string_view name) : impl_(std::make_unique<Impl>()) {
  // Not owned and never waited on: only the name's existence counts. Any failure other than
  // "exists already" lets the program go on as the first instance.
  impl_->mutex = ::CreateMutexW(nullptr, FALSE, detail::widen(name).c_str());
  impl_->already_running = ::GetLastError() == ERROR_ALREADY_EXISTS;
}

SingleInstance::~SingleInstance() { release(); }

bool SingleInstance::already_running() const { return impl_->already_running; }

void SingleInstance::release() {
  if (impl_->mutex != nullptr) ::CloseHandle(impl_->mutex);
  impl_->mutex = nullptr;
}

}  // namespace vyn::platform
