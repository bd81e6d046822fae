#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "program_log_fixture.h"
#include "service/db_logger.h"
#include "support/case_name.h"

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

// A full disk: every write fails, the program goes on, and says so once.
TEST(ProgramLog, AFullDiskLosesTheEventsAndSaysSoOnce) {
  const TempDir dir;
  ASSERT_FALSE(diagnostics::open_program_log(path_text(dir.path())));
  // Long enough that the captured standard error, a file too, stays below the limit.
  diagnostics::log_info(std::string(4000, 'b'));
  // No write may take the log past its size now: as a full disk, EFBIG instead of ENOSPC.
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit full{
      static_cast<rlim_t>(std::filesystem::file_size(dir.path() / "config_manager.log")),
      limit.rlim_max};
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 100; ++i) diagnostics::log_info(std::string(100, 'x'));
  service::db_logger()->warn("Error connecting to db {}", "refused");
  const std::string err = testing::internal::GetCapturedStderr();
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, old_handler);
  diagnostics::close_program_log();
  EXPECT_EQ(err, "config_manager: events not logged: cannot write " +
                     path_text(dir.path() / "config_manager.log") +
                     ": File too large\nError connecting to db refused\n");
}

enum class Plant { symlink, hard_link, fifo, fifo_with_reader, strangers_file };

struct PlantCase {
  const char* name;
  Plant plant;
  const char* file;  // in the log's folder
  // Where it is the log itself: what the refusal says (else the log works, rotating past it).
  const char* refusal;
};

class PlantedLogFile : public testing::TestWithParam<PlantCase> {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(outside.parent_path());
    std::ofstream(outside) << "root's own file\n";
  }
  void plant(Plant kind, const std::filesystem::path& at) {
    switch (kind) {
      case Plant::symlink:
        std::filesystem::create_symlink(outside, at);
        break;
      case Plant::hard_link:
        std::filesystem::create_hard_link(outside, at);
        break;
      case Plant::fifo_with_reader:
        ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
        reader_ = ::open(at.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader_, 0);
        break;
      case Plant::fifo:
        ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
        break;
      case Plant::strangers_file:
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
        std::ofstream(at) << "a stranger's log\n";
        ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
        break;
    }
  }
  void TearDown() override {
    if (reader_ >= 0) ::close(reader_);
  }

  const TempDir dir;
  const std::filesystem::path folder = dir.path() / "Agent";
  const std::filesystem::path outside = dir.path() / "elsewhere" / "victim";
  int reader_ = -1;
};

// Whatever another user planted at the log's name or at a rotation's, nothing outside the
// folder changes: the log itself is refused, a rotation only moves names.
TEST_P(PlantedLogFile, NothingOutsideTheFolderChanges) {
  const PlantCase& c = GetParam();
  plant(c.plant, folder / c.file);
  if (testing::Test::IsSkipped()) return;
  const auto failure = diagnostics::open_program_log(path_text(folder), 2000);
  if (*c.refusal != '\0') {
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "cannot open " + path_text(folder / c.file) + ": " + c.refusal);
    EXPECT_FALSE(diagnostics::program_log_is_open());
  } else {
    ASSERT_FALSE(failure) << *failure;
  }
  for (int i = 0; i < 200; ++i) diagnostics::log_info("event " + std::to_string(i));
  diagnostics::close_program_log();
  EXPECT_EQ(dir.read("elsewhere/victim"), "root's own file\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside.parent_path()), {}), 1);
  if (*c.refusal == '\0') {
    EXPECT_THAT(dir.read("Agent/config_manager.log"), HasSubstr("event 199"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    ProgramLog, PlantedLogFile,
    testing::Values(
        PlantCase{"SymlinkAtLog", Plant::symlink, "config_manager.log", "it is a symbolic link"},
        PlantCase{"HardLinkAtLog", Plant::hard_link, "config_manager.log",
                  "it has 2 links (another name leads to it)"},
        PlantCase{"FifoAtLog", Plant::fifo, "config_manager.log", "it is a pipe, not a file"},
        PlantCase{"FifoWithReaderAtLog", Plant::fifo_with_reader, "config_manager.log",
                  "it is not a regular file"},
        PlantCase{"StrangersFileAtLog", Plant::strangers_file, "config_manager.log",
                  "it belongs to user 65534, not to this program's user 0"},
        PlantCase{"SymlinkAtFirstRotation", Plant::symlink, "config_manager.1.log", ""},
        PlantCase{"HardLinkAtFirstRotation", Plant::hard_link, "config_manager.1.log", ""},
        PlantCase{"FifoAtLastRotation", Plant::fifo, "config_manager.3.log", ""},
        PlantCase{"SymlinkAtLastRotation", Plant::symlink, "config_manager.3.log", ""}),
    CaseName());

// The log taken away while it is open and a link left in its place: the events go on through
// the handle, and the rotation moves the link aside instead of writing through it.
TEST_F(PlantedLogFile, ALinkPlantedWhileTheLogIsOpenIsMovedNotFollowed) {
  ASSERT_FALSE(diagnostics::open_program_log(path_text(folder), 2000));
  diagnostics::log_info("first");
  std::filesystem::rename(folder / "config_manager.log", folder / "moved.log");
  std::filesystem::create_symlink(outside, folder / "config_manager.log");
  for (int i = 0; i < 200; ++i) diagnostics::log_info("event " + std::to_string(i));
  diagnostics::close_program_log();
  EXPECT_EQ(dir.read("elsewhere/victim"), "root's own file\n");
  EXPECT_THAT(dir.read("Agent/moved.log"), HasSubstr("first"));
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "config_manager.log"));
  EXPECT_THAT(dir.read("Agent/config_manager.log"), HasSubstr("event 199"));
}

// A link in place of the folder itself is not followed either.
TEST(ProgramLog, AFolderThatIsALinkIsRefused) {
  const TempDir dir;
  std::filesystem::create_directory(dir.path() / "real");
  std::filesystem::create_directory_symlink(dir.path() / "real", dir.path() / "Agent");
  const auto failure = diagnostics::open_program_log(path_text(dir.path() / "Agent"));
  ASSERT_TRUE(failure);
  EXPECT_THAT(*failure, HasSubstr("is not a folder (or is a symbolic link)"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "real"));
}

}  // namespace
}  // namespace vyn::test
