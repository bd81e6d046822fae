#include "platform/interrupt.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace vyn::platform {
namespace {

// Ctrl+C reaches a console's processes as an event, which the handler turns into a call instead
// of the end of the process. Needs a console (tests/e2e/scripts_e2e.py runs it in one).
TEST(InterruptHandler, TurnsCtrlCIntoACall) {
  DWORD mode = 0;
  const bool console = ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != FALSE;
  if (!console && !::AllocConsole()) GTEST_SKIP() << "no console to send the events in";
  std::promise<void> called;
  const InterruptHandler handler([&] { called.set_value(); });
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  ASSERT_EQ(called.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace vyn::platform
