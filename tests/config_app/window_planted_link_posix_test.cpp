// The window's save, when another user has put a link of theirs in the settings file's place
// after the window read it: refused and shown, the file the link leads to untouched, the edits
// still pending.
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <filesystem>

#include "window_fixture.h"

namespace vyn::test {
namespace {

using PlantedLinkTest = WindowFixture;

TEST_F(PlantedLinkTest, AStrangersLinkIsNotSavedThroughAndTheEditsStay) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  const std::string outside = dir_.write("outside.ini", "[dbStore]\nnote = outside\n");
  start();
  QTest::keyClicks(entry("db_host"), QStringLiteral("2"));
  std::filesystem::remove(settings_file_);
  std::filesystem::create_symlink(outside, settings_file_);
  ASSERT_EQ(::lchown(settings_file_.c_str(), 65534, 65534), 0);

  button("save")->click();

  ASSERT_EQ(boxes_.shown().size(), 1u);
  const ShownBox& box = boxes_.shown().front();
  EXPECT_EQ(box.kind, "error");
  EXPECT_NE(box.details.find(settings_file_ + ": the symbolic link belongs to nobody"),
            std::string::npos)
      << box.details;
  EXPECT_EQ(dir_.read("outside.ini"), "[dbStore]\nnote = outside\n");
  EXPECT_EQ(changes(), (Changes{{"db_host", "sql012"}}));
}

}  // namespace
}  // namespace vyn::test
