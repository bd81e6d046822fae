#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/descriptor_posix.h"

namespace vyn::platform::detail {

// Whether a file that `owner` owns may be written through or replaced: root's and the running
// user's files only. Anyone else could read what is written, or have chosen where it goes.
bool trusted_owner(uid_t owner);
// "nobody (uid 65534)", for messages.
std::string owner_text(uid_t owner);

// The folder and the name in it that a writer of a path works on, the folder opened once
// without following a link in its last place, so that every later step (open, create, rename,
// lock) is made relative to that handle and never resolves the path again. A link in the
// name's place is followed only when root or the running user made it: its target is read
// from the link that was checked, and the walk goes on there (a few links deep at most).
class WritePlace {
 public:
  // Throws FileError naming the path when a link in the way belongs to someone else, when
  // `follow_link` is false and the name is a link, or when the folder cannot be opened.
  WritePlace(const std::string& path, bool follow_link);

  int folder() const { return folder_.get(); }
  const std::string& name() const { return name_; }
  // The path as asked for, which messages name.
  const std::string& path() const { return path_; }
  // The path the writer ends at: the link's target when one was followed.
  const std::string& target() const { return target_; }
  const std::string& folder_path() const { return folder_path_; }

  // The name opened for reading without following a link or waiting (a FIFO), or -1 when
  // nothing is there; `info` then holds its fstat. A link that came meanwhile throws.
  int open_existing(struct stat& info) const;

 private:
  Descriptor folder_{-1};
  std::string folder_path_;
  std::string name_;
  std::string path_;
  std::string target_;
};

// Throws FileError naming `path` and its owner unless root or the running user owns the file.
void check_owner(const struct stat& info, const std::string& path, const char* what);

}  // namespace vyn::platform::detail
