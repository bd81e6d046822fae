#pragma once

#include <string>
#include <string_view>

namespace vyn::platform {

// Creates `copy` holding `content`, a copy of the file at `original` kept beside it (a backup):
// only a new file is made, never an existing one or a symbolic link replaced or followed, and it
// is no more open than the original: on POSIX its owner's alone (0600) from the first byte, on
// Windows created with the original's owner, group and protected DACL. The content reaches the
// disk before this returns. False, and nothing done, when something bears the name `copy`
// already; other failures throw FileError naming `copy` (the file then does not stay behind).
bool create_file_copy(const std::string& original, const std::string& copy,
                      std::string_view content);

}  // namespace vyn::platform
