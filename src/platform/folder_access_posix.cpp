/*
 * Collects warnings about who other than the owners let through by detail::trusted_owner may
 * change a folder, or read or change the settings file in it, each ending with the chown or chmod
 * command that takes the right away. open_to_others checks the folder first and then the file. For
 * each path, look_at checks the owner, then the group bits, then the bits for other users.
 * right_of turns those bits into the wording and the chmod letters.
 */
#include <grp.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/write_place_posix.h"

namespace vyn::platform {
namespace {

std::string group_text(gid_t group) {
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  const std::string id = "gid " + std::to_string(group);
  // When getgrgid_r fails or finds no entry, the numeric id alone names the group.
  if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return id;
  }
  return std::string(found->gr_name) + " (" + id + ")";
}

// What a group or everyone may do that others should not, and the chmod letters that end it.
struct Right {
  std::string text;
  std::string letters;
};
// For a folder only the write bit counts, since it lets others create, replace and remove files;
// group rw on a folder gives "w". An empty Right means nothing to warn of.
Right right_of(bool reads, bool writes, bool is_settings) {
  if (!is_settings)
    return writes ? Right{"create, replace and remove the files in it", "w"} : Right{};
  if (reads && writes) return {"read it (secrets included) and change it", "rw"};
  if (writes) return {"change it", "w"};
  if (reads) return {"read it (secrets included)", "r"};
  return {};
}

// The rights of owner, group and others on `path` that reach beyond root and the running user.
void look_at(const std::string& path, bool is_settings, std::vector<std::string>& warnings) {
  struct stat info {};
  // A path that cannot be stat'ed, such as a missing one, draws no warning at all.
  if (::stat(path.c_str(), &info) != 0) return;
  if (!detail::trusted_owner(info.st_uid)) {
    warnings.push_back(path + ": belongs to " + detail::owner_text(info.st_uid) + ", who may " +
                       right_of(true, true, is_settings).text + "; to take that away: chown " +
                       "root " + path);
  }
  const auto warn = [&](const std::string& who, char letter, mode_t read, mode_t write) {
    const Right right =
        right_of((info.st_mode & read) != 0, (info.st_mode & write) != 0, is_settings);
    if (right.text.empty()) return;
    warnings.push_back(path + ": " + who + " may " + right.text + "; to take that away: chmod " +
                       letter + "-" + right.letters + " " + path);
  };
  // A file whose group id is 0 gets no warning about its group bits.
  if (info.st_gid != 0) warn("the group " + group_text(info.st_gid), 'g', S_IRGRP, S_IWGRP);
  warn("every user", 'o', S_IROTH, S_IWOTH);
}

}  // namespace

std::vector<std::string> open_to_others(const std::string& folder, const std::string& file) {
  std::vector<std::string> warnings;
  look_at(folder, false, warnings);
  look_at(file, true, warnings);
  return warnings;
}

}  // namespace vyn::platform
