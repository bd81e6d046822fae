/*
 * Holds the Windows security helpers. They build an SDDL descriptor that only SYSTEM, the
 * Administrators and the current user may use, read the current user's SID from the process token,
 * and decide whether an owner SID is trusted. They also turn a SID into readable text and check a
 * file's owner, throwing a FileError that names the owner when it is not trusted.
 */
#include "platform/file_security_win32.h"

#include <windows.h>

// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "platform/files.h"
#include "platform/wide_string_win32.h"

namespace vyn::platform::detail {
namespace {

// The service account that owns the system's own files.
constexpr const wchar_t* trusted_installer =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

}  // namespace

OwnerOnlySecurity::OwnerOnlySecurity(const std::string& path) {
  // In SDDL, "D:P" is a protected DACL that inherits nothing from the folder. Each "(A;;FA;;;X)"
  // grants full file access to X, where SY is LocalSystem and BA is the builtin Administrators.
  std::wstring sddl = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";
  const std::wstring user = current_user_sid();
  // When the user's SID cannot be read, only SYSTEM and the Administrators get access.
  if (!user.empty()) sddl += L"(A;;FA;;;" + user + L")";
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor_, nullptr)) {
    const DWORD code = ::GetLastError();
    throw FileError(path + ": cannot build the permissions of a new file: " + system_message(code),
                    static_cast<int>(code));
  }
  // The attributes point at descriptor_, which the destructor frees with LocalFree. The pointer
  // from attributes() is valid only while this object lives.
  attributes_ = {sizeof attributes_, descriptor_, FALSE};
}

OwnerOnlySecurity::~OwnerOnlySecurity() { ::LocalFree(descriptor_); }

std::wstring current_user_sid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  std::wstring text;
  if (size != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    // The SID points into buffer, so it is turned into text while buffer is still alive.
    text = sid_string(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
  }
  ::CloseHandle(token);
  return text;
}

std::wstring sid_string(PSID sid) {
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return {};
  std::wstring result(text);
  ::LocalFree(text);
  return result;
}

bool trusted_sid(PSID sid) {
  if (sid == nullptr || !::IsValidSid(sid)) return false;
  // Well-known SIDs are matched directly, with no conversion to a string.
  if (::IsWellKnownSid(sid, WinLocalSystemSid) ||
      ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) {
    return true;
  }
  const std::wstring text = sid_string(sid);
  // An unconvertible SID gives empty text and is refused, so an empty current_user_sid() never
  // matches. The process token is read again on each call.
  return !text.empty() && (text == trusted_installer || text == current_user_sid());
}

std::string sid_text(PSID sid) {
  const std::wstring text = sid_string(sid);
  wchar_t name[256];
  wchar_t domain[256];
  DWORD name_size = 256;
  DWORD domain_size = 256;
  SID_NAME_USE use{};
  // When the account cannot be looked up, the SID string is returned alone.
  if (!::LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use)) {
    return narrow(text);
  }
  // On success domain_size holds the domain's length. If it is zero, the name alone is used:
  // "BUILTIN\Users (S-1-5-32-545)" but just "Name (S-1-...)".
  std::wstring account = domain_size != 0 ? std::wstring(domain) + L"\\" + name : name;
  return narrow(account) + " (" + narrow(text) + ")";
}

void check_owner(HANDLE file, const std::string& path, const char* what) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD code = ::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                       nullptr, nullptr, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) {
    throw FileError(path + ": cannot read the owner of " + what + ": " + system_message(code),
                    static_cast<int>(code));
  }
  const bool trusted = trusted_sid(owner);
  // The owner SID points into descriptor, so its text is made before LocalFree releases it.
  const std::string who = trusted ? std::string() : sid_text(owner);
  ::LocalFree(descriptor);
  if (trusted) return;
  throw FileError(path + ": " + what + " belongs to " + who +
                      ", not to SYSTEM, the Administrators or the user running this program, "
                      "who could read what is written to it; nothing is changed",
                  ERROR_ACCESS_DENIED);
}

}  // namespace vyn::platform::detail
