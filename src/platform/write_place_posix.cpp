/*
 * Opens the folder that will hold a file to be written and walks through symbolic links in the
 * file's own place, following only those owned by root or the effective user, so that later steps
 * work relative to one folder descriptor. The constructor repeats split, folder open and a
 * no-follow look at the name until it finds a non-link or nothing, moving the target to each
 * link's text. Owner checks and messages share trusted_owner and owner_text, and open_existing
 * reopens the same name from the same folder descriptor without following a link.
 */
#include "platform/write_place_posix.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"

namespace vyn::platform::detail {
namespace {

// Links followed one after another before the walk gives up, as the kernel would with ELOOP.
constexpr int most_links = 8;

// Every message has the form "path: what: system text" and keeps the errno as the error's code.
[[noreturn]] void fail(const std::string& what, const std::string& path, int code) {
  throw FileError(path + ": " + what + ": " + std::strerror(code), code);
}

// "/a/b" gives "/a" and "b", "/b" gives "/" and "b", "b" gives "." and "b", and "a/" gives an
// empty name, which the constructor rejects as a folder.
void split(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t cut = path.find_last_of('/');
  name = cut == std::string::npos ? path : path.substr(cut + 1);
  folder = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
}

// The folder opened without following a link in its last place, unless a trusted one.
int open_folder(const std::string& folder) {
  constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  int fd = ::open(folder.c_str(), flags | O_NOFOLLOW);
  // O_NOFOLLOW makes opening a link fail, with ELOOP or, together with O_DIRECTORY, ENOTDIR; lstat
  // tells that case apart from a real failure.
  if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
    struct stat link {};
    if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      if (!trusted_owner(link.st_uid)) {
        throw FileError(folder + ": the folder is a symbolic link that belongs to " +
                            owner_text(link.st_uid) +
                            ", not to root or the user running this program; it is not "
                            "followed, and nothing is changed",
                        ELOOP);
      }
      fd = ::open(folder.c_str(), flags);
    } else {
      // Not a link: the failure is reported as a non-folder rather than as a loop.
      errno = ENOTDIR;
    }
  }
  if (fd < 0) fail("cannot open the folder", folder, errno);
  return fd;
}

}  // namespace

bool trusted_owner(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

std::string owner_text(uid_t owner) {
  // Room for the strings getpwuid_r fills; a failed or empty lookup falls back to the bare "uid
  // N".
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  const std::string id = "uid " + std::to_string(owner);
  if (::getpwuid_r(owner, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return id;
  }
  return std::string(found->pw_name) + " (" + id + ")";
}

void check_owner(const struct stat& info, const std::string& path, const char* what) {
  if (trusted_owner(info.st_uid)) return;
  throw FileError(path + ": " + what + " belongs to " + owner_text(info.st_uid) +
                      ", not to root or the user running this program, who could read what "
                      "is written to it; nothing is changed",
                  EPERM);
}

WritePlace::WritePlace(const std::string& path, bool follow_link) {
  path_ = path;
  target_ = path;
  for (int links = 0;; ++links) {
    split(target_, folder_path_, name_);
    folder_.reset(open_folder(folder_path_));
    if (name_.empty() || name_ == "." || name_ == "..") fail("is a folder", path_, EISDIR);
    // The link itself, opened so that the target read next is the one whose owner was checked.
    Descriptor link(::openat(folder_.get(), name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (link.get() < 0) {
      // Nothing at the name: the writer will create it in this folder.
      if (errno == ENOENT) return;
      fail("cannot open for reading", path_, errno);
    }
    struct stat info {};
    if (::fstat(link.get(), &info) != 0) fail("cannot open for reading", path_, errno);
    if (!S_ISLNK(info.st_mode)) return;
    if (!follow_link) {
      throw FileError(path_ +
                          ": is a symbolic link, which is never written through here; "
                          "nothing is changed",
                      ELOOP);
    }
    check_owner(info, path_, "the symbolic link");
    // links counts the links already followed, so the ninth link in a row fails.
    if (links == most_links) fail("cannot follow", path, ELOOP);
    // One byte more than the link's reported size, so a result that fills the buffer is taken as
    // truncated; a reported size of 0 gets a 4095-byte guess.
    std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4095) + 1);
    // An empty name makes readlinkat read the link that the O_PATH descriptor itself refers to.
    const ssize_t got = ::readlinkat(link.get(), "", target.data(), target.size());
    if (got < 0 || static_cast<std::size_t>(got) >= target.size()) {
      fail("cannot read the symbolic link", path_, got < 0 ? errno : ENAMETOOLONG);
    }
    const std::string text(target.data(), static_cast<std::size_t>(got));
    // A relative target is resolved from the folder the link lives in, as the kernel would resolve
    // it.
    target_ = !text.empty() && text.front() == '/' ? text : join_path(folder_path_, text);
  }
}

int WritePlace::open_existing(struct stat& info) const {
  Descriptor fd(::openat(folder_.get(), name_.c_str(),
                         O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    const int code = errno;
    if (code == ENOENT) return -1;
    if (code == ELOOP) {
      throw FileError(path_ +
                          ": became a symbolic link while it was being written; nothing is "
                          "changed",
                      code);
    }
    fail("cannot open for reading", path_, code);
  }
  if (::fstat(fd.get(), &info) != 0) fail("cannot read", path_, errno);
  // Ownership of the descriptor passes to the caller, who must close it.
  return fd.release();
}

}  // namespace vyn::platform::detail
