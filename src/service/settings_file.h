#pragma once

#include <functional>

#include "platform/file_lock.h"

namespace vyn::service {

class Config;
class IniDocument;

// What an update of the settings file met.
struct SettingsFileUpdate {
  // The file had changed since `config` read it: the edit was made on what the file held then,
  // so the changes that another program (or person) had made meanwhile were kept.
  bool kept_changes_made_elsewhere = false;
};

// Reads, changes and rewrites config.ini as one step that no other writer can come between, in
// this or any other process: every writer of the file goes through here.
//
// Under the file's lock (platform::FileLock, waiting as `wait` says), the file is read. When it
// is still byte for byte what `config` last read, `edit` gets a copy of config's document; else
// it gets the file as it is now, read afresh. The edited document is written in the write
// format, after checking that it reads back as it stands, and replaces the file atomically;
// config's document then becomes what was written.
//
// Nothing changes when this throws: not the file, not config's document. It throws, naming the
// file, when the lock is held elsewhere past the wait, when the file cannot be read or no longer
// reads, when it was removed after config read it, when `edit` throws, when the document would
// not read back as it stands, and when the file cannot be written.
SettingsFileUpdate update_settings_file(Config& config,
                                        const std::function<void(IniDocument&)>& edit,
                                        const platform::LockWait& wait = {});

}  // namespace vyn::service
