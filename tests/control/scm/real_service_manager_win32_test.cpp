// WService over the real service manager and registry, driving vyn_test_service.exe, which
// each test registers under a display name unlike its short name and deletes afterwards.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "control/errors.h"
#include "control/service.h"
#include "control/service_manager.h"
#include "platform/service_manager_api_win32.h"

namespace vyn::control {
namespace {

namespace scm = platform::scm;

constexpr wchar_t short_name[] = L"VynTestSvc";
constexpr wchar_t display_name[] = L"Vyn Lifecycle Test Service";

// "C:\...\bin\vyn_test_service.exe", beside the running test program, quoted.
std::wstring service_program() {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring program(path, length);
  program.resize(program.find_last_of(L'\\') + 1);
  return L"\"" + program + L"vyn_test_service.exe\"";
}

// Stops (within a bound) and deletes a test service if it is registered.
void remove_test_service(SC_HANDLE manager, const wchar_t* name = short_name) {
  SC_HANDLE service = ::OpenServiceW(manager, name, SERVICE_ALL_ACCESS);
  if (service == nullptr) return;
  SERVICE_STATUS status{};
  ::ControlService(service, SERVICE_CONTROL_STOP, &status);
  for (int i = 0; i < 100 && ::QueryServiceStatus(service, &status) &&
                  status.dwCurrentState != SERVICE_STOPPED;
       ++i) {
    ::Sleep(100);
  }
  ::DeleteService(service);
  ::CloseServiceHandle(service);
}

class RealServiceManager : public testing::Test {
 protected:
  void SetUp() override {
    manager_ = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager_, nullptr) << ::GetLastError();
    remove_test_service(manager_);  // a leftover of an interrupted run
    const std::wstring program = service_program();
    SC_HANDLE service =
        ::CreateServiceW(manager_, short_name, display_name, SERVICE_ALL_ACCESS,
                         SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                         program.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(service, nullptr) << ::GetLastError();
    ::CloseServiceHandle(service);
  }

  void TearDown() override {
    if (manager_ == nullptr) return;
    remove_test_service(manager_);
    ::CloseServiceHandle(manager_);
  }

  // Polls the status word until `done` holds; the bound only keeps a broken test from hanging.
  template <typename Predicate>
  static bool eventually(WService& service, Predicate done) {
    for (int i = 0; i < 200; ++i) {
      service.status();
      if (done(service.stat().current_state)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::shared_ptr<platform::ServiceManagerApi> api_ = platform::make_service_manager_api();
  SC_HANDLE manager_ = nullptr;
};

TEST_F(RealServiceManager, FindsByDisplayNameInAnotherCaseAndDrivesTheWholeLifecycle) {
  WService service(api_, "vyn LIFECYCLE test SERVICE");
  EXPECT_EQ(service.sserv(), "VynTestSvc");
  EXPECT_EQ(service.lserv(), "Vyn Lifecycle Test Service");
  EXPECT_EQ(service.status(), "STOPPED");

  service.start();
  EXPECT_EQ(service.fetchstatus("running", 20), std::nullopt);
  EXPECT_EQ(service.fstate(), "RUNNING");
  EXPECT_EQ(service.stat().controls_accepted & 0x7u, 0x7u);
  EXPECT_EQ(service.stat().service_type & scm::win32_own_process, scm::win32_own_process);

  service.pause();
  EXPECT_TRUE(eventually(service, [](std::uint32_t state) { return state == scm::paused; }));
  EXPECT_EQ(service.status(), std::nullopt);  // paused has no word

  service.resume();
  EXPECT_EQ(service.fetchstatus("RUNNING", 20), std::nullopt);

  try {
    service.start();
    ADD_FAILURE() << "a running service started again";
  } catch (const platform::ServiceManagerError& error) {
    EXPECT_EQ(error.code(), scm::error_service_already_running);
  }

  service.stop();
  EXPECT_EQ(service.fetchstatus("stopped", 20), std::nullopt);
  EXPECT_EQ(service.fstate(), "STOPPED");
}

TEST_F(RealServiceManager, ChangesTheStartTypeAndReadsItBackFromTheRegistry) {
  WService service(api_, "VYNTESTSVC");
  EXPECT_EQ(service.infostartup(), "manual");
  service.setstartup("Disabled");
  EXPECT_EQ(service.infostartup(), "disabled");
  try {
    service.start();
    ADD_FAILURE() << "a disabled service started";
  } catch (const platform::ServiceManagerError& error) {
    EXPECT_EQ(error.code(), scm::error_service_disabled);
  }
  service.setstartup("automatic");
  EXPECT_EQ(service.infostartup(), "automatic");
  // The display name was written back unchanged.
  EXPECT_EQ(service.getname().second, "Vyn Lifecycle Test Service");
  EXPECT_THROW(service.setstartup("delayed"), StartupTypeError);
  EXPECT_EQ(service.infostartup(), "automatic");
}

TEST_F(RealServiceManager, ANameNoServiceBearsIsNotFoundAndTheAgentIsNotInstalled) {
  EXPECT_THROW(WService(api_, "Vyn Lifecycle Test"), ServiceNotFoundError);
  Service agent("agent", api_);
  EXPECT_FALSE(agent.exists());
  EXPECT_EQ(agent.get_status(), "Not installed");
}

// However small the buffers, the enumeration reads the whole list: page by page where the
// service manager pages, else (Wine) again into one buffer as large as it asks for.
TEST_F(RealServiceManager, TheEnumerationReadsTheWholeListWhateverTheBufferSize) {
  auto manager = api_->open_sc_manager(std::nullopt, std::nullopt);
  const auto names = [&](const platform::detail::EnumLimits& limits) {
    std::vector<std::string> found;
    for (const auto& entry : platform::detail::enumerate_win32_services(*manager, limits)) {
      found.push_back(entry.service_name);
    }
    return found;
  };
  const auto whole = names({});
  EXPECT_NE(std::find(whole.begin(), whole.end(), "VynTestSvc"), whole.end());
  EXPECT_GT(whole.size(), 2u);
  EXPECT_EQ(names({.first_bytes = 64, .page_bytes = 512, .most_calls = 4096}), whole);
}

// A service that ends right after its start is reported at once, with its own exit code.
TEST_F(RealServiceManager, AStartedServiceThatStopsAgainFailsWithItsExitCode) {
  constexpr wchar_t failing_name[] = L"VynFailSvc";
  remove_test_service(manager_, failing_name);
  const std::wstring program = service_program() + L" --fail 7";
  SC_HANDLE created =
      ::CreateServiceW(manager_, failing_name, L"Vyn Failing Test Service", SERVICE_ALL_ACCESS,
                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                       program.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(created, nullptr) << ::GetLastError();
  ::CloseServiceHandle(created);
  Service failing("failsvc", api_);
  ASSERT_TRUE(failing.exists());
  try {
    failing.start_and_wait();
    ADD_FAILURE() << "the failing service ran";
  } catch (const ServiceStoppedError& error) {
    EXPECT_STREQ(error.what(),
                 "the service VYNFailsvc has stopped again after it was started; its exit code "
                 "is 7");
  }
  remove_test_service(manager_, failing_name);
}

}  // namespace
}  // namespace vyn::control
