#pragma once

#include <string>

#include "service/ini_document.h"

namespace vyn::service {

// The document in the write format, in the system code page. Text that the code page cannot hold,
// or that the agent's reader would not read back, throws RefusedChangeError naming `path` and the
// section and key (or the name) that holds it; a value's characters are never quoted, since the
// value may be a secret.
std::string encode_settings(const IniDocument& document, const std::string& path);

}  // namespace vyn::service
