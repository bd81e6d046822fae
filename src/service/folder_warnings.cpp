/*
 * Passes each warning platform::open_to_others reports for the data folder and settings file to
 * the program log.
 */
#include "service/folder_warnings.h"

#include <string>

#include "diagnostics/program_log.h"
#include "platform/files.h"
#include "service/config.h"

namespace vyn::service {

void log_folder_warnings(const ConfigLocation& location) {
  for (const std::string& warning :
       platform::open_to_others(location.data_folder, location.settings_file)) {
    diagnostics::log_warning(warning);
  }
}

}  // namespace vyn::service
