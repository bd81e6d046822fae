#include "platform/elevation.h"

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "probe_support.h"
#include "support/temp_dir.h"

namespace vyn::platform {
namespace {

TEST(RelaunchElevatedWin32, StartsTheProgramWithTheParameters) {
  const test::TempDir dir;
  const std::string out = dir.file("args.txt");
  const RelaunchResult result =
      relaunch_elevated(test::probe_path(), "args " + out + " a  b caf\xC3\xA9 asadmin");
  ASSERT_TRUE(result.started) << result.error;
  // The new process reads its arguments from the wide command line: no code page in between.
  EXPECT_EQ(test::wait_for_file(out), "a\nb\ncaf\xC3\xA9\nasadmin\n");
}

TEST(RelaunchElevatedWin32, ReportsAProgramThatCannotStart) {
  const test::TempDir dir;
  const RelaunchResult result = relaunch_elevated(dir.file("missing.exe"), "asadmin");
  EXPECT_FALSE(result.started);
  EXPECT_FALSE(result.error.empty());
}

}  // namespace
}  // namespace vyn::platform
