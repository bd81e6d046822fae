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
// line in pieces: its end is found without reading the line back to its start, the pieces
// before it are stepped through, and what is held stays bounded however far one goes.
TEST(LogFileTest, AGiantLineIsShownInBoundedPieces) {
  vyn::test::TempDir dir;
  const std::string path = dir.write("agent.log", "2026-12-15 09:41:07,123 INFO before\n");
  constexpr std::uint64_t size = std::uint64_t{2} << 30;
  fs::resize_file(path, size);  // sparse: no disk is taken
  LogFile::Opened opened = LogFile::open(path);
  ASSERT_TRUE(opened.log) << opened.reason;
  LogFile& log = *opened.log;
  const std::uint64_t last = log.last_line();
  EXPECT_EQ(last, size - piece_bytes);
  const std::shared_ptr<const Line> end = log.line(last);
  EXPECT_TRUE(end->last);
  EXPECT_TRUE(end->continued);
  EXPECT_FALSE(end->continues);
  EXPECT_EQ(end->size(), piece_bytes);
  EXPECT_EQ(log.line_end(last), size);
  // Two hundred pieces up, as Page Up does: each a piece before the last, held within bounds.
  std::uint64_t at = last;
  for (int i = 0; i < 200; ++i) {
    const auto previous = log.previous_line(at);
    ASSERT_TRUE(previous);
    ASSERT_EQ(*previous, at - piece_bytes);
    ASSERT_EQ(log.next_line(*previous), std::optional(at));
    ASSERT_TRUE(log.line(*previous)->continues);
    at = *previous;
  }
  EXPECT_LE(log.held_bytes(), (std::size_t{24} << 20) + 2 * piece_bytes);
  // The middle, reached by a jump, is cut where walking there cuts it.
  EXPECT_EQ(log.line_start_at(size / 2 + 12345), size / 2);
  // The line's first piece runs from its start to the second multiple after it.
  EXPECT_EQ(log.line_start_at(piece_bytes + 1), 36U);
  EXPECT_EQ(log.line_end(36), 2 * piece_bytes);
  EXPECT_FALSE(log.line(36)->continued);
  EXPECT_TRUE(log.line(36)->continues);
  EXPECT_EQ(log.previous_line(36), std::optional<std::uint64_t>(0));
}

}  // namespace
}  // namespace vyn::logs
