#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <filesystem>

#include "program_log_fixture.h"
#include "service/db_logger.h"

namespace vyn::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Standard error still gets the bare message text, whatever the log's pattern.
TEST_F(ProgramLogTest, TheDatabaseWarningStaysBareOnStandardError) {
  const auto logger = service::db_logger();
  testing::internal::CaptureStderr();
  logger->warn("Error connecting to db {}", "refused");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error connecting to db refused\n");
  EXPECT_THAT(log_lines(), ElementsAre(HasSubstr("[warning] db_manager: Error connecting to db "
                                                 "refused")));
}

// The log holds what the administrator did: its owner's alone, after a rotation too.
TEST(ProgramLog, EveryFileIsItsOwnersAlone) {
  const TempDir dir;
  const mode_t mask = ::umask(022);
  ASSERT_FALSE(diagnostics::open_program_log(path_text(dir.path()), 2000));
  for (int i = 0; i < 200; ++i) diagnostics::log_info("event " + std::to_string(i));
  diagnostics::close_program_log();
  ::umask(mask);
  for (const char* name : {"config_manager.log", "config_manager.1.log", "config_manager.3.log"}) {
    EXPECT_EQ(std::filesystem::status(dir.path() / name).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << name;
  }
}

// A full disk: every write fails, and the program goes on without a word.
TEST(ProgramLog, AFullDiskLosesTheEventsAndNothingElse) {
  const TempDir dir;
  std::filesystem::create_symlink("/dev/full", dir.path() / "config_manager.log");
  ASSERT_FALSE(diagnostics::open_program_log(path_text(dir.path())));
  testing::internal::CaptureStderr();
  for (int i = 0; i < 100; ++i) diagnostics::log_info(std::string(100, 'x'));
  service::db_logger()->warn("Error connecting to db {}", "refused");
  diagnostics::close_program_log();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error connecting to db refused\n");
}

}  // namespace
}  // namespace vyn::test
