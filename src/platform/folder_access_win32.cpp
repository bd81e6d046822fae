#include <windows.h>

// After windows.h, which it needs.
#include <aclapi.h>

#include <string>
#include <vector>

#include "platform/file_security_win32.h"
#include "platform/files.h"
#include "platform/wide_string_win32.h"

namespace vyn::platform {
namespace {

constexpr ACCESS_MASK write_rights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD |
                                     DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
constexpr ACCESS_MASK read_rights = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;

// The rights that the DACL of `path` allows to anyone but SYSTEM, the Administrators,
// TrustedInstaller and the running user. An entry that only hands rights down (inherit-only)
// grants nothing on the object itself.
void look_at(const std::string& path, bool is_settings, std::vector<std::string>& warnings) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(detail::widen(path).c_str(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor) != ERROR_SUCCESS) {
    return;
  }
  if (dacl == nullptr) {
    warnings.push_back(path +
                       ": has no access list at all, so every user may do anything with "
                       "it; to close it: icacls \"" +
                       path + "\" /inheritance:r /grant:r *S-1-5-18:(F) *S-1-5-32-544:(F)");
  }
  for (DWORD index = 0; dacl != nullptr && index < dacl->AceCount; ++index) {
    void* entry = nullptr;
    if (!::GetAce(dacl, index, &entry)) continue;
    const auto* header = static_cast<ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) {
      continue;
    }
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    PSID sid = &allowed->SidStart;
    if (detail::trusted_sid(sid)) continue;
    const bool writes = (allowed->Mask & write_rights) != 0;
    const bool reads = is_settings && (allowed->Mask & read_rights) != 0;
    if (!writes && !reads) continue;
    const std::string right = !is_settings      ? "create, replace and remove the files in it"
                              : reads && writes ? "read it (secrets included) and change it"
                              : writes          ? "change it"
                                                : "read it (secrets included)";
    warnings.push_back(path + ": " + detail::sid_text(sid) + " may " + right +
                       "; to take that away: icacls \"" + path + "\" /inheritance:d /remove:g *" +
                       detail::narrow(detail::sid_string(sid)));
  }
  ::LocalFree(descriptor);
}

}  // namespace

std::vector<std::string> open_to_others(const std::string& folder, const std::string& file) {
  std::vector<std::string> warnings;
  try {
    look_at(folder, false, warnings);
    look_at(file, true, warnings);
  } catch (const std::exception&) {
    // A path that is not UTF-8 is met, and named, by whatever reads it.
  }
  return warnings;
}

}  // namespace vyn::platform
