/*
 * Checks that a SingleInstance built on a name reports already_running() while another holder of
 * that name is alive, whether that holder is in this process or in a probe process, and stops
 * reporting it once the holder is released or its process ends. Each test draws a fresh name. The
 * probe process reports what it saw by writing into files in a temporary directory.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "platform/files.h"
#include "probe_support.h"
#include "support/temp_dir.h"

namespace vyn::platform {
namespace {

// A name of this run alone, so parallel runs and a real instance never meet.
std::string unique_name() {
  // Two draws of random_device are joined into the name, so a name repeated between runs is
  // unlikely.
  std::random_device seed;
  return "vyn_test_instance_" + std::to_string(seed()) + std::to_string(seed());
}

TEST(SingleInstance, TheNameIsHeldUntilReleased) {
  const std::string name = unique_name();
  SingleInstance first(name);
  EXPECT_FALSE(first.already_running());
  // This temporary object is destroyed at the end of the statement, so it never holds the name
  // past this check.
  EXPECT_TRUE(SingleInstance(name).already_running());
  first.release();
  EXPECT_FALSE(SingleInstance(name).already_running());
}

TEST(SingleInstance, AnotherProcessSeesTheName) {
  const test::TempDir dir;
  const std::string name = unique_name();
  auto held = std::make_unique<SingleInstance>(name);
  ASSERT_FALSE(held->already_running());
  ASSERT_TRUE(test::run_probe({"check", name, dir.file("while-held")}));
  EXPECT_EQ(read_file(dir.file("while-held")), "running");
  held.reset();
  ASSERT_TRUE(test::run_probe({"check", name, dir.file("after")}));
  EXPECT_EQ(read_file(dir.file("after")), "first");
}

TEST(SingleInstance, TheNameOfAnotherProcessLastsAsLongAsTheProcess) {
  const test::TempDir dir;
  const std::string name = unique_name();
  bool probe_ok = false;
  std::thread probe([&] {
    probe_ok = test::run_probe({"hold", name, dir.file("ready"), dir.file("stop")});
  });
  const bool ready = test::wait_for_file(dir.file("ready")).has_value();
  const bool seen = ready && SingleInstance(name).already_running();
  // The stop file is written whatever the checks found, so the probe is always told to end. The
  // expectations are only evaluated after join: a failing ASSERT that returned with the thread
  // still joinable would end the program.
  replace_file_content(dir.file("stop"), "stop");
  probe.join();
  EXPECT_TRUE(ready);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(probe_ok);
  EXPECT_FALSE(SingleInstance(name).already_running());
}

}  // namespace
}  // namespace vyn::platform
