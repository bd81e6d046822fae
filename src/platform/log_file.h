#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vyn::platform {

// An append-only log file in a folder that other users may be able to write. The folder is
// opened once without following a link, and every name is used relative to it: the file is
// opened without following a link, and kept only when it is a regular file with one link that
// belongs to this program's user (on Windows also the Administrators group or SYSTEM, which own
// what an elevated program creates). A file it creates is created exclusively, its owner's
// alone (0600; on Windows an explicit ACL of SYSTEM, Administrators and the creating user).
// Writes go through the handle checked: the name is never opened again behind its back.
class LogFile {
 public:
  // Opens `name` in `folder` for appending, creating it when it does not exist. Throws
  // FileError naming the file and why it is refused.
  LogFile(const std::string& folder, const std::string& name);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Appends all of `bytes`; throws FileError when the system refuses (a full disk).
  void write(std::string_view bytes);
  // The bytes the file holds.
  std::uint64_t size() const;
  const std::string& path() const;

  // Moves the log aside, each of `older` one place on ("a.log" to the first of `older`, that to
  // the second, ..., the last one dropped), and opens the name again as the constructor does: a
  // new file created exclusively (or what another writer's rotation created meanwhile, checked
  // alike). Only names are moved, never followed; a name that does not exist is skipped.
  // Throws FileError when the name cannot be opened so: the handle is closed then.
  void rotate(const std::vector<std::string>& older);

  class Handle;  // the folder's and the file's, per system

 private:
  std::unique_ptr<Handle> handle_;
  std::string path_;
  std::string name_;
};

}  // namespace vyn::platform
