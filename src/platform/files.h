#pragma once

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

// The whole content of a file, or nothing when it does not exist or cannot be opened.
std::optional<std::string> read_file(const std::string& path);

// The whole content of a file, or nothing when it does not exist; a file that exists but cannot
// be read (no right to read it, a folder, a read error) throws FileError.
std::optional<std::string> read_file_if_present(const std::string& path);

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
// caller may not write are refused, untouched. A symbolic link stays and its target is replaced.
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
