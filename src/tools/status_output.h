#pragma once

#include <ostream>
#include <string>

#include "platform/system_info.h"
#include "remote/status_refresher.h"

namespace vyn::tools {

// The four rows of the status panel, one per line.
void print_status_rows(std::ostream& out, const remote::StatusTexts& texts);
// The same rows on one line, preceded by the local time.
std::string status_line(const platform::LocalTime& time, const remote::StatusTexts& texts);

// The record's figures as one line of JSON, as Python's json.dumps writes it; the settings
// file's path and a time, when given, come first as "path" and "time".
std::string figures_json(const remote::StatusFigures& figures,
                         const platform::LocalTime* time = nullptr,
                         const std::string* path = nullptr);
// A failed refresh as one line of JSON: {"path": ..., "time": ..., "error": reason}.
std::string failure_json(const std::string& path, const platform::LocalTime& time,
                         const std::string& reason);

}  // namespace vyn::tools
