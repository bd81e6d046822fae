/*
 * Runs relaunch_elevated on POSIX with PATH pointed at a temporary folder. In one test the folder
 * holds an executable script named pkexec that logs its arguments; in the other it is empty. The
 * tests check how the parameters are split into arguments and that the error message names pkexec.
 */
#include "platform/elevation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/environment.h"
#include "probe_support.h"
#include "support/temp_dir.h"

namespace vyn::platform {
namespace {

// Points PATH at a folder of the test's own for one test.
class PathOverride {
 public:
  // The old PATH is saved so the destructor can put it back; an unset PATH is remembered as the
  // empty string.
  explicit PathOverride(const std::string& path) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    set_environment("PATH", path);
  }
  ~PathOverride() { set_environment("PATH", old_); }
  PathOverride(const PathOverride&) = delete;
  PathOverride& operator=(const PathOverride&) = delete;

 private:
  std::string old_;
};

TEST(RelaunchElevatedPosix, StartsPkexecWithTheProgramAndEachWord) {
  const test::TempDir dir;
  // A stand-in for pkexec that records its arguments, one a line.
  const std::string log = dir.file("pkexec.log");
  const std::string part = log + ".part";
  // The script writes a .part file and then renames it, so wait_for_file never reads a
  // half-written log.
  const std::string fake = dir.write("pkexec", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + part +
                                                   "' && /bin/mv '" + part + "' '" + log + "'\n");
  ASSERT_EQ(::chmod(fake.c_str(), 0755), 0);
  RelaunchResult result;
  {
    // The nonexistent first entry checks that the search moves on to later PATH folders. The inner
    // scope restores PATH before the assertions run.
    const PathOverride path("/nonexistent:" + dir.path().string());
    result = relaunch_elevated("/opt/vyn/config manager", "/opt/vyn/cm  a b asadmin");
  }
  ASSERT_TRUE(result.started) << result.error;
  // The program path stays whole, blank included. The parameter string is split at blanks, and a
  // double blank yields no empty word: "cm  a b asadmin" becomes cm, a, b, asadmin.
  EXPECT_EQ(test::wait_for_file(log), "/opt/vyn/config manager\n/opt/vyn/cm\na\nb\nasadmin\n");
}

TEST(RelaunchElevatedPosix, SaysSoWithoutPkexec) {
  const test::TempDir dir;
  const PathOverride path(dir.path().string());
  const RelaunchResult result = relaunch_elevated("/opt/vyn/cm", "asadmin");
  EXPECT_FALSE(result.started);
  EXPECT_NE(result.error.find("pkexec"), std::string::npos) << result.error;
}

}  // namespace
}  // namespace vyn::platform
