#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace vyn::platform {

// Why a file cannot be read as a log.
enum class FileProblem {
  none,
  missing,        // no such file (or folder on the way)
  access_denied,  // no right to read it
  folder,
  not_regular,  // a pipe, a device, a socket
  other,        // any other failure; the reason says which
};

// Which file a path led to: a rotated log has another identity under the same name.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What a look at a file tells without reading it.
struct FileState {
  FileIdentity identity;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // last write, in nanoseconds of the system's own epoch
  friend bool operator==(const FileState&, const FileState&) = default;
};

// A regular file opened for reading at any offset, without mapping it: a file cut short under a
// mapping faults its reader. The writer keeps every right meanwhile (on Windows the handle
// shares reading, writing and deletion), so a program may append to, rename or delete a log
// that is shown. Reads are safe from several threads at once.
class ReadOnlyFile {
 public:
  struct Opened {
    std::unique_ptr<ReadOnlyFile> file;  // empty when `problem` is not `none`
    FileProblem problem = FileProblem::none;
    std::string reason;  // the system's words for the problem
  };
  // Opens without waiting (a pipe or a device is refused, never waited on).
  static Opened open(const std::string& path);

  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  const std::string& path() const { return path_; }
  // The file's state now (its size grows while a writer appends).
  FileState state() const;
  // Reads up to buffer.size() bytes at `offset`; fewer only at the end of the file. A read
  // error throws FileError.
  std::size_t read_at(std::uint64_t offset, std::span<char> buffer) const;

 private:
  ReadOnlyFile(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}

  std::intptr_t handle_;  // a descriptor, or a Windows handle
  std::string path_;
};

// The state of the file at `path` now, opened for a moment and closed again; nothing when there
// is none (or it cannot be looked at).
struct PathState {
  FileProblem problem = FileProblem::none;
  FileState state;
};
PathState path_state(const std::string& path);

}  // namespace vyn::platform
