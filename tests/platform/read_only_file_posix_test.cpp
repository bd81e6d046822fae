/*
 * Checks how ReadOnlyFile::open and path_state report POSIX-only paths. A FIFO and a device come
 * back as not_regular, and a write-only file opened by an unprivileged child comes back as
 * access_denied.
 */
#include "platform/read_only_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"
#include "support/unprivileged_posix.h"

namespace vyn::platform {
namespace {

// A FIFO would block an ordinary open until a writer comes: it is refused at once.
TEST(ReadOnlyFilePosixTest, APipeOrADeviceIsRefusedWithoutWaiting) {
  test::TempDir dir;
  const std::string fifo = dir.file("agent.log");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadOnlyFile::open(fifo).problem, FileProblem::not_regular);
  EXPECT_EQ(path_state(fifo).problem, FileProblem::not_regular);
  EXPECT_EQ(ReadOnlyFile::open("/dev/null").problem, FileProblem::not_regular);
}

TEST(ReadOnlyFilePosixTest, AFileWithoutTheRightToReadItIsNamedAsSuch) {
  test::TempDir dir;
  const std::string path = dir.write("agent.log", "secret");
  ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
  // Mode 0200 leaves the owner only write, while 0755 on the folder lets another user reach the
  // file, so the refusal comes from the file's own mode.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  // A privileged process would read regardless of the mode, so the open runs as another user and
  // reports through its exit status.
  const test::ChildOutcome outcome = test::run_as_unprivileged_user([&](std::string& output) {
    const ReadOnlyFile::Opened opened = ReadOnlyFile::open(path);
    output = opened.reason;
    return opened.problem == FileProblem::access_denied ? 0 : 1;
  });
  EXPECT_EQ(outcome.status, 0) << outcome.output;
}

}  // namespace
}  // namespace vyn::platform
