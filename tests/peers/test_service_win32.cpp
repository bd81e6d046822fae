// A tiny Windows service for the service-control tests. It reports START_PENDING for a moment
// before RUNNING, goes through PAUSE_PENDING to PAUSED and back, and through STOP_PENDING to
// STOPPED; it accepts stop, pause/continue and shutdown. Started with "--fail N" on its command
// line it ends right after START_PENDING instead, with the service-specific exit code N.
//
//   vyn_test_service.exe [--fail N] [--run PROGRAM ARGUMENTS...]
//
// With --run (in the service's program path) it also runs PROGRAM for as long as it runs, for an
// end-to-end test whose services must do real work. Under Wine PROGRAM may be a native program
// (Z:\usr\bin\python3), of which Wine gives no process handle and to which it hands no pipe. So
// the child's lifetime hangs on a loopback connection instead: the service listens on a free port,
// appends "--lifeline PORT" to the child's command line and stays STARTING until the child has
// connected; to stop, it closes its side and stays STOPPING until the child's side closes too. A
// child that ends when the connection ends thus also ends when the service dies.
#include <winsock2.h>
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

SERVICE_STATUS_HANDLE status_handle = nullptr;
HANDLE stop_requested = nullptr;
DWORD fail_code = 0;
std::wstring child_command;  // empty: no child

void report(DWORD state, DWORD wait_hint = 0) {
  static DWORD check_point = 0;
  const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted =
      pending ? 0 : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN;
  status.dwWin32ExitCode =
      state == SERVICE_STOPPED && fail_code != 0 ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR;
  status.dwServiceSpecificExitCode = state == SERVICE_STOPPED ? fail_code : 0;
  status.dwCheckPoint = wait_hint != 0 ? ++check_point : 0;
  status.dwWaitHint = wait_hint;
  ::SetServiceStatus(status_handle, &status);
}

DWORD WINAPI handle_control(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      report(SERVICE_STOP_PENDING, 2000);
      ::SetEvent(stop_requested);
      return NO_ERROR;
    case SERVICE_CONTROL_PAUSE:
      report(SERVICE_PAUSE_PENDING, 1000);
      report(SERVICE_PAUSED);
      return NO_ERROR;
    case SERVICE_CONTROL_CONTINUE:
      report(SERVICE_CONTINUE_PENDING, 1000);
      report(SERVICE_RUNNING);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

// The connection to the child of --run; INVALID_SOCKET without a child.
SOCKET start_child() {
  if (child_command.empty()) return INVALID_SOCKET;
  WSADATA wsa;
  if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return INVALID_SOCKET;
  const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  int length = sizeof(address);
  auto* any = reinterpret_cast<sockaddr*>(&address);
  if (::bind(listener, any, length) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, any, &length) != 0) {
    ::closesocket(listener);
    return INVALID_SOCKET;
  }
  std::wstring command =
      child_command + L" --lifeline " + std::to_wstring(::ntohs(address.sin_port));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  SOCKET connection = INVALID_SOCKET;
  if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process)) {
    if (process.hProcess != nullptr) ::CloseHandle(process.hProcess);  // none for a native one
    if (process.hThread != nullptr) ::CloseHandle(process.hThread);
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener, &ready);
    timeval limit{30, 0};
    if (::select(0, &ready, nullptr, nullptr, &limit) == 1) {
      connection = ::accept(listener, nullptr, nullptr);
    }
  }
  ::closesocket(listener);
  return connection;
}

// Closes the service's side and waits (boundedly) until the child has closed its side.
void stop_child(SOCKET connection) {
  if (connection == INVALID_SOCKET) return;
  ::shutdown(connection, SD_SEND);
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(connection, &ready);
  timeval limit{10, 0};
  char buffer[256];
  while (::select(0, &ready, nullptr, nullptr, &limit) == 1 &&
         ::recv(connection, buffer, sizeof(buffer), 0) > 0) {
  }
  ::closesocket(connection);
}

void WINAPI service_main(DWORD, wchar_t** argv) {
  status_handle = ::RegisterServiceCtrlHandlerExW(argv[0], handle_control, nullptr);
  if (status_handle == nullptr) return;
  stop_requested = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  report(SERVICE_START_PENDING, 3000);
  const SOCKET child = start_child();
  ::Sleep(300);
  if (fail_code != 0) {
    stop_child(child);
    report(SERVICE_STOPPED);
    return;
  }
  report(SERVICE_RUNNING);
  ::WaitForSingleObject(stop_requested, INFINITE);
  stop_child(child);
  ::Sleep(200);
  report(SERVICE_STOPPED);
}

// One argument quoted for a Windows command line (the rules CommandLineToArgvW reads back).
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring result = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    // Backslashes double only before a quote (the written one or the closing one).
    if (c == L'"') result.append(backslashes + 1, L'\\');
    backslashes = c == L'\\' ? backslashes + 1 : 0;
    result += c;
  }
  result.append(backslashes, L'\\');
  return result + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"--fail") == 0 && i + 1 < argc) {
      fail_code = std::wcstoul(argv[++i], nullptr, 10);
      continue;
    }
    if (std::wstring(argv[i]) != L"--run") continue;
    for (int j = i + 1; j < argc; ++j) {
      if (!child_command.empty()) child_command += L' ';
      child_command += quoted(argv[j]);
    }
    break;
  }
  wchar_t no_name[] = L"";  // an own-process service's name here is not looked at
  SERVICE_TABLE_ENTRYW table[] = {{no_name, service_main}, {nullptr, nullptr}};
  return ::StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
