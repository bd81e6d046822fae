/*
 * Loads the settings file into an IniDocument and serves typed settings from it, all under one
 * recursive mutex. A read goes read_settings_bytes, then decode_settings, then document_.read, and
 * records in file_state_ whether the file was read, missing or unreadable. It keeps the file's raw
 * bytes so a writer can check with was_read_from that the file is unchanged and then hand back its
 * result through take_written. Getters look values up with find, fall back to each Setting's
 * default when the key is absent, and convert booleans and whole numbers; their errors quote a
 * value only when it is not secret. The mutex is recursive because locked getters call other
 * locked getters.
 */
#include "service/config.h"

#include <new>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/text_codec.h"
#include "service/conversion.h"
#include "service/errors.h"
#include "service/secrets.h"

namespace vyn::service {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Line of a byte offset, for naming an undecodable byte's place.
std::size_t line_of(std::string_view bytes, std::size_t offset) {
  // Counts line breaks before offset: a CRLF pair counts once (on its '\n') and a lone '\r' counts
  // too. For "a\r\nb\rc" and offset 5 (the 'c') the result is 3. An offset past the end stops at
  // the last byte.
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) {
      ++line;
    }
  }
  return line;
}

// What a conversion error may quote of a value: nothing of a secret.
std::optional<std::string> quotable(const IniDocument& document, std::string_view section,
                                    std::string_view key, const std::string& value) {
  // A secret value is withheld entirely, so the error names only its section and key.
  if (is_secret_value(document, section, key)) return std::nullopt;
  return value;
}

// A marker beside a development build's executables names the source tree; installs lack it.
std::optional<std::string> development_source_root() {
  const std::string exe_dir = platform::parent_path(platform::executable_path());
  // With no known executable folder there is nowhere to look for the marker.
  if (exe_dir.empty()) return std::nullopt;
  const auto marker = platform::read_file(platform::join_path(exe_dir, "vyn-source-root"));
  if (!marker) return std::nullopt;
  // Trailing line breaks are trimmed so a marker written with a final newline still names the
  // folder; a marker holding only line breaks counts as none.
  std::string root = *marker;
  while (!root.empty() && (root.back() == '\n' || root.back() == '\r')) root.pop_back();
  if (root.empty()) return std::nullopt;
  return root;
}

// The folder that holds the installed programs' folders and the CA bundle.
std::string installation_root() {
  // Two levels up from the executable: the parent of the folder the executable sits in.
  return platform::parent_path(platform::parent_path(platform::executable_path()));
}

}  // namespace

std::optional<std::string> read_settings_bytes(const std::string& path, platform::LastLink last) {
  return platform::read_file_if_present(path, max_settings_file_bytes, last);
}

std::string decode_settings(std::string bytes, const std::string& path) {
  try {
    // bytes is passed as an lvalue, not moved, so it is still whole in the handler for line_of to
    // count through.
    return platform::decode_system_text(bytes);
  } catch (const platform::TextCodecError& error) {
    // The codec names the byte, its offset in the file and the code page.
    throw IniFormatError(path, line_of(bytes, error.offset()), error.what());
  }
}

ConfigLocation ConfigLocation::system() {
  std::string folder = platform::expand_environment("%ALLUSERSPROFILE%");
  folder = platform::join_path(platform::join_path(folder, "Vynmark"), "Agent");
  std::string file = platform::join_path(folder, "config.ini");
  return {std::move(folder), std::move(file)};
}

ConfigLocation ConfigLocation::for_file(std::string settings_file) {
  std::string folder = platform::parent_path(settings_file);
  // A bare file name has no parent folder; the current folder stands in for it.
  if (folder.empty()) folder = ".";
  return {std::move(folder), std::move(settings_file)};
}

// The first read runs without reload's outer lock; the steps inside lock only to update shared
// state.
Config::Config(ConfigLocation location) : location_(std::move(location)) { read_settings_file(); }

void Config::reload() {
  // Held for the whole reread, file access and decoding included; the locks taken again inside are
  // on the same thread, which the recursive mutex allows.
  const Lock lock(lock_);
  read_settings_file();
}

void Config::read_settings_file() {
  try {
    read_settings_file_whole();
  } catch (const std::bad_alloc&) {
    // Within the bound on its size the file still did not fit in the memory left.
    throw SettingsError(location_.settings_file, "is too large to read (out of memory)");
  }
}

void Config::read_settings_file_whole() {
  // A missing or unreadable settings file leaves the defaults in force; only writers care.
  std::optional<std::string> bytes;
  try {
    bytes = read_settings_bytes(location_.settings_file);
  } catch (const platform::FileError& error) {
    // A FileError leaves document_ and file_bytes_ as they were; only the state and failure text
    // change, and was_read_from ignores the stale bytes while the state is unreadable.
    const Lock lock(lock_);
    file_state_ = FileState::unreadable;
    read_failure_ = error.what();
    return;
  }
  if (!bytes) {
    const Lock lock(lock_);
    // The document keeps what it had; was_read_from now matches only an absent file.
    file_state_ = FileState::missing;
    return;
  }
  // Kept so that a writer can tell whether the file changed since, byte for byte.
  std::string read_bytes = *bytes;
  // The copy above must be taken before this move empties *bytes. A decoding error throws here,
  // before the lock, leaving the previous document and state untouched.
  const std::string text = decode_settings(std::move(*bytes), location_.settings_file);
  // Only the update of shared state is locked: document, state and bytes change together, so a
  // locked reader does not see the new document with the old bytes.
  const Lock lock(lock_);
  document_.read(text, location_.settings_file);
  file_state_ = FileState::read;
  file_bytes_ = std::move(read_bytes);
}

bool Config::was_read_from(const std::optional<std::string>& bytes) const {
  const Lock lock(lock_);
  // An absent file matches only a read that also found none; otherwise the state must be read and
  // the bytes equal, so an unreadable state does not match.
  if (!bytes) return file_state_ == FileState::missing;
  return file_state_ == FileState::read && *bytes == file_bytes_;
}

void Config::take_written(IniDocument document, std::string bytes) {
  const Lock lock(lock_);
  // Replaces the document wholesale, unlike a read, and marks it read so the written bytes become
  // the baseline for the next was_read_from.
  document_ = std::move(document);
  file_bytes_ = std::move(bytes);
  file_state_ = FileState::read;
}

void Config::check_file_was_read() const {
  const Lock lock(lock_);
  // A last read that succeeded throws nothing; unreadable reports the platform's own message with
  // the file named.
  if (file_state_ == FileState::unreadable) {
    throw SettingsError(read_failure_, SettingsError::Naming{location_.settings_file});
  }
  if (file_state_ == FileState::missing) {
    throw SettingsError(location_.settings_file, "the file does not exist");
  }
}

std::string Config::get_log_path(std::string_view name) const {
  // For name "agent" this gives the data folder joined with "agent.log".
  return platform::join_path(location_.data_folder, std::string(name) + ".log");
}

std::string Config::get_program_dir(std::string_view app_name) const {
  // A development build returns the source tree itself, not a subfolder named after app_name; an
  // install gets installation_root joined with app_name.
  if (const auto root = development_source_root()) return *root;
  return platform::join_path(installation_root(), app_name);
}

std::string Config::get_ca_bundle_path() const {
  const std::string root = development_source_root().value_or(installation_root());
  return platform::join_path(root, "ca-bundle.crt");
}

bool Config::is_agent_section(std::string_view name) {
  // substr clamps to the name's length, so a name shorter than the prefix compares unequal instead
  // of throwing.
  return name.substr(0, settings::agent_section_prefix.size()) == settings::agent_section_prefix;
}

std::vector<std::string> Config::get_agent_sections() const {
  const Lock lock(lock_);
  std::vector<std::string> agents;
  // Names are moved out of the list sections() hands back; only those starting with the agent
  // prefix are kept, in that list's order.
  for (std::string& name : document_.sections()) {
    if (is_agent_section(name)) agents.push_back(std::move(name));
  }
  return agents;
}

std::optional<std::string> Config::find(std::string_view section, std::string_view key) const {
  const Lock lock(lock_);
  // The default section skips the has_section check; for any other, an absent section gives
  // nothing before the key is looked up.
  if (section != IniDocument::default_section && !document_.has_section(section)) {
    return std::nullopt;
  }
  // find_raw only tests presence; the returned value comes from get.
  if (!document_.find_raw(section, key)) return std::nullopt;
  return document_.get(section, key);
}

std::int64_t Config::read_whole_number(std::string_view section, std::string_view key) const {
  const Lock lock(lock_);
  const std::string value = document_.get(section, key);
  const auto number = parse_whole_number(value);
  // Malformed and too-large values get different errors: "9223372036854775808" is all digits but
  // does not fit, so OutOfRangeError; "12abc" is no number, so ConversionError.
  if (!number && is_out_of_range_whole_number(value)) {
    throw OutOfRangeError(std::string(section), std::string(key),
                          quotable(document_, section, key, value));
  }
  if (!number) {
    throw ConversionError(std::string(section), std::string(key),
                          quotable(document_, section, key, value), "a whole number");
  }
  return *number;
}

std::string Config::read(const settings::Setting<std::string_view>& setting) const {
  // No lock here: find takes it itself, and the fallback needs none.
  return find(setting.section, setting.key).value_or(std::string(setting.fallback));
}

bool Config::read(const settings::Setting<bool>& setting) const {
  // Held across find and quotable so the value and its secret check come from the same document.
  const Lock lock(lock_);
  const auto value = find(setting.section, setting.key);
  if (!value) return setting.fallback;
  const auto flag = parse_boolean(*value);
  if (!flag) {
    throw ConversionError(std::string(setting.section), std::string(setting.key),
                          quotable(document_, setting.section, setting.key, *value),
                          "a boolean (1/yes/true/on or 0/no/false/off)");
  }
  return *flag;
}

std::int64_t Config::read(const settings::Setting<std::int64_t>& setting) const {
  // Held so that a reload between the presence check and the conversion cannot remove the key; an
  // absent key gives the fallback with no conversion.
  const Lock lock(lock_);
  if (!find(setting.section, setting.key)) return setting.fallback;
  return read_whole_number(setting.section, setting.key);
}

std::int64_t Config::get_agent_id(std::string_view section) const {
  // Unlike the Setting reads there is no fallback: read_whole_number converts whatever get returns
  // and throws when it is not a whole number.
  return read_whole_number(section, settings::agent_id);
}

std::string Config::get_agent_password(std::string_view section) const {
  const Lock lock(lock_);
  return document_.get(section, settings::agent_password);
}

std::string Config::get_db_host(std::string_view section) const {
  const Lock lock(lock_);
  return document_.get(section, settings::db_host);
}

std::string Config::get_db_user(std::string_view section) const {
  const Lock lock(lock_);
  return document_.get(section, settings::db_user);
}

std::string Config::get_db_password(std::string_view section) const {
  const Lock lock(lock_);
  return document_.get(section, settings::db_password);
}

std::string Config::get_db_database(std::string_view section) const {
  const Lock lock(lock_);
  return document_.get(section, settings::db_database);
}

std::vector<std::pair<std::int64_t, std::string>> Config::get_vyn_connection_config() const {
  // The lock spans the loop so every section and its values come from one state of the document;
  // the getters called inside lock again on the same thread.
  const Lock lock(lock_);
  std::vector<std::pair<std::int64_t, std::string>> agents;
  for (const std::string& section : get_agent_sections()) {
    agents.emplace_back(get_agent_id(section), get_agent_password(section));
  }
  return agents;
}

DbConfigMap Config::get_db_configs() const {
  const Lock lock(lock_);
  DbConfigMap configs;
  for (const std::string& section : get_agent_sections()) {
    // Keyed by agent id: two sections with the same id share one entry, and the later one in
    // get_agent_sections' order overwrites every field of the earlier.
    DbConfig& entry = configs[get_agent_id(section)];
    // The name is the section name after the agent prefix.
    entry.name = section.substr(settings::agent_section_prefix.size());
    // find gives nothing for an absent key rather than an empty string, and DbConfig's optional
    // fields keep that difference.
    entry.host = find(section, settings::db_host);
    entry.user = find(section, settings::db_user);
    entry.password = find(section, settings::db_password);
    entry.database = find(section, settings::db_database);
  }
  return configs;
}

bool Config::get_debug() const { return read(settings::debug); }
bool Config::get_update_wait() const { return read(settings::update_wait); }
bool Config::get_verify_peer() const { return read(settings::verify_peer); }
std::int64_t Config::get_connection_retry_timeout() const { return read(settings::retry_timeout); }
std::int64_t Config::get_status_port() const { return read(settings::status_port); }
std::int64_t Config::get_vyn_server_port() const { return read(settings::server_port); }
std::string Config::get_update_url() const { return read(settings::update_url); }
std::string Config::get_version_url() const { return read(settings::version_url); }
std::string Config::get_vyn_server_host() const { return read(settings::server_host); }

std::int64_t Config::get_update_interval() const {
  const std::int64_t seconds = read(settings::update_interval);
  // A zero or negative interval, e.g. 0 or -5, is replaced by update_interval_when_not_positive; a
  // positive one passes as read.
  return seconds > 0 ? seconds : settings::update_interval_when_not_positive;
}

std::string Config::get_status_authkey() const {
  // The decoded key is encoded back into the system code page, reversing what decode_settings did
  // to the file's bytes.
  return platform::encode_system_text(read(settings::status_authkey));
}

}  // namespace vyn::service
