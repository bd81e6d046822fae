// Reads arbitrary text as a settings file. A read either fails with a format error or gives a
// document whose every value expands or fails cleanly, and which reads back unchanged from what
// the writer makes of it. The record of each value's lines follows any text, and names one
// range per key of a document that reads.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/utf8.h"
#include "service/errors.h"
#include "service/ini_document.h"
#include "service/ini_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vyn::service::IniDocument;
  const std::string text =
      vyn::platform::utf8::repair(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::size_t ranges = vyn::service::value_lines(text).size();
  IniDocument document;
  try {
    document.read(text, "fuzz.ini");
  } catch (const vyn::service::IniFormatError&) {
    return 0;
  }
  std::vector<std::string> sections = document.sections();
  sections.emplace_back(IniDocument::default_section);
  std::size_t keys = 0;
  for (const std::string& section : sections) {
    keys += document.own_keys(section)->size();
    for (const auto& [key, raw] : *document.own_keys(section)) {
      try {
        (void)document.get(section, key);
      } catch (const vyn::service::SettingsError&) {
      }
    }
  }
  if (keys != ranges) std::abort();
  IniDocument again;
  again.read(document.write(), "written.ini");
  if (!(again == document)) std::abort();
  return 0;
}
