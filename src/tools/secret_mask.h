#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vyn::tools {

// Keys whose values a support bundle never carries: those the commands print masked, and any
// key whose name holds "password", "secret" or "authkey" (in any letter case).
bool is_bundle_secret_key(std::string_view key);

struct MaskedSettings {
  std::string text;                  // the file with every secret value replaced by ********
  std::vector<std::string> secrets;  // the values that were replaced, as stored
};

// Masks the secret values of a settings file line by line, as the INI dialect reads them:
// the value after the first "=" or ":" of a secret key's line, and each continuation line of
// it (kept as a line, so line numbers still match). A key that a secret value refers to with
// %(name)s is secret too. Everything else, comments and blank lines included, stays as it is;
// lines the reader would refuse are kept and masked where they read as key lines.
MaskedSettings mask_settings(std::string_view text);

// `text` with every occurrence of each secret of at least four characters replaced by
// ********. Shorter values are left: they would match by chance all over a log.
std::string scrub_secrets(std::string text, const std::vector<std::string>& secrets);

}  // namespace vyn::tools
