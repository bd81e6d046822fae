#pragma once

#include <stdexcept>
#include <string>
#include <type_traits>

namespace vyn::platform {

// A shared library that cannot be opened, or lacks a function asked of it.
class SharedLibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A shared library opened at run time, for one that few runs use but every run would pay to link.
// It stays open for the rest of the process: pointers to its functions may be kept anywhere, and a
// library such as libcrypto registers exit handlers of its own.
class SharedLibrary {
 public:
  // `file` as the dynamic linker looks it up (a soname such as "libcrypto.so.3", or a path).
  explicit SharedLibrary(std::string file);

  // The function `name`, typed by the caller (best from the library's own declaration, as in
  // function<decltype(EVP_Digest)>("EVP_Digest"), so that the signature cannot drift).
  template <typename Function>
  Function* function(const char* name) const {
    static_assert(std::is_function_v<Function>);
    return reinterpret_cast<Function*>(address_of(name));
  }

 private:
  void* address_of(const char* name) const;

  std::string file_;
  void* handle_;
};

}  // namespace vyn::platform
