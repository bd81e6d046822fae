// `vynconfig service startup` against the real service manager: a service registered as
// VYNAgent for the test and deleted afterwards.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "tools/vynconfig.h"

namespace vyn::tools {
namespace {

using testing::HasSubstr;

class StartupCommandScm : public testing::Test {
 protected:
  void SetUp() override {
    manager_ = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager_, nullptr) << ::GetLastError();
    remove();
    // The start type is all the test reads and writes: the program never runs.
    SC_HANDLE service = ::CreateServiceW(manager_, L"VYNAgent", L"VYN Agent", SERVICE_ALL_ACCESS,
                                         SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                         SERVICE_ERROR_NORMAL, L"C:\\windows\\system32\\cmd.exe",
                                         nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(service, nullptr) << ::GetLastError();
    ::CloseServiceHandle(service);
  }
  void TearDown() override {
    if (manager_ == nullptr) return;
    remove();
    ::CloseServiceHandle(manager_);
  }
  void remove() {
    if (SC_HANDLE service = ::OpenServiceW(manager_, L"VYNAgent", SERVICE_ALL_ACCESS)) {
      ::DeleteService(service);
      ::CloseServiceHandle(service);
    }
  }

  struct Outcome {
    int status;
    std::string out;
    std::string err;
  };
  static Outcome vynconfig(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = run_vynconfig(args, out, err);
    return {status, out.str(), err.str()};
  }

  SC_HANDLE manager_ = nullptr;
};

TEST_F(StartupCommandScm, RoundTripsTheStartTypesOfAServiceProgram) {
  EXPECT_EQ(vynconfig({"service", "startup", "agent"}).out, "manual\n");
  for (const char* word : {"automatic", "disabled", "manual"}) {
    const auto set = vynconfig({"service", "startup", "agent", word});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, std::string(word) + "\n");
    EXPECT_EQ(vynconfig({"service", "startup", "agent"}).out, std::string(word) + "\n");
  }
  // Boot and system start are for drivers: the service manager may refuse them for a program,
  // and then the command fails with the system's reason and the start type stays.
  for (const char* word : {"boot", "system"}) {
    const auto set = vynconfig({"service", "startup", "agent", word});
    if (set.status == 0) {
      EXPECT_EQ(set.out, std::string(word) + "\n");
      ASSERT_EQ(vynconfig({"service", "startup", "agent", "manual"}).status, 0);
    } else {
      EXPECT_EQ(set.status, 1);
      EXPECT_THAT(set.err, HasSubstr("(error "));
      EXPECT_EQ(vynconfig({"service", "startup", "agent"}).out, "manual\n");
    }
  }
}

}  // namespace
}  // namespace vyn::tools
