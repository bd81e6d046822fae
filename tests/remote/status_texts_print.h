#pragma once

#include <ostream>

#include "remote/status_refresher.h"

namespace vyn::remote {

// Readable failure messages for the four label texts.
inline void PrintTo(const StatusTexts& texts, std::ostream* out) {
  *out << "{\"" << texts.connected << "\", \"" << texts.runtime << "\", \"" << texts.reconnects
       << "\", \"" << texts.network << "\"}";
}

}  // namespace vyn::remote
