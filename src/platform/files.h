#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vyn::platform {

// A file operation that failed; the message names the path and the system's reason.
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
  // errno on POSIX systems, the GetLastError() code on Windows.
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// No bound on the size of what is read.
inline constexpr std::uint64_t any_size = std::numeric_limits<std::uint64_t>::max();

// Whether a symbolic link (on Windows any reparse point) in the last place of a path is followed
// or refused.
enum class LastLink { follow, refuse };

// The whole content of a file, or nothing when it does not exist or cannot be read.
std::optional<std::string> read_file(const std::string& path, std::uint64_t max_bytes = any_size);

// The whole content of a file, or nothing when it does not exist. Only a regular file is read:
// a pipe, a device or a socket is refused at once, never waited on or read without end. A file
// that exists but cannot be read (no right to read it, a folder, not a regular file, larger than
// `max_bytes`, a link where `last` refuses one, a read error) throws FileError naming it.
std::optional<std::string> read_file_if_present(const std::string& path,
                                                std::uint64_t max_bytes = any_size,
                                                LastLink last = LastLink::follow);

// The last `max_bytes` bytes of a file (all of it when it is smaller), read while writers may
// keep it open; nothing when it does not exist. Like read_file_if_present, it reads only a
// regular file and throws FileError naming the file when it cannot read it.
struct FileTail {
  std::string bytes;
  std::uint64_t file_size = 0;
};
std::optional<FileTail> read_file_tail(const std::string& path, std::uint64_t max_bytes,
                                       LastLink last = LastLink::follow);

// Whether `path` leads to a pipe (a FIFO) or a socket: an ordinary open for writing would wait
// for a reader. Never on Windows, where a path in a folder cannot name one.
bool is_pipe(const std::string& path);

// Whether `path` itself is a symbolic link (on Windows any reparse point), whatever it leads to.
bool is_symbolic_link(const std::string& path);

// A size for a person to read: "16 MiB" when it is a whole number of them, else in bytes.
std::string size_text(std::uint64_t bytes);

namespace detail {
// The error of a file of `size` bytes that a read of at most `max_bytes` refuses.
FileError too_large(const std::string& path, std::uint64_t size, std::uint64_t max_bytes, int code);
}  // namespace detail

// Who may read a file that is written.
enum class FileAccess {
  as_created,  // a new file as the umask (or the folder's ACL) allows; an old file's rights stay
  owner_only,  // POSIX: its owner alone (0600, or an old file's mode without group and others);
               // on Windows the folder's ACL decides, as for any file
};

// Replaces the content of `path` so that no reader and no crash ever meets it cut short: the new
// content goes to a temporary file in the same folder, reaches the disk, and then takes the old
// file's place, keeping its permissions (mode and owner; on Windows its attributes and ACL). A
// read-only target (read-only attribute, or no write permission for anyone) and a target the
// caller may not write are refused, untouched, and so is anything but a regular file (a folder,
// a device, a pipe). A symbolic link stays and its target is replaced.
// Where the folder lets no file be created but the target itself may be written, the content is
// rewritten in place and flushed: the one case that a crash could cut short.
// After a replacement, the temporary files that earlier writers of `path` left behind when they
// were killed mid-way are removed; those of processes still running stay.
void replace_file_content(const std::string& path, std::string_view content,
                          FileAccess access = FileAccess::as_created);

// Creates `path` empty for its owner alone (POSIX: 0600) when it does not exist, so that a writer
// that opens it afterwards (a log) finds it so; an existing file is left as it is. On Windows the
// folder's ACL decides, as for any file, and nothing is done. Failures are ignored: the writer
// that opens the file afterwards meets them and says why.
void create_owner_only_file(const std::string& path);

// The name that replace_file_content gives its temporary file beside `path`: the writer's
// process id and a counter are part of it, so that a file left behind can be told apart.
std::string temporary_file_name(const std::string& path, unsigned long process_id,
                                unsigned counter);

}  // namespace vyn::platform
