/*
 * POSIX tests of the file layer, centred on replace_file_content. They check that a file's mode is
 * kept, that new files get 0600 and that owner-only access is applied. They cover writing through
 * links, the lock file's mode, owner and link handling, and the refusal of FIFOs and devices on
 * read. They also check that a file changed between read_file_to_replace and the write is left
 * alone, and that files of another user are refused. The umask is set around calls so the expected
 * modes cannot come from it, and reads that might block run in a forked child with a time limit.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "platform/file_lock.h"
#include "support/child_process_posix.h"
#include "support/temp_dir.h"

namespace vyn::platform {
namespace {

// lstat, not stat, is used so that a symbolic link reports its own mode, which S_ISLNK checks rely
// on. A failed lstat is recorded as a failure and returns 0 from the zeroed struct.
mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

TEST(ReplaceFileContentPosix, KeepsTheOldFilesMode) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  replace_file_content(path, "new");
  // The mask 07777 also compares the setuid, setgid and sticky bits, not only the permission bits.
  EXPECT_EQ(mode_of(path) & 07777, 0640u);
  EXPECT_EQ(dir.read("config.ini"), "new");
}

// A new settings file holds secrets from its first write: no umask opens it to others.
TEST(ReplaceFileContentPosix, ANewFileIsItsOwnersAlone) {
  const test::TempDir dir;
  // With umask 0 nothing is masked off, so the 0600 seen is the mode the call itself chose.
  const mode_t mask = ::umask(0);
  replace_file_content(dir.file("config.ini"), "new");
  ::umask(mask);
  EXPECT_EQ(mode_of(dir.file("config.ini")) & 07777, 0600u);
}

TEST(ReplaceFileContentPosix, AFileForItsOwnerOnly) {
  const test::TempDir dir;
  const mode_t mask = ::umask(022);
  // owner_only gives a new file 0600. On an existing 0754 file it keeps the owner's bits and
  // clears group and other, so 0754 becomes 0700.
  replace_file_content(dir.file("new.zip"), "new", FileAccess::owner_only);
  const std::string old = dir.write("old.zip", "old");
  ASSERT_EQ(::chmod(old.c_str(), 0754), 0);
  replace_file_content(old, "new", FileAccess::owner_only);
  // create_owner_only makes an empty 0600 file only when the name is free. On an existing file it
  // returns false, leaves mode and content alone, and writes the reason through the optional
  // pointer.
  EXPECT_TRUE(create_owner_only(dir.file("new.log")));
  const std::string kept = dir.write("kept.log", "kept");
  ASSERT_EQ(::chmod(kept.c_str(), 0644), 0);
  std::string why;
  EXPECT_FALSE(create_owner_only(kept, &why));
  EXPECT_EQ(why, kept + ": cannot create: File exists");
  // A link, even to nothing, is never followed to create its target.
  std::filesystem::create_symlink(dir.file("target.log"), dir.path() / "linked.log");
  EXPECT_FALSE(create_owner_only(dir.file("linked.log")));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "target.log"));
  ::umask(mask);
  EXPECT_EQ(mode_of(dir.file("new.zip")) & 07777, 0600u);
  EXPECT_EQ(mode_of(old) & 07777, 0700u);
  EXPECT_EQ(mode_of(dir.file("new.log")) & 07777, 0600u);
  EXPECT_EQ(dir.read("new.log"), "");
  EXPECT_EQ(mode_of(kept) & 07777, 0644u);
  EXPECT_EQ(dir.read("kept.log"), "kept");
}

TEST(ReplaceFileContentPosix, WritesThroughASymbolicLinkAndKeepsIt) {
  const test::TempDir dir;
  const std::string target = dir.write("real.ini", "old");
  std::filesystem::create_symlink("real.ini", dir.path() / "config.ini");
  replace_file_content(dir.file("config.ini"), "new");
  EXPECT_TRUE(S_ISLNK(mode_of(dir.file("config.ini"))));
  EXPECT_EQ(dir.read("real.ini"), "new");
}

TEST(ReplaceFileContentPosix, KeepsTheTemporaryFileOfARunningWriter) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "old");
  // The name is built from the parent's pid, which belongs to a running process, and a counter of
  // 3. Replacing the real file must leave such a temporary file alone.
  const std::string running = temporary_file_name(path, static_cast<unsigned long>(::getppid()), 3);
  replace_file_content(running, "being written");
  replace_file_content(path, "new");
  EXPECT_EQ(read_file(running), "being written");
}

// The lock file is its creator's alone, whatever the settings file's mode: no one else may put
// something of theirs in its place.
TEST(FileLockPosix, ANewLockFileIsItsCreatorsAlone) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "x");
  // The settings file is made world-writable and the umask is cleared, yet the lock file must
  // still come out 0600 and owned by the effective user.
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  const mode_t mask = ::umask(0);
  { const FileLock lock(path); }
  ::umask(mask);
  const std::string lock = dir.file("config.ini.lock");
  EXPECT_EQ(mode_of(lock) & 07777, 0600u);
  struct stat info {};
  ASSERT_EQ(::stat(lock.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ::geteuid());
}

TEST(FileLockPosix, ALinkedFileIsLockedBesideItsTarget) {
  const test::TempDir dir;
  dir.write("real.ini", "x");
  std::filesystem::create_symlink("real.ini", dir.path() / "config.ini");
  const FileLock through_link(dir.file("config.ini"));
  // Through a link, the lock is placed beside the link's target. Locking the target directly
  // therefore meets the same lock and times out.
  EXPECT_EQ(through_link.lock_path(), dir.file("real.ini.lock"));
  EXPECT_THROW(FileLock(dir.file("real.ini"), {.bound = std::chrono::milliseconds(0)}),
               FileLockTimeout);
}

TEST(FileLockPosix, ALinkInTheLockFilesPlaceIsNotFollowed) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "x");
  // A dangling link at the lock path must make FileLock fail rather than create "elsewhere"
  // through the link.
  std::filesystem::create_symlink("elsewhere", dir.path() / "config.ini.lock");
  try {
    const FileLock lock(path);
    ADD_FAILURE() << "locked";
  } catch (const FileError& error) {
    EXPECT_NE(std::string(error.what()).find("the lock file is a symbolic link"), std::string::npos)
        << error.what();
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere"));
}

// A holder that is killed leaves no lock behind.
TEST(FileLockPosix, TheLockDiesWithItsHolder) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "x");
  int locked[2];
  ASSERT_EQ(::pipe(locked), 0);
  // The child takes the lock, writes one byte to the pipe and waits in pause until it is killed.
  // The parent reads that byte first, so the lock is surely held before it tries.
  const pid_t child = ::fork();
  if (child == 0) {
    const FileLock lock(path);
    if (::write(locked[1], "1", 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(locked[0], &byte, 1), 1);
  // A zero bound means one attempt, which fails while the child holds the lock.
  EXPECT_THROW(FileLock(path, {.bound = std::chrono::milliseconds(0)}), FileLockTimeout);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(locked[0]);
  ::close(locked[1]);
  // Once the child is killed and reaped, the lock can be taken at once with no waiting.
  EXPECT_NO_THROW(FileLock(path, {.bound = std::chrono::milliseconds(0)}));
}

// Only regular files are read: a FIFO (which would wait for a writer) and a device behind a link
// (which reads without end) are refused at once, naming the file; with LastLink::refuse any link
// in the last place is, wherever it leads. Run in a child that a wait would get killed.
TEST(ReadFilePosix, RefusesWhatIsNotARegularFileAtOnce) {
  const test::TempDir dir;
  const std::string fifo = dir.file("fifo.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = dir.file("device.ini");
  std::filesystem::create_symlink("/dev/zero", device);
  const std::string link = dir.file("link.log");
  std::filesystem::create_symlink(dir.write("outside.log", "elsewhere\n"), link);
  struct Case {
    std::string path;
    LastLink last;
    std::string error;
  };
  // For each case, both readers must fail with the same message. any_size lets
  // read_file_if_present read a file of any size.
  const std::vector<Case> cases{
      {fifo, LastLink::follow, fifo + ": is not a regular file (a pipe, a device or a socket)"},
      {device, LastLink::follow, device + ": is not a regular file (a pipe, a device or a socket)"},
      {device, LastLink::refuse, device + ": is a symbolic link, which is not followed here"},
      {link, LastLink::refuse, link + ": is a symbolic link, which is not followed here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A read that blocks would hang the test, so the readers run in a forked child that is killed
    // after 30 seconds, and timed_out reports that.
    const test::ChildRun run = test::run_forked(
        [&](std::string& output) {
          for (const auto& read : std::vector<std::function<void()>>{
                   [&] { read_file_if_present(c.path, any_size, c.last); },
                   [&] { read_file_tail(c.path, 1024, c.last); }}) {
            try {
              read();
              output += "read\n";
            } catch (const FileError& error) {
              output += std::string(error.what()) + "\n";
            }
          }
          return 0;
        },
        std::chrono::seconds(30));
    ASSERT_FALSE(run.timed_out) << "the read waited";
    // Each case expects its error line twice, once per reader; a "read" line would mean a reader
    // accepted the path.
    EXPECT_EQ(run.out, c.error + "\n" + c.error + "\n");
  }
  // Called without a LastLink, read_file_tail follows the link to a regular file and returns its
  // tail.
  EXPECT_EQ(read_file_tail(link, 1024)->bytes, "elsewhere\n");
}

// Replacing the content of what a link leads to never swaps a pipe or a device for a file.
TEST(ReplaceFileContentPosix, RefusesWhatIsNotARegularFile) {
  const test::TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("fifo", dir.path() / "config.ini");
  // The link leads to a FIFO: replacing must throw, and the FIFO must stay where it is rather than
  // be swapped for a regular file.
  EXPECT_THROW(replace_file_content(dir.file("config.ini"), "new"), FileError);
  EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));
}

// A writer replaces only the file it read: one that took the name's place meanwhile (or left
// it, or came where there was none) is refused, and what stands there is left as it is.
TEST(ReplaceFileContentPosix, ReplacesOnlyTheFileThatWasRead) {
  struct Case {
    const char* name;
    bool read_a_file;
    std::function<void(const test::TempDir&)> meanwhile;
    const char* error;
  };
  const std::vector<Case> cases{
      {"another file took its place", true,
       [](const test::TempDir& dir) {
         dir.write("other.ini", "other");
         std::filesystem::rename(dir.path() / "other.ini", dir.path() / "config.ini");
       },
       ": was replaced or removed by someone else after it was read; nothing is changed"},
      {"it was removed", true,
       [](const test::TempDir& dir) { std::filesystem::remove(dir.path() / "config.ini"); },
       ": was replaced or removed by someone else after it was read; nothing is changed"},
      {"a file came where there was none", false,
       [](const test::TempDir& dir) { dir.write("config.ini", "other"); },
       ": was created by someone else after it was read; nothing is changed"},
  };
  for (const Case& c : cases) {
    const test::TempDir dir;
    const std::string path = dir.file("config.ini");
    if (c.read_a_file) dir.write("config.ini", "old");
    // read_file_to_replace records what stood at the path, with no content when there was no file.
    // Passed through rules.read, it lets replace_file_content refuse a file that changed after the
    // read.
    const FileToReplace read = read_file_to_replace(path);
    EXPECT_EQ(read.content.has_value(), c.read_a_file) << c.name;
    // The change happens between the read and the write.
    c.meanwhile(dir);
    const bool there = std::filesystem::exists(path);
    // The content is captured so the test can check that the refusal leaves it unchanged.
    const std::string before = there ? dir.read("config.ini") : "";
    ReplaceRules rules;
    rules.read = &read;
    try {
      replace_file_content(path, "new", rules);
      ADD_FAILURE() << c.name << ": replaced";
    } catch (const FileError& error) {
      EXPECT_EQ(std::string(error.what()), path + c.error) << c.name;
    }
    // In every case the refusal leaves the path's existence and content as they were after the
    // change.
    EXPECT_EQ(std::filesystem::exists(path), there) << c.name;
    if (there) {
      EXPECT_EQ(dir.read("config.ini"), before) << c.name;
    }
  }
}

// A file (or a link in its place) of another user is neither read for a writer nor written,
// and the refusal names its owner; root's and one's own are.
TEST(ReplaceFileContentPosix, RefusesAStrangersFileOrLinkNamingTheOwner) {
  // Only root can give a file to another user with lchown.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "old");
  const std::string real = dir.write("real.ini", "real");
  const std::string link = dir.file("link.ini");
  std::filesystem::create_symlink("real.ini", link);
  const std::string refusal =
      " belongs to nobody (uid 65534), not to root or the user running this program, who could "
      "read what is written to it; nothing is changed";
  // The three cases are a foreign file, a foreign link to one's own file, and one's own link to a
  // foreign file. Each message says whether the link or the file is the foreign one.
  const struct {
    std::string path;
    std::string chowned;
    std::string error;
  } cases[] = {
      {path, path, path + ": the file" + refusal},
      {link, link, link + ": the symbolic link" + refusal},
      {link, real, link + ": the file" + refusal},
  };
  for (const auto& c : cases) {
    // lchown changes a link itself, not its target, so the second case makes only the link
    // foreign.
    ASSERT_EQ(::lchown(c.chowned.c_str(), 65534, 65534), 0);
    try {
      replace_file_content(c.path, "new");
      ADD_FAILURE() << c.path << " written";
    } catch (const FileError& error) {
      EXPECT_EQ(std::string(error.what()), c.error);
    }
    EXPECT_THROW(read_file_to_replace(c.path), FileError) << c.path;
    // Ownership goes back to root before the next case, so each case has exactly one foreign
    // owner.
    ASSERT_EQ(::lchown(c.chowned.c_str(), 0, 0), 0);
  }
  EXPECT_EQ(dir.read("config.ini"), "old");
  EXPECT_EQ(dir.read("real.ini"), "real");
  // With both the link and its target owned by root, writing through the link succeeds.
  replace_file_content(link, "new");
  EXPECT_EQ(dir.read("real.ini"), "new");
}

}  // namespace
}  // namespace vyn::platform
