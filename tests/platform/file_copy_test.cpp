// The copy kept of a file before it is rewritten: made anew, never in the place of something.
#include "platform/file_copy.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vyn::platform {
namespace {

TEST(FileCopy, IsMadeAnewAndNeverInThePlaceOfSomething) {
  const test::TempDir dir;
  const std::string original = dir.write("config.ini", "[dbStore]\nid = 1\n");
  const std::string copy = dir.file("config.ini.bak");
  EXPECT_TRUE(create_file_copy(original, copy, "[dbStore]\nid = 1\n"));
  EXPECT_EQ(dir.read("config.ini.bak"), "[dbStore]\nid = 1\n");

  // The name is taken: nothing is done, and what is there stays.
  EXPECT_FALSE(create_file_copy(original, copy, "other"));
  EXPECT_EQ(dir.read("config.ini.bak"), "[dbStore]\nid = 1\n");

  // A missing folder is an error naming the copy.
  const std::string nowhere = dir.file("absent/config.ini.bak");
  try {
    create_file_copy(original, nowhere, "x");
    FAIL();
  } catch (const FileError& error) {
    EXPECT_EQ(std::string(error.what()).rfind(nowhere + ": ", 0), 0U) << error.what();
  }
}

#ifndef _WIN32
namespace fs = std::filesystem;

// A link in the copy's place, even one that leads nowhere, is not followed: a stranger who can
// write the folder cannot have the copy written where the link points.
TEST(FileCopy, ALinkInItsPlaceIsNotFollowed) {
  const test::TempDir dir;
  const std::string original = dir.write("config.ini", "secret = s\n");
  const std::string target = dir.write("elsewhere", "kept\n");
  fs::create_symlink(target, dir.file("to-file.bak"));
  fs::create_symlink(dir.file("nothing"), dir.file("dangling.bak"));
  EXPECT_FALSE(create_file_copy(original, dir.file("to-file.bak"), "secret = s\n"));
  EXPECT_FALSE(create_file_copy(original, dir.file("dangling.bak"), "secret = s\n"));
  EXPECT_EQ(dir.read("elsewhere"), "kept\n");
  EXPECT_FALSE(fs::exists(dir.file("nothing")));
}

// Its owner's alone from the first byte, whatever the umask lets through.
TEST(FileCopy, IsItsOwnersAlone) {
  const test::TempDir dir;
  const std::string original = dir.write("config.ini", "x\n");
  const mode_t mask = ::umask(0);
  const bool made = create_file_copy(original, dir.file("copy.bak"), "x\n");
  ::umask(mask);
  ASSERT_TRUE(made);
  EXPECT_EQ(fs::status(dir.file("copy.bak")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}
#endif

}  // namespace
}  // namespace vyn::platform
