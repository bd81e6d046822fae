/*
 * Exercises ReadOnlyFile on ordinary files: reads at any offset, short reads at the end, growth
 * seen through state(), a handle that keeps reading after its path is renamed and replaced, and
 * how open and path_state report missing paths and folders.
 */
#include "platform/read_only_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace vyn::platform {
namespace {

// Allocates length bytes, then shrinks to the count read_at reports, so a read near the end yields
// fewer characters: offset 8 and length 10 on a ten-byte file give two, and offset 20 gives none.
std::string read_all(const ReadOnlyFile& file, std::uint64_t offset, std::size_t length) {
  std::string buffer(length, '\0');
  buffer.resize(file.read_at(offset, buffer));
  return buffer;
}

TEST(ReadOnlyFileTest, ReadsAtAnyOffsetAndSeesAppends) {
  test::TempDir dir;
  const std::string path = dir.write("agent.log", "0123456789");
  const ReadOnlyFile::Opened opened = ReadOnlyFile::open(path);
  ASSERT_TRUE(opened.file) << opened.reason;
  EXPECT_EQ(opened.problem, FileProblem::none);
  EXPECT_EQ(read_all(*opened.file, 3, 4), "3456");
  EXPECT_EQ(read_all(*opened.file, 8, 10), "89");  // short at the end
  EXPECT_EQ(read_all(*opened.file, 20, 4), "");
  EXPECT_EQ(opened.file->state().size, 10U);
  // An append through another stream grows the reported size from 10 to 12, so state() gives the
  // current size, not the size at open.
  std::ofstream(path, std::ios::binary | std::ios::app) << "ab";
  EXPECT_EQ(opened.file->state().size, 12U);
  EXPECT_EQ(read_all(*opened.file, 9, 10), "9ab");
  // While the path still names the open file, both views agree.
  EXPECT_EQ(path_state(path).state, opened.file->state());
}

// The writer renames its log away and starts a new one while the file is open: the open file
// goes on reading the old one, and the path now leads to another.
TEST(ReadOnlyFileTest, ARenamedFileStaysReadableAndThePathShowsANewIdentity) {
  test::TempDir dir;
  const std::string path = dir.write("agent.log", "old content");
  const ReadOnlyFile::Opened opened = ReadOnlyFile::open(path);
  ASSERT_TRUE(opened.file);
  const FileIdentity before = opened.file->state().identity;
  std::filesystem::rename(path, dir.file("agent.1.log"));
  dir.write("agent.log", "new");
  EXPECT_EQ(read_all(*opened.file, 0, 3), "old");
  const PathState now = path_state(path);
  EXPECT_EQ(now.problem, FileProblem::none);
  // The changed identity is what shows that the path now leads to a different file while the open
  // handle still reads the old one.
  EXPECT_NE(now.state.identity, before);
  EXPECT_EQ(now.state.size, 3U);
}

TEST(ReadOnlyFileTest, MissingFilesAndFoldersAreNamedAsSuch) {
  test::TempDir dir;
  EXPECT_EQ(ReadOnlyFile::open(dir.file("absent.log")).problem, FileProblem::missing);
  // A missing parent folder is also reported as missing.
  EXPECT_EQ(ReadOnlyFile::open(dir.file("no/such/agent.log")).problem, FileProblem::missing);
  EXPECT_EQ(path_state(dir.file("absent.log")).problem, FileProblem::missing);
  std::filesystem::create_directory(dir.path() / "folder.log");
  const ReadOnlyFile::Opened folder = ReadOnlyFile::open(dir.file("folder.log"));
  EXPECT_EQ(folder.problem, FileProblem::folder);
  EXPECT_FALSE(folder.file);
  EXPECT_EQ(path_state(dir.file("folder.log")).problem, FileProblem::folder);
}

}  // namespace
}  // namespace vyn::platform
