#pragma once

#include <optional>
#include <string>
#include <string_view>

// The temporary files of replace_file_content, shared by both implementations.
namespace vyn::platform::detail {

// The process id in `file_name` when it names a temporary file of replace_file_content beside a
// file named `target_name` ("config.ini.tmp<pid>-<counter>"), else nothing.
std::optional<unsigned long> temporary_file_writer(std::string_view file_name,
                                                   std::string_view target_name);

// False only when the system says that no process of that id runs; a process that may not be
// asked counts as running.
bool process_is_running(unsigned long process_id);

}  // namespace vyn::platform::detail
