// The log window's reader against what is not a log file: a FIFO, a device. Each is refused at
// once, in words the window shows, on opening and on a later look alike.
#include "logs/log_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "log_fixture.h"
#include "support/child_process_posix.h"
#include "support/temp_dir.h"

namespace vyn::logs {
namespace {

namespace fs = std::filesystem;

struct NotALogCase {
  const char* name;
  void (*make)(const fs::path& path);
};

const NotALogCase not_logs[] = {
    {"Fifo", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    {"DeviceBehindALink", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
};

constexpr const char* refusal = "is not a regular file (a pipe or a device)";

// In a child that is killed when it waits: a reader that blocks fails the test instead of
// hanging it.
TEST(LogFilePosix, APipeOrADeviceIsRefusedAtOnce) {
  for (const NotALogCase& c : not_logs) {
    SCOPED_TRACE(c.name);
    const vyn::test::TempDir dir;
    const std::string path = dir.file("agent.log");
    c.make(path);
    const vyn::test::ChildRun run = vyn::test::run_forked(
        [&](std::string& output) {
          const LogFile::Opened opened = LogFile::open(path);
          output = describe(opened.problem, opened.reason);
          return opened.log ? 1 : 0;
        },
        std::chrono::seconds(30));
    ASSERT_FALSE(run.timed_out) << "the reader waited";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, refusal);
  }
}

// A log that a FIFO or a device replaces while it is shown.
TEST(LogFilePosix, APipeOrADeviceInTheLogsPlaceLaterIsUnreadable) {
  for (const NotALogCase& c : not_logs) {
    SCOPED_TRACE(c.name);
    test::LogFixture fixture;
    const auto log = fixture.open("one\ntwo\n");
    ASSERT_TRUE(log);
    fs::remove(fixture.path());
    c.make(fixture.path());
    const vyn::test::ChildRun run = vyn::test::run_forked(
        [&](std::string& output) {
          const LogFile::Refresh refresh = log->refresh();
          output = refresh.reason;
          return refresh.change == LogFile::Change::unreadable ? 0 : 1;
        },
        std::chrono::seconds(30));
    ASSERT_FALSE(run.timed_out) << "the reader waited";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, refusal);
  }
}

// What a crash can leave: gigabytes of NUL bytes without a line break. The log opens with that
// one line held only in part, and its end and the lines before it are still found.
TEST(LogFileTest, AGiantLineIsHeldOnlyInPart) {
  vyn::test::TempDir dir;
  const std::string path = dir.write("agent.log", "2026-12-15 09:41:07,123 INFO before\n");
  constexpr std::uint64_t size = std::uint64_t{2} << 30;
  fs::resize_file(path, size);  // sparse: no disk is taken
  LogFile::Opened opened = LogFile::open(path);
  ASSERT_TRUE(opened.log) << opened.reason;
  LogFile& log = *opened.log;
  const std::uint64_t last = log.last_line();
  EXPECT_EQ(last, 36U);
  const std::shared_ptr<const Line> giant = log.line(last);
  EXPECT_TRUE(giant->cut);
  EXPECT_EQ(giant->size(), held_line_bytes);
  EXPECT_EQ(giant->next, size);
  EXPECT_EQ(log.line_end(last), size);
  EXPECT_EQ(log.previous_line(last), std::optional<std::uint64_t>(0));
  EXPECT_FALSE(log.line(0)->cut);
}

}  // namespace
}  // namespace vyn::logs
