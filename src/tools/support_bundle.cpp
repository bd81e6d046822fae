/*
 * Collects support-bundle parts, scrubbed of known secrets when added, and reasons for parts that
 * could not be gathered, then packs them into a ZIP with a manifest.json. add_secrets extends the
 * secret list and rebuilds the scrubber. add and not_gathered store scrubbed text, and archive
 * writes the parts in their add order, followed by the manifest. log_tail_text trims a log tail to
 * whole lines and fills the note that add records.
 */
#include "tools/support_bundle.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "diagnostics/version.h"
#include "diagnostics/zip_writer.h"
#include "platform/crypto.h"

namespace vyn::tools {
namespace {

std::string local_time_text(const platform::LocalTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", time.year, time.month, time.day,
                time.hour, time.minute, time.second);
  return text;
}

}  // namespace

void SupportBundle::add_secrets(const std::vector<std::string>& values) {
  secrets_.insert(secrets_.end(), values.begin(), values.end());
  // The scrubber is rebuilt from every secret so far. Parts already added keep the scrubbing they
  // got, so secrets must be added before the parts that may hold them.
  scrubber_ = SecretScrubber(secrets_);
}

void SupportBundle::add(const std::string& name, std::string content, const std::string& note) {
  // The scrubbed content is what is stored, so the manifest's size and SHA-256 describe the bytes
  // in the archive.
  parts_.push_back({name, scrubber_.scrub(content), note});
}

void SupportBundle::not_gathered(const std::string& name, const std::string& reason) {
  missing_.push_back({name, scrubber_.scrub(reason)});
}

std::string SupportBundle::archive(const platform::LocalTime& created) const {
  diagnostics::ZipWriter zip(created);
  // An entry carries a "note" key only when its note is non-empty.
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const Part& part : parts_) {
    zip.add(part.name, part.content);
    nlohmann::ordered_json entry{
        {"name", part.name},
        {"size", part.content.size()},
        {"sha256", platform::crypto::hex(platform::crypto::sha256(part.content))}};
    if (!part.note.empty()) entry["note"] = part.note;
    entries.push_back(std::move(entry));
  }
  nlohmann::ordered_json missing = nlohmann::ordered_json::array();
  for (const Missing& part : missing_) {
    missing.push_back({{"name", part.name}, {"reason", part.reason}});
  }
  // Ordered JSON keeps the manifest keys in the order written here.
  const nlohmann::ordered_json manifest{
      {"created", local_time_text(created)},
      {"program", std::string("vynconfig ") + diagnostics::program_version()},
      {"secrets",
       "values of every key whose name holds password, secret or authkey, of the keys such "
       "a value refers to with %(name)s, and of the keys whose values refer to one, are "
       "replaced by ********"},
      {"entries", std::move(entries)},
      {"not_gathered", std::move(missing)}};
  // Text that is not valid UTF-8 (a reason in the system code page) is replaced, not refused.
  zip.add("manifest.json",
          manifest.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
  // The finished archive is returned as a byte string.
  return zip.finish();
}

std::string log_tail_text(const platform::FileTail& tail, std::string& note) {
  // When the tail holds the whole file, it is returned as is and `note` is left unchanged.
  if (tail.bytes.size() >= tail.file_size) return tail.bytes;
  const std::size_t line_end = tail.bytes.find('\n');
  // The first line is dropped because it may start before the tail. With no newline the whole tail
  // is kept. Tail "ab\ncd\n" of a 100-byte file gives "cd\n" and a note naming 6 of 100 bytes.
  std::string text = line_end == std::string::npos ? tail.bytes : tail.bytes.substr(line_end + 1);
  note = "the log's end: the lines that start within its last " +
         std::to_string(tail.bytes.size()) + " of " + std::to_string(tail.file_size) + " bytes";
  return text;
}

}  // namespace vyn::tools
