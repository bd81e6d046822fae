/*
 * Owns one POSIX file descriptor, where a negative value means none. release hands the descriptor
 * back without closing it, and reset closes the old one first.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace vyn::platform::detail {

// Closes a file descriptor on every path out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

}  // namespace vyn::platform::detail
