/*
 * Loads a shared library with dlopen when constructed and resolves functions in it by name with
 * dlsym, throwing SharedLibraryError with the library's file name when either step fails.
 */
#include "platform/shared_library_posix.h"

#include <dlfcn.h>

#include <utility>

namespace vyn::platform {
namespace {

std::string reason_for_failure() {
  const char* reason = ::dlerror();
  // dlerror can return null when no error is pending, so a fixed text stands in for it.
  return reason ? reason : "no reason given";
}

}  // namespace

SharedLibrary::SharedLibrary(std::string file)
    : file_(std::move(file)), handle_(::dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (!handle_) throw SharedLibraryError("cannot load " + file_ + ": " + reason_for_failure());
}

void* SharedLibrary::address_of(const char* name) const {
  void* address = ::dlsym(handle_, name);
  if (!address) throw SharedLibraryError(file_ + " has no function " + name);
  return address;
}

}  // namespace vyn::platform
