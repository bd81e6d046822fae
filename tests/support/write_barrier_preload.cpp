// Loaded into a program with LD_PRELOAD by the tests of concurrent writers. The first time the
// program creates a file whose path begins with $VYN_BARRIER_PREFIX (the settings file's lock
// file, or its temporary file where there is no lock: the moment a writer sets out to write), it
// stops at a barrier that the test holds: it writes one byte to the descriptor
// $VYN_BARRIER_ARRIVED and waits for one byte on the descriptor $VYN_BARRIER_GO. So the test
// lets several writers read the file before any of them writes, every time.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<bool> passed{false};

void barrier(const char* path, int flags) {
  if ((flags & O_CREAT) == 0 || path == nullptr) return;
  const char* prefix = std::getenv("VYN_BARRIER_PREFIX");
  const char* arrived = std::getenv("VYN_BARRIER_ARRIVED");
  const char* go = std::getenv("VYN_BARRIER_GO");
  if (prefix == nullptr || arrived == nullptr || go == nullptr) return;
  if (std::strncmp(path, prefix, std::strlen(prefix)) != 0 || passed.exchange(true)) return;
  char byte = 1;
  if (::write(std::atoi(arrived), &byte, 1) != 1) return;
  while (::read(std::atoi(go), &byte, 1) < 0 && errno == EINTR) {
  }
}

// The path of `name` opened relative to the folder descriptor `folder`.
std::string path_at(int folder, const char* name) {
  if (name == nullptr || name[0] == '/' || folder == AT_FDCWD) return name == nullptr ? "" : name;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
  char target[4096];
  const ssize_t got = ::readlink(link, target, sizeof target - 1);
  if (got <= 0) return name;
  return std::string(target, static_cast<std::size_t>(got)) + "/" + name;
}

// The mode argument that open() and openat() take only when they may create the file.
int creation_mode(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(arguments, int) : 0;
}

}  // namespace

// The programs under test open files with open() and openat().
extern "C" int openat(int folder, const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int mode = creation_mode(flags, arguments);
  va_end(arguments);
  if ((flags & O_CREAT) != 0) barrier(path_at(folder, name).c_str(), flags);
  static const auto real =
      reinterpret_cast<int (*)(int, const char*, int, ...)>(::dlsym(RTLD_NEXT, "openat"));
  return real(folder, name, flags, mode);
}

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int mode = creation_mode(flags, arguments);
  va_end(arguments);
  barrier(path, flags);
  static const auto real =
      reinterpret_cast<int (*)(const char*, int, ...)>(::dlsym(RTLD_NEXT, "open"));
  return real(path, flags, mode);
}
