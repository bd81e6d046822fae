/*
 * Tests for replacing, reading and tail-reading files by their UTF-8 path: each test works in its
 * own temporary folder, and most check both the resulting bytes and, through the sorted listing,
 * that a replacement left no stray file behind. A replacement may create a missing file, but it
 * refuses a read-only file, a folder or a missing parent folder, and leaves the old file untouched
 * when it refuses. Reads return the bytes untranslated, and a size bound makes them throw or give
 * nothing. A replacement also removes temporary files whose names carry the id of a process that
 * no longer runs.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/temporary_file.h"
#include "support/temp_dir.h"

namespace vyn::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

// Names of everything in the folder: a replacement leaves no temporary file behind.
std::vector<std::string> listing(const test::TempDir& dir) {
  // The name is taken as UTF-8 bytes so that non-ASCII names compare equal to the strings the
  // tests built.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const auto name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  // Sorting makes the comparison independent of the order the folder yields its entries.
  std::sort(names.begin(), names.end());
  return names;
}

void make_read_only(const std::string& path) {
  // The UTF-8 path goes through u8string so non-ASCII names convert to the right native path; all
  // three write bits are removed.
  fs::permissions(fs::path(std::u8string(path.begin(), path.end())),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

TEST(ReplaceFileContent, ReplacesTheContentAndLeavesNoTemporaryFile) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "old content that is longer\r\n");
  // The sv literal keeps the embedded null byte and what follows it, so the content must be
  // written as bytes, not as a C string.
  replace_file_content(path, "new\r\n\0x"sv);
  EXPECT_EQ(dir.read("config.ini"), "new\r\n\0x"sv);
  EXPECT_EQ(listing(dir), std::vector<std::string>{"config.ini"});
}

TEST(ReplaceFileContent, CreatesAMissingFile) {
  const test::TempDir dir;
  replace_file_content(dir.file("config.ini"), "[db]\n");
  EXPECT_EQ(dir.read("config.ini"), "[db]\n");
  EXPECT_EQ(listing(dir), std::vector<std::string>{"config.ini"});
}

TEST(ReplaceFileContent, TakesNonAsciiPaths) {
  const test::TempDir dir;
  const std::string name = "caf\xC3\xA9-\xD0\x96-\xE6\x97\xA5.ini";
  // The second call replaces an existing file, so both the create and the replace path must take
  // the non-ASCII name.
  replace_file_content(dir.file(name), "x");
  replace_file_content(dir.file(name), "y");
  EXPECT_EQ(read_file(dir.file(name)), "y");
  EXPECT_EQ(listing(dir), std::vector<std::string>{name});
}

TEST(ReplaceFileContent, RefusesAReadOnlyFile) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "kept");
  make_read_only(path);
  try {
    replace_file_content(path, "lost");
    ADD_FAILURE() << "a read-only file was replaced";
  } catch (const FileError& error) {
    // The message must name the file and give the reason.
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("read-only"), std::string::npos) << error.what();
  }
  // A refused replacement keeps the old content and leaves no temporary file.
  EXPECT_EQ(dir.read("config.ini"), "kept");
  EXPECT_EQ(listing(dir), std::vector<std::string>{"config.ini"});
}

TEST(ReplaceFileContent, RefusesAMissingFolder) {
  const test::TempDir dir;
  // The missing subfolder is not created either: the folder stays empty.
  EXPECT_THROW(replace_file_content(dir.file("missing/config.ini"), "x"), FileError);
  EXPECT_TRUE(listing(dir).empty());
}

TEST(ReplaceFileContent, RefusesAFolder) {
  const test::TempDir dir;
  fs::create_directory(dir.path() / "config.ini");
  EXPECT_THROW(replace_file_content(dir.file("config.ini"), "x"), FileError);
  EXPECT_EQ(listing(dir), std::vector<std::string>{"config.ini"});
}

TEST(ReadFile, ReturnsTheBytesAsTheyAre) {
  const test::TempDir dir;
  const std::string content("a\r\nb\rc\n\0\xFF"sv);
  // Lone CR, CRLF, a null and a 0xFF byte come back unchanged, so no newline or text translation
  // happens.
  EXPECT_EQ(read_file(dir.write("f.ini", content)), content);
  // An empty file reads as an empty string, not as nothing.
  EXPECT_EQ(read_file(dir.write("empty.ini", "")), "");
}

TEST(ReadFile, ReturnsNothingForAMissingFileOrAFolder) {
  const test::TempDir dir;
  EXPECT_EQ(read_file(dir.file("missing.ini")), std::nullopt);
  // Unlike read_file_if_present, read_file gives nothing here instead of throwing.
  EXPECT_EQ(read_file(dir.file("")), std::nullopt);
}

TEST(ReadFileIfPresent, GivesNothingOnlyForAMissingFile) {
  const test::TempDir dir;
  EXPECT_EQ(read_file_if_present(dir.file("missing.ini")), std::nullopt);
  // A missing parent folder also counts as a missing file.
  EXPECT_EQ(read_file_if_present(dir.file("missing/config.ini")), std::nullopt);
  EXPECT_EQ(read_file_if_present(dir.write("f.ini", "a\r\n")), "a\r\n");
  fs::create_directory(dir.path() / "folder.ini");
  try {
    read_file_if_present(dir.file("folder.ini"));
    ADD_FAILURE() << "a folder read as a file";
  } catch (const FileError& error) {
    EXPECT_NE(std::string(error.what()).find(dir.file("folder.ini")), std::string::npos);
  }
}

// A bounded read takes a file of the bound and refuses one a byte larger, naming the file and
// the bound; the tail of a file reads past any size.
TEST(ReadFileIfPresent, RefusesAFileLargerThanTheBound) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", std::string(1025, 'x'));
  // A bound equal to the size is accepted: 1025 bytes with bound 1025 read whole.
  EXPECT_EQ(read_file_if_present(path, 1025)->size(), 1025U);
  try {
    read_file_if_present(path, 1024);
    ADD_FAILURE() << "read past the bound";
  } catch (const FileError& error) {
    EXPECT_EQ(std::string(error.what()),
              path + ": is too large to read (1025 bytes; the limit is 1024 bytes)");
  }
  // With the same bound, read_file gives nothing instead of throwing.
  EXPECT_EQ(read_file(path, 1024), std::nullopt);
  // The tail holds the last 10 bytes and still reports the whole size of 1025.
  const auto tail = read_file_tail(path, 10);
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->bytes, std::string(10, 'x'));
  EXPECT_EQ(tail->file_size, 1025U);
  EXPECT_EQ(read_file_tail(dir.file("missing.log"), 10), std::nullopt);
}

// No process ever has this id (beyond Linux's largest, and not a multiple of four for Windows'
// lookup, which ignores the low bits: 99999996 is, but is far beyond any id handed out).
constexpr unsigned long gone_process = 99999996;

TEST(ReplaceFileContent, RemovesTheTemporaryFilesOfKilledWriters) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "old");
  // Names of the form config.ini.tmp<id>-<number>, here config.ini.tmp99999996-0 and -17, belong
  // to a writer whose process is gone.
  dir.write("config.ini.tmp" + std::to_string(gone_process) + "-0", "[db]\npassword = x\n");
  dir.write("config.ini.tmp" + std::to_string(gone_process) + "-17", "");
  // Names that only look alike belong to someone else.
  const std::vector<std::string> kept = {
      "config.ini.tmp" + std::to_string(gone_process),
      "config.ini.tmp" + std::to_string(gone_process) + "-x",
      "config.ini.tmp0-0",
      "config.ini.tmpx-0",
      "other.ini.tmp" + std::to_string(gone_process) + "-0",
      // Content that an earlier version kept beside the file after a failed save.
      "config.ini.unsaved" + std::to_string(gone_process) + "-3",
  };
  for (const std::string& name : kept) dir.write(name, "");
  // The replacement sweeps the stale temporary files as well as writing the new content.
  replace_file_content(path, "new");
  // Expected is every kept name plus the file itself, sorted like the listing.
  std::vector<std::string> expected = kept;
  expected.emplace_back("config.ini");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listing(dir), expected);
  EXPECT_EQ(dir.read("config.ini"), "new");
}

}  // namespace
}  // namespace vyn::platform
