#pragma once

#include <windows.h>

#include <string>

// Windows builds only: who owns a file, and the rights of a file that is its creator's alone.
namespace vyn::platform::detail {

// The security of a new file that is its creator's alone: a protected DACL that gives SYSTEM,
// the Administrators and the creating user full control and no one else any right, whatever
// the folder hands down.
class OwnerOnlySecurity {
 public:
  // Throws FileError naming `path` when the descriptor cannot be built.
  explicit OwnerOnlySecurity(const std::string& path);
  ~OwnerOnlySecurity();
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

// The SID of the user running this process ("S-1-5-21-..."); empty when it cannot be read.
std::wstring current_user_sid();

// SYSTEM, the Administrators, TrustedInstaller or the user running this process: an owner
// whose file may be written through, and whose rights on the data folder are no warning.
bool trusted_sid(PSID sid);

// "BUILTIN\Users (S-1-5-32-545)", or the SID alone when it names no account.
std::string sid_text(PSID sid);
std::wstring sid_string(PSID sid);

// Throws FileError naming `path` and the owner unless the file that `file` (opened with
// READ_CONTROL) is belongs to a trusted owner; `what` says what the file is ("the file").
void check_owner(HANDLE file, const std::string& path, const char* what);

}  // namespace vyn::platform::detail
