/*
 * Checks the program log written through diagnostics. Each event becomes one line with a
 * timestamp, a level and a logger name. Control characters are escaped so no event can pose as
 * another line. A reopened log appends, and the log rotates at a given size while keeping three
 * older files. Other spdlog loggers can be fed into it, and a log that cannot be opened is
 * reported, after which events are dropped.
 */
#include "diagnostics/program_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "program_log_fixture.h"
#include "service/db_logger.h"
#include "support/case_name.h"

namespace vyn::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Matches a timestamp with milliseconds, such as "2026-01-01 00:00:00.000".
constexpr const char* stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d\d\d)";

TEST_F(ProgramLogTest, WritesOneLinePerEventWithItsTimeAndLevel) {
  diagnostics::log_info("first");
  // Both "\n" and "\r\n" become " | ", so the three lines of text stay one log line.
  diagnostics::log_warning("The settings file cannot be used:\nC:\\x\\config.ini\r\nline 3: bad");
  // Braces and '%' come out as given, so the text is never treated as a format string.
  diagnostics::log_error("{not a format} 100%");
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 3u) << log_text();
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex(std::string(stamp) + R"( \[info\] config_manager: first)")))
      << lines[0];
  EXPECT_THAT(lines[1], HasSubstr("[warning] config_manager: The settings file cannot be used: | "
                                  "C:\\x\\config.ini | line 3: bad"));
  EXPECT_THAT(lines[2], HasSubstr("[error] config_manager: {not a format} 100%"));
}

// No event passes for another: its line breaks become " | ", every other control is written
// out (a lone CR, a terminal's escape, a NUL, the Unicode line separator).
TEST_F(ProgramLogTest, NoEventCanForgeALine) {
  diagnostics::log_info("get 'db\r2026-01-01 00:00:00.000 [error] config_manager: forged'");
  // The literal is split so that 'e' of "end" is not read as one more hex digit of \xA8.
  diagnostics::log_info(std::string("key\x1b[1A\x1b[2K") + '\0' +
                        "\xE2\x80\xA8"
                        "end");
  // Every break is replaced, the empty one and the trailing one too: "a |  | b | ".
  diagnostics::log_info("a\n\nb\r\n");
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 3u) << log_text();
  EXPECT_THAT(lines[0], HasSubstr("[info] config_manager: get 'db | 2026-01-01 00:00:00.000 "
                                  "[error] config_manager: forged'"));
  EXPECT_THAT(lines[1], HasSubstr("[info] config_manager: key\\x1b[1A\\x1b[2K\\x00\\u2028end"));
  EXPECT_THAT(lines[2], HasSubstr("[info] config_manager: a |  | b | "));
}

TEST_F(ProgramLogTest, AppendsToTheLogOfAnEarlierRun) {
  diagnostics::log_info("earlier run");
  diagnostics::close_program_log();
  // Reopening in the same folder appends after the earlier run's line rather than truncating.
  ASSERT_FALSE(diagnostics::open_program_log(path_text(folder.path())));
  diagnostics::log_info("this run");
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], HasSubstr("earlier run"));
  EXPECT_THAT(lines[1], HasSubstr("this run"));
}

TEST_F(ProgramLogTest, RotatesAtItsSizeAndKeepsThreeOlderFiles) {
  diagnostics::close_program_log();
  constexpr std::size_t size = 2000;
  ASSERT_FALSE(diagnostics::open_program_log(path_text(folder.path()), size));
  // Each line is about 57 bytes, so 200 events make about 11,000 bytes, more than the four
  // 2000-byte files can hold; the oldest must be dropped, not kept as config_manager.4.log.
  for (int i = 0; i < 200; ++i) diagnostics::log_info("event " + std::to_string(i));
  const auto& dir = folder.path();
  for (const char* name : {"config_manager.log", "config_manager.1.log", "config_manager.2.log",
                           "config_manager.3.log"}) {
    ASSERT_TRUE(std::filesystem::exists(dir / name)) << name;
    EXPECT_LE(std::filesystem::file_size(dir / name), size) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "config_manager.4.log"));
  EXPECT_THAT(log_lines().back(), HasSubstr("event 199"));
  // The newest event lands in the current file only, not in the first rotation.
  EXPECT_THAT(folder.read("config_manager.1.log"), Not(HasSubstr("event 199")));
}

// The database layer's warning goes to the log as well (its own stream: program_log_posix_test).
TEST_F(ProgramLogTest, ReceivesTheDatabaseWarning) {
  service::db_logger()->warn("Error connecting to db {}", "[unixODBC] login timeout expired");
  EXPECT_THAT(log_lines(),
              ElementsAre(HasSubstr("[warning] db_manager: Error connecting to db [unixODBC] "
                                    "login timeout expired")));
}

TEST_F(ProgramLogTest, ALoggerFedTwiceWritesEachEventOnce) {
  spdlog::logger logger("twice");
  diagnostics::feed_program_log(logger);
  // Feeding the same logger a second time must not add a second way into the log: one event, one
  // line.
  diagnostics::feed_program_log(logger);
  logger.info("once");
  EXPECT_THAT(log_lines(), ElementsAre(HasSubstr("[info] twice: once")));
}

struct UnusableCase {
  const char* name;
  // Prepares the folder; answers the folder to open the log in.
  std::function<std::string(const TempDir&)> prepare;
};

class UnusableLog : public testing::TestWithParam<UnusableCase> {};

// A log that cannot be opened leaves everything else working: events are dropped quietly.
TEST_P(UnusableLog, IsReportedAndThenIgnored) {
  const TempDir dir;
  const std::string folder = GetParam().prepare(dir);
  const auto failure = diagnostics::open_program_log(folder);
  // The failure text names the folder, and afterwards the log reports itself closed.
  ASSERT_TRUE(failure);
  EXPECT_THAT(*failure, HasSubstr(folder));
  EXPECT_FALSE(diagnostics::program_log_is_open());
  // Logging with no open log must neither throw nor create the missing folder.
  diagnostics::log_error("nobody reads this");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

INSTANTIATE_TEST_SUITE_P(ProgramLog, UnusableLog,
                         testing::Values(UnusableCase{"MissingFolderIsNotCreated",
                                                      [](const TempDir& dir) {
                                                        return path_text(dir.path() / "missing");
                                                      }},
                                         UnusableCase{"LogNameTakenByAFolder",
                                                      [](const TempDir& dir) {
                                                        // A folder occupies the log file's name.
                                                        std::filesystem::create_directory(
                                                            dir.path() / "config_manager.log");
                                                        return path_text(dir.path());
                                                      }}),
                         CaseName());

}  // namespace
}  // namespace vyn::test
