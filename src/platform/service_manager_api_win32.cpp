/*
 * Implements ServiceManagerApi over the Windows service control manager and registry W functions.
 * Each method widens its UTF-8 arguments, makes one system call and, on failure, takes the error
 * code at once and throws ServiceManagerError with the system's text. Opened SC_HANDLEs and HKEYs
 * are wrapped in types whose destructors close them. Methods get their own type back through
 * detail::own, which throws logic_error for another implementation's handle. Enumeration leaves
 * paging to enumerate_all_services and supplies a callback that makes one EnumServicesStatusW call
 * per page.
 */
#include "platform/service_manager_api_win32.h"

#include <windows.h>

#include <utility>

namespace vyn::platform {
namespace {

using detail::own;

// These pairs make a mismatch between the scm numbers and windows.h fail to compile.
static_assert(scm::stopped == SERVICE_STOPPED && scm::paused == SERVICE_PAUSED);
static_assert(scm::control_stop == SERVICE_CONTROL_STOP &&
              scm::control_continue == SERVICE_CONTROL_CONTINUE);
static_assert(scm::no_change == SERVICE_NO_CHANGE && scm::disabled == SERVICE_DISABLED);
static_assert(scm::win32_share_process == SERVICE_WIN32_SHARE_PROCESS &&
              scm::accept_shutdown == SERVICE_ACCEPT_SHUTDOWN);

// The first call measures and the second fills. MB_ERR_INVALID_CHARS makes bad UTF-8 return 0,
// which throws invalid_argument. Empty text returns early because a zero-length input would also
// return 0 and be taken as failure.
std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) throw std::invalid_argument("not UTF-8: " + text);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        out.data(), size);
  return out;
}

// A length of -1 makes the size include the terminating null, which resize then drops: L"ab" gives
// size 3 and then "ab". A null pointer or empty text gives an empty string.
std::string narrow(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size) - 1);
  return out;
}

// The system's message for an error code, without its trailing line break.
std::string system_text(DWORD code) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function allocates the text and stores its address
  // through &buffer, hence the cast. The text is released with LocalFree.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // Without a system message, the fixed table supplies the text.
  if (length == 0 || buffer == nullptr) return service_error_text(code);
  std::string text = narrow(buffer);
  ::LocalFree(buffer);
  // System messages end in a line break, sometimes with spaces, and these are stripped.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

// Every caller takes the code from GetLastError first: building the message allocates, which
// may change it.
[[noreturn]] void fail(const std::string& operation, DWORD code) {
  // [[noreturn]] lets callers continue after a failed check without a return.
  throw ServiceManagerError(operation, code, system_text(code));
}

// Copies field by field in the order SERVICE_STATUS declares them.
ServiceStatus from_windows(const SERVICE_STATUS& status) {
  return {status.dwServiceType,
          status.dwCurrentState,
          status.dwControlsAccepted,
          status.dwWin32ExitCode,
          status.dwServiceSpecificExitCode,
          status.dwCheckPoint,
          status.dwWaitHint};
}

// Copying is deleted, so each SC_HANDLE is closed exactly once.
class Win32Scm : public ScmHandle {
 public:
  explicit Win32Scm(SC_HANDLE opened) : handle(opened) {}
  ~Win32Scm() override { ::CloseServiceHandle(handle); }
  Win32Scm(const Win32Scm&) = delete;
  Win32Scm& operator=(const Win32Scm&) = delete;
  const SC_HANDLE handle;
};

class Win32Service : public ServiceHandle {
 public:
  // The name is kept only for error messages.
  Win32Service(SC_HANDLE opened, std::string service_name)
      : handle(opened), name(std::move(service_name)) {}
  ~Win32Service() override { ::CloseServiceHandle(handle); }
  Win32Service(const Win32Service&) = delete;
  Win32Service& operator=(const Win32Service&) = delete;
  const SC_HANDLE handle;
  const std::string name;
};

class Win32Key : public RegistryKey {
 public:
  Win32Key(HKEY opened, std::string key_path) : key(opened), path(std::move(key_path)) {}
  ~Win32Key() override {
    if (key != nullptr) ::RegCloseKey(key);
  }
  Win32Key(const Win32Key&) = delete;
  Win32Key& operator=(const Win32Key&) = delete;
  // Not const, so reg_close_key can take the key out and leave null for the destructor.
  HKEY key;
  const std::string path;
};

// An optional text as the W functions take it: none is a null pointer.
class OptionalWide {
 public:
  // present_ is stored apart from the text because an empty string that is present must give a
  // pointer to an empty text, not null.
  explicit OptionalWide(const std::optional<std::string>& text)
      : present_(text.has_value()), text_(text ? wide(*text) : std::wstring()) {}
  const wchar_t* get() const { return present_ ? text_.c_str() : nullptr; }

 private:
  bool present_;
  std::wstring text_;
};

class Win32ServiceManager : public ServiceManagerApi {
 public:
  // An empty writer is replaced by standard output.
  explicit Win32ServiceManager(LineWriter write_line)
      : write_line_(write_line ? std::move(write_line) : detail::write_standard_output) {}

  std::unique_ptr<ScmHandle> open_sc_manager(const std::optional<std::string>& machine,
                                             const std::optional<std::string>& database) override {
    // An absent name becomes a null pointer: the local machine or the active database.
    const OptionalWide machine_name(machine), database_name(database);
    SC_HANDLE handle =
        ::OpenSCManagerW(machine_name.get(), database_name.get(), SC_MANAGER_ALL_ACCESS);
    if (handle == nullptr) {
      const DWORD code = ::GetLastError();
      fail("OpenSCManager", code);
    }
    return std::make_unique<Win32Scm>(handle);
  }

  std::vector<ServiceEntry> enum_services_status(ScmHandle& manager) override {
    return detail::enumerate_win32_services(manager, {});
  }

  std::unique_ptr<ServiceHandle> open_service(ScmHandle& manager,
                                              const std::string& service_name) override {
    // own throws before any system call when the handle came from another manager.
    const SC_HANDLE scm_handle = own<Win32Scm>(manager).handle;
    // A name that is not UTF-8 throws invalid_argument rather than ServiceManagerError.
    const std::wstring name = wide(service_name);
    SC_HANDLE handle = ::OpenServiceW(scm_handle, name.c_str(), SERVICE_ALL_ACCESS);
    if (handle == nullptr) {
      const DWORD code = ::GetLastError();
      fail("OpenService " + service_name, code);
    }
    return std::make_unique<Win32Service>(handle, service_name);
  }

  void start_service(ServiceHandle& handle) override {
    const auto& service = own<Win32Service>(handle);
    if (!::StartServiceW(service.handle, 0, nullptr)) {
      const DWORD code = ::GetLastError();
      fail("StartService " + service.name, code);
    }
  }

  ServiceStatus control_service(ServiceHandle& handle, std::uint32_t control) override {
    const auto& service = own<Win32Service>(handle);
    SERVICE_STATUS status{};
    // The control code goes through unchanged; the status returned is the one ControlService
    // filled in.
    if (!::ControlService(service.handle, control, &status)) {
      const DWORD code = ::GetLastError();
      fail("ControlService " + service.name + " (control " + std::to_string(control) + ")", code);
    }
    return from_windows(status);
  }

  ServiceStatus query_service_status(ServiceHandle& handle) override {
    const auto& service = own<Win32Service>(handle);
    SERVICE_STATUS status{};
    if (!::QueryServiceStatus(service.handle, &status)) {
      const DWORD code = ::GetLastError();
      fail("QueryServiceStatus " + service.name, code);
    }
    return from_windows(status);
  }

  void change_service_config(ServiceHandle& handle, const ServiceConfigChange& change) override {
    const auto& service = own<Win32Service>(handle);
    // Dependencies travel as a list of texts, each ended by a null, the list by one more.
    std::optional<std::string> dependencies;
    // For example, {"a", "b"} becomes "a\0b\0\0". The embedded nulls survive widening because wide
    // converts by size, not up to the first null.
    if (change.dependencies) {
      dependencies.emplace();
      for (const auto& name : *change.dependencies) dependencies->append(name).push_back('\0');
      dependencies->push_back('\0');
    }
    const OptionalWide path(change.binary_path_name), group(change.load_order_group),
        depends(dependencies), account(change.service_start_name), password(change.password),
        display(change.display_name);
    DWORD tag = 0;
    if (!::ChangeServiceConfigW(service.handle, change.service_type, change.start_type,
                                change.error_control, path.get(), group.get(),
                                change.want_tag_id ? &tag : nullptr, depends.get(), account.get(),
                                password.get(), display.get())) {
      const DWORD code = ::GetLastError();
      fail("ChangeServiceConfig " + service.name, code);
    }
  }

  // Registry functions return their error code instead of setting GetLastError, so the result
  // itself goes to fail.
  std::unique_ptr<RegistryKey> reg_open_key(const std::string& path) override {
    HKEY key = nullptr;
    const std::wstring wide_path = wide(path);
    const LSTATUS result =
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide_path.c_str(), 0, KEY_READ, &key);
    if (result != ERROR_SUCCESS) {
      fail("RegOpenKeyEx HKEY_LOCAL_MACHINE\\" + path, static_cast<DWORD>(result));
    }
    return std::make_unique<Win32Key>(key, path);
  }

  std::uint32_t reg_query_dword(RegistryKey& handle, const std::string& value_name) override {
    const auto& key = own<Win32Key>(handle);
    const std::string operation = "RegQueryValueEx " + key.path + "\\" + value_name;
    const std::wstring name = wide(value_name);
    DWORD type = 0, value = 0, size = sizeof value;
    const LSTATUS result = ::RegQueryValueExW(key.key, name.c_str(), nullptr, &type,
                                              reinterpret_cast<BYTE*>(&value), &size);
    // ERROR_MORE_DATA means the value is larger than four bytes. A success with another type or
    // size is refused in the same way, with ERROR_INVALID_DATA.
    if (result == ERROR_MORE_DATA ||
        (result == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof value))) {
      throw ServiceManagerError(operation, ERROR_INVALID_DATA, "the value is not a REG_DWORD");
    }
    // Any other failure, such as a missing value, carries the system's own code and text.
    if (result != ERROR_SUCCESS) fail(operation, static_cast<DWORD>(result));
    return value;
  }

  void reg_close_key(std::unique_ptr<RegistryKey> handle) override {
    auto& key = own<Win32Key>(*handle);
    // std::exchange leaves the key null, so the Win32Key destructor, which runs when the argument
    // goes out of scope, does not close it a second time even after a failed RegCloseKey.
    const LSTATUS result = ::RegCloseKey(std::exchange(key.key, nullptr));
    if (result != ERROR_SUCCESS) fail("RegCloseKey " + key.path, static_cast<DWORD>(result));
  }

  void sleep_half_second() override { ::Sleep(500); }

  void write_line(const std::string& line) override { write_line_(line); }

 private:
  LineWriter write_line_;
};

}  // namespace

// The callback captures the raw SC_HANDLE, so the manager handle must outlive the enumeration.
std::vector<ServiceEntry> detail::enumerate_win32_services(ScmHandle& manager,
                                                           const EnumLimits& limits) {
  const SC_HANDLE handle = own<Win32Scm>(manager).handle;
  return enumerate_all_services(
      [handle](std::uint32_t bytes, std::uint32_t resume) {
        // Whole entries, so the array is aligned as the call expects.
        std::vector<ENUM_SERVICE_STATUSW> buffer(bytes / sizeof(ENUM_SERVICE_STATUSW) + 1);
        // The resume handle goes in as where to start. The call leaves in it where the next call
        // should start.
        DWORD needed = 0, count = 0, handle_in_out = resume;
        const BOOL done =
            ::EnumServicesStatusW(handle, SERVICE_WIN32, SERVICE_STATE_ALL, buffer.data(), bytes,
                                  &needed, &count, &handle_in_out);
        // GetLastError is read only after a failed call. ERROR_MORE_DATA is an expected answer
        // meaning a partial page, and any other code throws.
        const DWORD code = done ? ERROR_SUCCESS : ::GetLastError();
        if (!done && code != ERROR_MORE_DATA) fail("EnumServicesStatus", code);
        detail::EnumPage page;
        page.more_data = !done;
        page.bytes_needed = needed;
        page.resume = handle_in_out;
        page.entries.reserve(count);
        // The count is also bounded by the buffer's length. narrow copies the strings, because
        // they point into the buffer, which is freed when the callback returns.
        for (DWORD i = 0; i < count && i < buffer.size(); ++i) {
          page.entries.push_back({narrow(buffer[i].lpServiceName), narrow(buffer[i].lpDisplayName),
                                  from_windows(buffer[i].ServiceStatus)});
        }
        return page;
      },
      limits);
}

// On this platform the factory always builds the Win32 manager and hands the writer on.
std::unique_ptr<ServiceManagerApi> make_service_manager_api(LineWriter write_line) {
  return std::make_unique<Win32ServiceManager>(std::move(write_line));
}

}  // namespace vyn::platform
