/*
 * Opens a file for reading only on POSIX and classifies a path as missing, denied, a folder, not a
 * regular file or fine. When the open or its fstat fails, errno becomes a FileProblem together
 * with strerror's text. When the open succeeds, fstat of the descriptor decides the file's kind. A
 * ReadOnlyFile holds the descriptor as an integer handle and closes it when destroyed. state() and
 * read_at() work on that descriptor and throw FileError on failure. path_state answers the same
 * questions by path, without opening anything.
 */
#include "platform/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/descriptor_posix.h"
#include "platform/files.h"

namespace vyn::platform {
namespace {

// ENOENT and ENOTDIR both mean some part of the path is not there, so both count as missing. Every
// errno not listed here becomes other.
FileProblem problem_of(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      return FileProblem::missing;
    case EACCES:
    case EPERM:
      return FileProblem::access_denied;
    default:
      return FileProblem::other;
  }
}

// Identity is the pair of device and inode. Modification time is folded into one nanosecond count,
// so 2 s and 500 ns gives 2'000'000'500.
FileState state_of(const struct stat& info) {
  return {{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
          static_cast<std::uint64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// A folder is checked first. Anything else that is not a regular file, such as a FIFO, socket or
// device, is not_regular.
FileProblem kind_problem(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return FileProblem::folder;
  return S_ISREG(info.st_mode) ? FileProblem::none : FileProblem::not_regular;
}

}  // namespace

ReadOnlyFile::Opened ReadOnlyFile::open(const std::string& path) {
  // Non-blocking: opening a FIFO would otherwise wait for a writer.
  detail::Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    // errno is copied at once, before problem_of and strerror run.
    const int code = errno;
    return {nullptr, problem_of(code), std::strerror(code)};
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    const int code = errno;
    return {nullptr, FileProblem::other, std::strerror(code)};
  }
  // The kind comes from fstat on the open descriptor, so it describes the object actually opened
  // rather than whatever the path names later.
  if (const FileProblem problem = kind_problem(info); problem != FileProblem::none) {
    // Kind problems carry no message text.
    return {nullptr, problem, {}};
  }
  return {
      std::unique_ptr<ReadOnlyFile>(new ReadOnlyFile(fd.release(), path)), FileProblem::none, {}};
}

ReadOnlyFile::~ReadOnlyFile() { ::close(static_cast<int>(handle_)); }

// Unlike open, a failure here throws FileError with the path and errno instead of returning a
// problem.
FileState ReadOnlyFile::state() const {
  struct stat info {};
  if (::fstat(static_cast<int>(handle_), &info) != 0) {
    const int code = errno;
    throw FileError(path_ + ": cannot look at the file: " + std::strerror(code), code);
  }
  return state_of(info);
}

// Loops until the buffer is full or pread returns 0 at end of file, so a short read is retried
// from where it stopped. For example, a 100-byte buffer with 60 bytes left returns 60. pread
// leaves no shared file position.
std::size_t ReadOnlyFile::read_at(std::uint64_t offset, std::span<char> buffer) const {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got = ::pread(static_cast<int>(handle_), buffer.data() + done,
                                buffer.size() - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      // An interrupted call is simply repeated.
      if (errno == EINTR) continue;
      const int code = errno;
      throw FileError(path_ + ": cannot read: " + std::strerror(code), code);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

PathState path_state(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links; a failure leaves the state empty.
  if (::stat(path.c_str(), &info) != 0) return {problem_of(errno), {}};
  return {kind_problem(info), state_of(info)};
}

}  // namespace vyn::platform
