#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_lock.h"
#include "service/ini_document.h"

namespace vyn::service {

class Config;

// What an update of the settings file met.
struct SettingsFileUpdate {
  // The file had changed since `config` read it: the edit was made on what the file held then,
  // so the changes that another program (or person) had made meanwhile were kept.
  bool kept_changes_made_elsewhere = false;
  // False when the edit found nothing to change (it threw NothingToChange): the file was left
  // byte for byte as it was, and so was config's document.
  bool written = true;
};

// Thrown by an edit that finds the file already as asked: update_settings_file then writes
// nothing, so that asking twice for the same settings leaves the file untouched the second time.
class NothingToChange : public std::exception {
 public:
  const char* what() const noexcept override { return "nothing to change"; }
};

// What a writer writes for a document: its bytes in the write format, and the document they read
// back as.
struct SettingsFileContent {
  std::string bytes;
  IniDocument read_back;
};

// The content update_settings_file writes for `document`, after checking that it reads back as
// it stands; throws as update_settings_file does when it would not (naming `path`). Writes
// nothing: a caller that only asks what a change would do meets the same refusals.
SettingsFileContent settings_file_content(const IniDocument& document, const std::string& path);

// A value as the write format reads it back: line breaks (CR LF, CR) as LF, without the blanks
// before its first line and the blanks and empty lines after its last. What the document holds
// after a write, and so what a later edit compares with.
std::string stored_form(std::string_view value);

// Reads, changes and rewrites config.ini as one step that no other writer can come between, in
// this or any other process: every writer of the file goes through here.
//
// Under the file's lock (platform::FileLock, waiting as `wait` says), the file is read. When it
// is still byte for byte what `config` last read, `edit` gets a copy of config's document; else
// it gets the file as it is now, read afresh. The edited document is written in the write
// format, after checking that it reads back as it stands, and replaces the file atomically;
// config's document then becomes what was written.
//
// The file is read through the handle that is checked for a writer (platform::
// read_file_to_replace), and only that very file is replaced: one that took its place meanwhile
// is refused, and so is a file or link of another user than root, SYSTEM, the Administrators and
// the running user.
//
// Nothing changes when this throws: not the file, not config's document. It throws, naming the
// file, when the lock is held elsewhere past the wait, when the file cannot be read or no longer
// reads, when it may not be written (see above), when it was removed after config read it, when
// `edit` throws (NothingToChange aside), when the document would not read back as it stands, and
// when the file cannot be written.
SettingsFileUpdate update_settings_file(Config& config,
                                        const std::function<void(IniDocument&)>& edit,
                                        const platform::LockWait& wait = {});

}  // namespace vyn::service
