#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vyn::tools {

struct MaskedSettings {
  std::string text;                  // the file with every secret value replaced by ********
  std::vector<std::string> secrets;  // the values that were replaced, as stored
};

// Masks the secret values (service/secrets.h) of settings text (UTF-8) line by line, with the
// lines of each value as the settings reader groups them (service::value_lines): on the key line
// what follows the first "=" or ":", and every other line of the value, comment lines inside it
// too, each kept as a line so that line numbers still match. Everything else stays as it is; a
// file the reader refuses is followed as far as its lines read as key lines.
MaskedSettings mask_settings(std::string_view text);

}  // namespace vyn::tools
