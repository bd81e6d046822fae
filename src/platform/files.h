#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/read_only_file.h"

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

// Whether `path` itself is a symbolic link (on Windows any reparse point), whatever it leads to.
bool is_symbolic_link(const std::string& path);

// A size for a person to read: "16 MiB" when it is a whole number of them, else in bytes.
std::string size_text(std::uint64_t bytes);

// Who may write the folder or the settings file, or read the settings file, beyond root, SYSTEM,
// the Administrators and the user running the program: one warning for each, naming who, what
// right, and how to take it away. Nothing when all is closed (or cannot be looked at).
std::vector<std::string> open_to_others(const std::string& folder, const std::string& file);

namespace detail {
// The error of a file of `size` bytes that a read of at most `max_bytes` refuses.
FileError too_large(const std::string& path, std::uint64_t size, std::uint64_t max_bytes, int code);
}  // namespace detail

// Who may read a file that is written.
enum class FileAccess {
  as_created,  // a new file is its owner's alone; an old file's rights stay
  owner_only,  // an old file, too, loses every right of group and others (POSIX); on Windows
               // its DACL stays, as for any file
};

// A file that a writer read, so that it replaces that very file and no other.
struct FileToReplace {
  std::optional<std::string> content;    // nothing when there was no file
  std::optional<FileIdentity> identity;  // the file read; nothing when there was none
};

// How replace_file_content may treat what it finds at the path.
struct ReplaceRules {
  FileAccess access = FileAccess::as_created;
  // A link in the path's last place: followed when root, SYSTEM, the Administrators or the
  // user running the program made it (LastLink::follow), or always refused.
  LastLink last = LastLink::follow;
  // When set, only the file read (read_file_to_replace) is replaced, and when it held no file
  // only a missing one is created: whatever took the name's place meanwhile is refused.
  const FileToReplace* read = nullptr;
};

// Reads the file a writer is going to replace, through the handle it then checks: the name
// leads to it as replace_file_content would follow it, it is a regular file, and it belongs to
// root, SYSTEM, the Administrators or the user running the program. Anything else throws
// FileError naming the path (and its owner), as replace_file_content would refuse to write it.
FileToReplace read_file_to_replace(const std::string& path, std::uint64_t max_bytes = any_size);

// Replaces the content of `path` so that no reader and no crash ever meets it cut short: the new
// content goes to a temporary file created in the same folder (exclusively, its owner's alone
// from its first byte), reaches the disk, gets the owner and permissions of the file it replaces
// (mode and owner; on Windows its attributes and DACL), taken from that file's handle, and then
// takes its place by a rename relative to the folder's handle. The name is never opened for
// writing: whatever is put in its place meanwhile (a link, a hard link) is replaced, not written
// through. Refused, untouched: a read-only target (read-only attribute, or no write permission
// for anyone), one the caller may not write, anything but a regular file (a folder, a device, a
// pipe), a file (or a link in its place) that belongs to someone else than root, SYSTEM, the
// Administrators or the user running the program (its owner could read what is written), and a
// folder in which no file may be created: a save never rewrites the file in place.
// A trusted link stays and its target is replaced.
// After a replacement, the temporary files that earlier writers of `path` left behind when they
// were killed mid-way are removed; those of processes still running stay.
void replace_file_content(const std::string& path, std::string_view content,
                          const ReplaceRules& rules);
inline void replace_file_content(const std::string& path, std::string_view content,
                                 FileAccess access = FileAccess::as_created) {
  replace_file_content(path, content, ReplaceRules{access});
}

// Creates `path` empty and exclusively for its owner alone (POSIX 0600; Windows an explicit
// DACL of SYSTEM, the Administrators and the creating user), never following a link in its
// place. Gives back whether it was created; false when anything is already there (whatever it
// is) or it could not be made, and `error`, when given, then says why.
bool create_owner_only(const std::string& path, std::string* error = nullptr);

// The name that replace_file_content gives its temporary file beside `path`: the writer's
// process id and a counter are part of it, so that a file left behind can be told apart.
std::string temporary_file_name(const std::string& path, unsigned long process_id,
                                unsigned counter);

}  // namespace vyn::platform
