#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "service/ini_document.h"
#include "service/settings.h"

namespace vyn::service {

// Where the settings live: the data folder (which also holds the logs) and the settings file.
struct ConfigLocation {
  std::string data_folder;
  std::string settings_file;

  // %ALLUSERSPROFILE%\Vynmark\Agent and its config.ini (the reference stays when unset).
  static ConfigLocation system();
  // A settings file elsewhere; its folder stands in for the data folder.
  static ConfigLocation for_file(std::string settings_file);
};

// The database settings of one agent; a key absent from the section is nothing.
struct DbConfig {
  std::string name;
  std::optional<std::string> host;
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::optional<std::string> database;
  friend bool operator==(const DbConfig&, const DbConfig&) = default;
};
using DbConfigMap = std::map<std::int64_t, DbConfig>;

// config.ini holds a few kilobytes: a file far larger in its place (a log, a disk image) is
// refused unread instead of filling the memory.
inline constexpr std::uint64_t max_settings_file_bytes = std::uint64_t{16} << 20;

// The bytes of the settings file at `path`, or nothing when there is none. Only a regular file
// of at most max_settings_file_bytes is read; anything else throws platform::FileError naming
// the file.
std::optional<std::string> read_settings_bytes(
    const std::string& path, platform::LastLink last = platform::LastLink::follow);

// The text of the settings file's bytes (in the system code page); a byte that the code page
// cannot read throws IniFormatError naming `path` and its line.
std::string decode_settings(std::string bytes, const std::string& path);

// The single accessor of the settings. Every getter holds the document lock while it looks up
// and converts, so the status thread never meets the document half-changed by a save.
class Config {
 public:
  explicit Config(ConfigLocation location = ConfigLocation::system());

  // Reads the settings file again into the same document (a merge).
  void reload();
  // True when `bytes` (nothing: no file) are what the last read of the settings file met: the
  // file has not changed since. An unreadable file never compares equal.
  bool was_read_from(const std::optional<std::string>& bytes) const;
  // After a writer has written `bytes` to the settings file, which read as `document`: the
  // document becomes that, as a read of the file would make it.
  void take_written(IniDocument document, std::string bytes);
  // Throws SettingsError naming the file when the last read did not find it or could not read it.
  void check_file_was_read() const;
  // The live document; hold document_lock() while using it.
  IniDocument& get_config_parser() { return document_; }
  const IniDocument& get_config_parser() const { return document_; }
  std::recursive_mutex& document_lock() const { return lock_; }

  const std::string& get_config_path() const { return location_.data_folder; }
  const std::string& get_settings_file() const { return location_.settings_file; }
  std::string get_log_path(std::string_view name = "agent") const;
  std::string get_program_dir(std::string_view app_name = "agent") const;
  std::string get_ca_bundle_path() const;

  std::vector<std::string> get_agent_sections() const;
  std::int64_t get_agent_id(std::string_view section) const;
  std::string get_agent_password(std::string_view section) const;
  std::string get_db_host(std::string_view section) const;
  std::string get_db_user(std::string_view section) const;
  std::string get_db_password(std::string_view section) const;
  std::string get_db_database(std::string_view section) const;
  std::vector<std::pair<std::int64_t, std::string>> get_vyn_connection_config() const;
  DbConfigMap get_db_configs() const;

  bool get_debug() const;
  bool get_update_wait() const;
  bool get_verify_peer() const;
  std::int64_t get_connection_retry_timeout() const;
  std::int64_t get_update_interval() const;
  std::int64_t get_status_port() const;
  std::int64_t get_vyn_server_port() const;
  std::string get_update_url() const;
  std::string get_version_url() const;
  std::string get_vyn_server_host() const;
  // The status channel key as bytes in the code page of the settings file.
  std::string get_status_authkey() const;

  static bool is_agent_section(std::string_view name);

 private:
  std::string read(const settings::Setting<std::string_view>& setting) const;
  bool read(const settings::Setting<bool>& setting) const;
  std::int64_t read(const settings::Setting<std::int64_t>& setting) const;
  // The expanded value, or nothing when its section or key is absent.
  std::optional<std::string> find(std::string_view section, std::string_view key) const;
  std::int64_t read_whole_number(std::string_view section, std::string_view key) const;
  // Throws SettingsError naming the file when the memory runs out while it is read.
  void read_settings_file();
  void read_settings_file_whole();

  // What the last read of the settings file met.
  enum class FileState { missing, read, unreadable };

  ConfigLocation location_;
  FileState file_state_ = FileState::missing;
  std::string read_failure_;
  // What the last read met, when it read the file.
  std::string file_bytes_;
  IniDocument document_;
  mutable std::recursive_mutex lock_;
};

}  // namespace vyn::service
