#include "platform/single_instance.h"

#include <windows.h>

#include "platform/wide_string_win32.h"

namespace vyn::platform {
namespace {

// Whether CreateMutex found the name taken, from whether it gave a handle and the error code
// right after it.
bool mutex_taken(bool created, DWORD last_error) {
  if (created) return last_error == ERROR_ALREADY_EXISTS;
  // An elevated instance's mutex is out of an unelevated process's reach: it exists all the
  // same. Any other failure lets the program go on as the first instance.
  return last_error == ERROR_ACCESS_DENIED;
}

}  // namespace

struct SingleInstance::Impl {
  HANDLE mutex = nullptr;
  bool already_running = false;
};

SingleInstance::SingleInstance(std::string_view name) : impl_(std::make_unique<Impl>()) {
  const std::wstring wide_name = detail::widen(name);
  // Not owned and never waited on: only the name's existence counts.
  impl_->mutex = ::CreateMutexW(nullptr, FALSE, wide_name.c_str());
  const DWORD code = ::GetLastError();
  impl_->already_running = mutex_taken(impl_->mutex != nullptr, code);
}

SingleInstance::~SingleInstance() { release(); }

bool SingleInstance::already_running() const { return impl_->already_running; }

void SingleInstance::release() {
  if (impl_->mutex != nullptr) ::CloseHandle(impl_->mutex);
  impl_->mutex = nullptr;
}

}  // namespace vyn::platform
