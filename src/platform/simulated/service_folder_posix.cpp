/*
 * Reads and writes the simulated services' folder: `.service` definition files parsed line by line
 * into ServiceDefinition, per-service `.state` files holding a ServiceRecord, and the `.lock`
 * file. read_definitions lists, sorts and parses every definition and rejects bad or duplicate
 * ones; find_definition builds on it. Records round-trip through write_record and read_record as
 * `key=number` lines, and a default record is kept as no file at all. Failures become
 * ServiceManagerError with a Windows error code, mapped from errno where a system call failed.
 * None of these functions takes the folder lock itself; the callers hold a FolderLock around them.
 */
#include "platform/simulated/service_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <utility>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/service_manager_api.h"

namespace vyn::platform::detail {
namespace {

constexpr std::string_view definition_suffix = ".service";

// A line of 0 means the problem concerns the whole file, so only the path is named: "a.service:7"
// against "a.service". Every such error carries error_invalid_data.
[[noreturn]] void bad_file(const std::string& path, std::size_t line, const std::string& problem) {
  throw ServiceManagerError(path + (line > 0 ? ":" + std::to_string(line) : ""),
                            scm::error_invalid_data, problem);
}

// Strips spaces, tabs and carriage returns, so files with CRLF endings parse too: " a b \r" gives
// "a b", and an all-blank line gives an empty view.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A final newline adds no empty line: "a\nb\n" gives {"a","b"}, while "a\n\nb" gives {"a","","b"}.
// The views point into `text`, which must outlive them.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Only a whole line is a comment: in "name = x # y" the value is "x # y".
bool is_comment_or_blank(std::string_view line) {
  const auto text = trim(line);
  return text.empty() || text.front() == '#' || text.front() == ';';
}

// from_chars does not accept a "0x" prefix, so it is stripped here; "0x" alone is not stripped and
// fails at the 'x'. Signs, empty text, trailing characters and values beyond 64 bits all give
// nullopt.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
  return value;
}

// Blank-separated words; a double-quoted stretch keeps its blanks.
std::optional<std::vector<std::string>> split_command(std::string_view text) {
  // No escapes exist. `run "a b"c ""` gives "run", "a bc" and "" (an empty quoted pair still makes
  // a word); an unclosed quote gives nullopt.
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (in_word) words.push_back(std::exchange(word, {}));
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (quoted) return {};
  if (in_word) words.push_back(word);
  return words;
}

// Each known key with its upper bound; the key's position in the table has no effect.
struct Field {
  std::string_view key;
  std::uint64_t max;  // 0: a text field
};

constexpr Field fields[] = {
    {"name", 0},
    {"display_name", 0},
    {"command", 0},
    {"start_type", 4},
    {"service_type", 0xffffffff},
    {"controls_accepted", 0xffffffff},
    {"start_delay_ms", 86'400'000},
    {"stop_timeout_ms", 86'400'000},
};

// Text values are stored as given after trimming, and `command` is split into words. Numbers are
// range-checked against the table before the casts, so they cannot lose bits: "start_type = 7"
// fails with "must be a whole number from 0 to 4, not '7'".
void assign(ServiceDefinition& definition, std::string_view key, std::string_view value,
            std::size_t line) {
  const auto field = std::find_if(std::begin(fields), std::end(fields),
                                  [&](const Field& f) { return f.key == key; });
  if (field == std::end(fields))
    bad_file(definition.path, line, "unknown key '" + std::string(key) + "'");
  if (field->max == 0) {
    if (key == "name") definition.name = value;
    if (key == "display_name") definition.display_name = value;
    if (key == "command") {
      const auto words = split_command(value);
      if (!words) bad_file(definition.path, line, "unclosed quote in 'command'");
      definition.command = *words;
    }
    return;
  }
  const auto number = parse_number(value);
  if (!number || *number > field->max) {
    bad_file(definition.path, line,
             "'" + std::string(key) + "' must be a whole number from 0 to " +
                 std::to_string(field->max) + ", not '" + std::string(value) + "'");
  }
  if (key == "start_type") definition.start_type = static_cast<std::uint32_t>(*number);
  if (key == "service_type") definition.service_type = static_cast<std::uint32_t>(*number);
  if (key == "controls_accepted")
    definition.controls_accepted = static_cast<std::uint32_t>(*number);
  if (key == "start_delay_ms") definition.start_delay_ms = static_cast<std::int64_t>(*number);
  if (key == "stop_timeout_ms") definition.stop_timeout_ms = static_cast<std::int64_t>(*number);
}

ServiceDefinition parse_definition(const std::string& path, std::string id, std::string_view text) {
  ServiceDefinition definition;
  definition.path = path;
  definition.id = std::move(id);
  // The transparent comparator lets `find` take the string_view key without copying it; each key
  // maps to the 1-based line where it first appeared.
  std::map<std::string, std::size_t, std::less<>> seen;
  const auto lines = split_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (is_comment_or_blank(lines[i])) continue;
    const auto equals = lines[i].find('=');
    if (equals == std::string_view::npos) bad_file(path, i + 1, "expected 'key = value'");
    const auto key = trim(lines[i].substr(0, equals));
    // Keys are compared with exact case here; a key unknown to the table is caught later by
    // assign.
    if (const auto previous = seen.find(key); previous != seen.end()) {
      bad_file(path, i + 1,
               "'" + std::string(key) + "' given again (first on line " +
                   std::to_string(previous->second) + ")");
    }
    seen.emplace(std::string(key), i + 1);
    // An empty value is accepted here: "name =" leaves the name empty, which the check below then
    // rejects.
    assign(definition, key, trim(lines[i].substr(equals + 1)), i + 1);
  }
  if (definition.name.empty()) bad_file(path, 0, "no 'name'");
  if (definition.command.empty()) bad_file(path, 0, "no 'command'");
  // The display name falls back to the short name only after every line is read, so the two keys
  // may come in any order.
  if (definition.display_name.empty()) definition.display_name = definition.name;
  return definition;
}

std::string state_path(const std::string& folder, const std::string& id) {
  return join_path(folder, id + ".state");
}

// Turns a FileError into a ServiceManagerError, mapping its errno to a Windows code.
void write_text(const std::string& path, std::string_view text) {
  try {
    replace_file_content(path, text);
  } catch (const FileError& error) {
    throw ServiceManagerError(path, windows_code_of_errno(error.code()), error.what());
  }
}

}  // namespace

std::uint32_t windows_code_of_errno(int code) {
  switch (code) {
    case ENOENT:
      return scm::error_file_not_found;
    case ENOTDIR:
      return 3;  // ERROR_PATH_NOT_FOUND
    case EACCES:
    case EPERM:
      return scm::error_access_denied;
    case ENOEXEC:
      return 193;  // ERROR_BAD_EXE_FORMAT
    case ENOSPC:
      return 112;  // ERROR_DISK_FULL
    default:
      return 31;  // ERROR_GEN_FAILURE
  }
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Only 'A' to 'Z' are folded; every other byte, including those of UTF-8 letters, must match
  // exactly.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// The directory walk stops at its first error and throws for the folder as a whole; nothing is
// parsed by then.
std::vector<ServiceDefinition> read_definitions(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The length test skips a file named just ".service", which would leave an empty id.
    if (name.size() > definition_suffix.size() && name.ends_with(definition_suffix) &&
        it->is_regular_file()) {
      files.push_back(it->path());
    }
  }
  if (error) {
    throw ServiceManagerError(folder, windows_code_of_errno(error.value()),
                              "cannot read the services folder: " + error.message());
  }
  // All paths share one folder, so sorting them sorts by file name, in byte order: "B.service"
  // comes before "a.service".
  std::sort(files.begin(), files.end());

  std::vector<ServiceDefinition> definitions;
  for (const auto& file : files) {
    const std::string path = file.string();
    const auto text = read_file(path);
    if (!text) bad_file(path, 0, "cannot read the file");
    // The id is the file name without its last extension: "agent.service" gives "agent".
    auto definition = parse_definition(path, file.stem().string(), *text);
    // Each definition is checked against those read before it, so the later file in sort order is
    // the one reported.
    for (const auto& other : definitions) {
      if (equal_ignoring_ascii_case(other.name, definition.name)) {
        bad_file(path, 0, "service '" + definition.name + "' is defined in " + other.path + " too");
      }
    }
    definitions.push_back(std::move(definition));
  }
  return definitions;
}

// Reads and parses the whole folder on each call, so one bad file makes every lookup fail.
std::optional<ServiceDefinition> find_definition(const std::string& folder, std::string_view name) {
  for (auto& definition : read_definitions(folder)) {
    if (equal_ignoring_ascii_case(definition.name, name)) return std::move(definition);
  }
  return std::nullopt;
}

void rewrite_definition(const ServiceDefinition& definition, std::string_view key,
                        std::string_view value) {
  // Keys are matched with exact case, and every matching line is replaced; all other lines,
  // comments and carriage returns included, are copied unchanged. Each line gets a newline, so a
  // file that lacked a final one gains it.
  const auto text = read_file(definition.path);
  if (!text) bad_file(definition.path, 0, "cannot read the file");
  std::string out;
  bool replaced = false;
  for (const auto line : split_lines(*text)) {
    const auto equals = line.find('=');
    if (!is_comment_or_blank(line) && equals != std::string_view::npos &&
        trim(line.substr(0, equals)) == key) {
      out.append(key).append(" = ").append(value);
      replaced = true;
    } else {
      out.append(line);
    }
    out += '\n';
  }
  // A key not yet in the file, such as a first display_name, is added as a new last line.
  if (!replaced) out.append(key).append(" = ").append(value) += '\n';
  // The new text is not parsed here; the next read_definitions checks it.
  write_text(definition.path, out);
}

ServiceRecord read_record(const std::string& folder, const std::string& id) {
  const std::string path = state_path(folder, id);
  const auto text = read_file(path);
  ServiceRecord record;
  // With no state file the record is the default one: not started, with clean exit codes.
  if (!text) return record;
  const auto lines = split_lines(*text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // State lines allow no comments, and keys match with exact case; a line without '=' gets no
    // number and fails.
    if (trim(lines[i]).empty()) continue;
    const auto equals = lines[i].find('=');
    const auto key = lines[i].substr(0, equals);
    const auto number =
        equals == std::string_view::npos ? std::nullopt : parse_number(lines[i].substr(equals + 1));
    if (!number) bad_file(path, i + 1, "unreadable state line");
    // Signed fields take the value through this cast, and each flag is true for any value other
    // than 0.
    const auto value = static_cast<std::int64_t>(*number);
    if (key == "pid")
      record.pid = value;
    else if (key == "start_ticks")
      record.start_ticks = *number;
    else if (key == "started_ms")
      record.started_ms = value;
    else if (key == "stopping")
      record.stopping = value != 0;
    else if (key == "stop_requested_ms")
      record.stop_requested_ms = value;
    else if (key == "paused")
      record.paused = value != 0;
    else if (key == "killed")
      record.killed = value != 0;
    else if (key == "win32_exit_code")
      record.win32_exit_code = static_cast<std::uint32_t>(*number);
    else if (key == "service_exit_code")
      record.service_exit_code = static_cast<std::uint32_t>(*number);
    else
      bad_file(path, i + 1, "unknown state key '" + std::string(key) + "'");
  }
  return record;
}

void write_record(const std::string& folder, const std::string& id, const ServiceRecord& record) {
  const std::string path = state_path(folder, id);
  // A default record is stored as no file, which read_record reads back as that same default; a
  // file already gone counts as removed.
  if (record == ServiceRecord{}) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      throw ServiceManagerError(path, windows_code_of_errno(errno), std::strerror(errno));
    }
    return;
  }
  std::ostringstream text;
  // An ostream without boolalpha writes each flag as 0 or 1, which parse_number reads back.
  text << "pid=" << record.pid << "\nstart_ticks=" << record.start_ticks
       << "\nstarted_ms=" << record.started_ms << "\nstopping=" << record.stopping
       << "\nstop_requested_ms=" << record.stop_requested_ms << "\npaused=" << record.paused
       << "\nkilled=" << record.killed << "\nwin32_exit_code=" << record.win32_exit_code
       << "\nservice_exit_code=" << record.service_exit_code << "\n";
  write_text(path, text.str());
}

std::string log_path(const std::string& folder, const std::string& id) {
  return join_path(folder, id + ".log");
}

std::string exit_path(const std::string& folder, const std::string& id) {
  return join_path(folder, id + ".exit");
}

// O_CREAT lets the first user create `.lock`, and O_CLOEXEC keeps the descriptor out of programs
// this process executes. flock waits until no other open descriptor holds the lock, retrying after
// signals; on failure the descriptor is closed here, since the destructor will not run.
FolderLock::FolderLock(const std::string& folder) {
  const std::string path = join_path(folder, ".lock");
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) throw ServiceManagerError(path, windows_code_of_errno(errno), std::strerror(errno));
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int code = errno;
    ::close(fd_);
    throw ServiceManagerError(path, windows_code_of_errno(code), std::strerror(code));
  }
}

// Closing the descriptor releases the flock. The lock belongs to the open descriptor, so a second
// FolderLock on the same folder waits even within one process.
FolderLock::~FolderLock() { ::close(fd_); }

}  // namespace vyn::platform::detail
