#pragma once

#include <string>
#include <string_view>

namespace vyn::platform {

// The separator of the platform's paths ('\\' on Windows, '/' elsewhere).
char path_separator();

// `folder` and `name` joined with the platform's separator.
std::string join_path(std::string_view folder, std::string_view name);

// Expands every %NAME% whose variable is set; an unset variable stays as written.
std::string expand_environment(std::string_view text);

// A path as Ansible's path arguments are expanded on this system: $NAME and ${NAME} (set
// variables only; letters, digits and '_'), on Windows also %NAME%, then a leading "~" as the
// user's home folder (HOME; on Windows USERPROFILE). What is not set stays as written.
std::string expand_user_path(std::string_view path);

// Sets (or, with no value, removes) a variable of this process's environment, where both
// expand_environment and the C library see it.
void set_environment(std::string_view name, std::string_view value);
void unset_environment(std::string_view name);

// The process's current folder (UTF-8), or empty when the system cannot tell.
std::string current_directory();

// Full path of the running executable (UTF-8), or empty when the system cannot tell.
std::string executable_path();

// The folder part of `path` (everything before the last separator), or empty.
std::string parent_path(std::string_view path);

}  // namespace vyn::platform
