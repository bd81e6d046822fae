#pragma once

#include <windows.h>

#include <string>

// Windows builds only.
namespace vyn::platform::detail {

// The owner, group and DACL of an existing file, as the security attributes of a new file
// beside it (a save's temporary file, a lock file): created with them, the new file is never
// more open than the file itself, whatever the folder would hand down. The DACL is protected,
// so that the folder's inheritable entries are not added to it.
class SecurityOfFile {
 public:
  // From the handle of an open file (opened with READ_CONTROL); throws FileError naming `path`
  // when the file's security cannot be read.
  SecurityOfFile(HANDLE file, const std::string& path);
  ~SecurityOfFile();
  SecurityOfFile(const SecurityOfFile&) = delete;
  SecurityOfFile& operator=(const SecurityOfFile&) = delete;

  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }
  // Leaves the owner to the system (the creator): only a holder of the restore privilege may
  // give a new file another owner than itself.
  void drop_owner();

 private:
  void take(PSID owner, PSID group, PACL dacl);

  PSECURITY_DESCRIPTOR source_ = nullptr;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

// CreateFileW with the security of `like` (none: the folder's), retried without the owner when
// the creator may not assign it. INVALID_HANDLE_VALUE with GetLastError() set on failure.
HANDLE create_file_like(const std::wstring& file, SecurityOfFile* like, DWORD access, DWORD share,
                        DWORD disposition);

}  // namespace vyn::platform::detail
