// A tiny Windows service for the service-control tests. It reports START_PENDING for a moment
// before RUNNING, goes through PAUSE_PENDING to PAUSED and back, and through STOP_PENDING to
// STOPPED; it accepts stop, pause/continue and shutdown. Started with "--fail N" on its command
// line it ends right after START_PENDING instead, with the service-specific exit code N.
#include <windows.h>

#include <cwchar>

namespace {

SERVICE_STATUS_HANDLE status_handle = nullptr;
HANDLE stop_requested = nullptr;
DWORD fail_code = 0;

void report(DWORD state, DWORD wait_hint = 0) {
  static DWORD check_point = 0;
  const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted =
      pending ? 0 : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN;
  status.dwWin32ExitCode = state == SERVICE_STOPPED && fail_code != 0
                               ? ERROR_SERVICE_SPECIFIC_ERROR
                               : NO_ERROR;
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

void WINAPI service_main(DWORD, wchar_t** argv) {
  status_handle = ::RegisterServiceCtrlHandlerExW(argv[0], handle_control, nullptr);
  if (status_handle == nullptr) return;
  stop_requested = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  report(SERVICE_START_PENDING, 3000);
  ::Sleep(300);
  if (fail_code != 0) {
    report(SERVICE_STOPPED);
    return;
  }
  report(SERVICE_RUNNING);
  ::WaitForSingleObject(stop_requested, INFINITE);
  ::Sleep(200);
  report(SERVICE_STOPPED);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::wcscmp(argv[i], L"--fail") == 0) fail_code = std::wcstoul(argv[i + 1], nullptr, 10);
  }
  wchar_t no_name[] = L"";  // an own-process service's name here is not looked at
  SERVICE_TABLE_ENTRYW table[] = {{no_name, service_main}, {nullptr, nullptr}};
  return ::StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
