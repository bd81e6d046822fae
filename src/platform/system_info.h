#pragma once

#include <string>

namespace vyn::platform {

// The machine's name as the network knows it, or empty when the system cannot tell.
std::string host_name();

// The system's name and version for a person to read, e.g. "Windows 10.0 (build 19045)" or
// "Linux 6.1.0-18-amd64 (x86_64)".
std::string os_description();

// The local wall-clock time, to the second.
struct LocalTime {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
};
LocalTime local_time_now();

// Whether something (file or folder) exists at `path`.
bool path_exists(const std::string& path);

}  // namespace vyn::platform
