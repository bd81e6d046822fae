/*
 * Tests the environment helpers. expand_environment replaces %NAME% using variables the suite sets
 * and clears. expand_user_path handles $NAME, ${NAME}, a leading ~ and, on Windows, %NAME%.
 * executable_path, current_directory, join_path and parent_path are checked against the host's
 * separator.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/case_name.h"

namespace vyn::platform {
namespace {

struct ExpandCase {
  const char* name;
  std::string_view text;
  std::string_view expanded;
};

class ExpandEnvironment : public testing::TestWithParam<ExpandCase> {
 protected:
  // The variables are set once for all rows. VYN_TEST_UNSET is removed explicitly so the Unset row
  // does not depend on the caller's environment; teardown removes only the two variables it set.
  static void SetUpTestSuite() {
    set_environment("VYN_TEST_FOLDER", "C:\\Data");
    set_environment("VYN_TEST_WIDE", "caf\xC3\xA9 \xD0\x96");
    unset_environment("VYN_TEST_UNSET");
  }
  static void TearDownTestSuite() {
    unset_environment("VYN_TEST_FOLDER");
    unset_environment("VYN_TEST_WIDE");
  }
};

TEST_P(ExpandEnvironment, ReplacesSetVariablesOnly) {
  // Only set names are replaced; an unset %NAME% and a lone '%' stay as written. VYN_TEST_WIDE
  // checks that a UTF-8 value comes back with the same bytes.
  EXPECT_EQ(expand_environment(GetParam().text), GetParam().expanded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandEnvironment,
    testing::Values(
        ExpandCase{"Plain", "no variables", "no variables"},
        ExpandCase{"Set", "%VYN_TEST_FOLDER%\\Vynmark\\Agent", "C:\\Data\\Vynmark\\Agent"},
        ExpandCase{"Unset", "%VYN_TEST_UNSET%\\Vynmark", "%VYN_TEST_UNSET%\\Vynmark"},
        ExpandCase{"NonAscii", "[%VYN_TEST_WIDE%]", "[caf\xC3\xA9 \xD0\x96]"},
        ExpandCase{"LonePercent", "100% sure", "100% sure"},
        ExpandCase{"Twice", "%VYN_TEST_FOLDER%;%VYN_TEST_FOLDER%", "C:\\Data;C:\\Data"}),
    test::CaseName());

// $NAME and ${NAME} as Python's os.path.expandvars reads them, a leading ~ as the home folder;
// %NAME% on Windows only (elsewhere a path may hold a '%' of its own).
TEST_F(ExpandEnvironment, ExpandsAPathAsAnsiblesPathType) {
  // The home variable is read through expand_environment and set back at the end. Setting it to
  // "/home/admin" on both hosts lets the ~ rows share one expectation.
  const bool windows = path_separator() == '\\';
  const std::string home_variable = windows ? "USERPROFILE" : "HOME";
  const std::string home = expand_environment("%" + home_variable + "%");
  set_environment(home_variable, "/home/admin");
  struct Case {
    std::string_view path;
    std::string expanded;
  };
  // A $NAME runs to the first character that cannot be part of a name, so "$VYN_TEST_FOLDERx"
  // names an unset variable and stays. In "$$VYN_TEST_FOLDER" the first '$' stays and the second
  // starts the name. ~ expands only at the start, and only alone or before '/'.
  for (const Case& c : std::vector<Case>{
           {"$VYN_TEST_FOLDER/x", "C:\\Data/x"},
           {"${VYN_TEST_FOLDER}x", "C:\\Datax"},
           {"$VYN_TEST_FOLDERx", "$VYN_TEST_FOLDERx"},
           {"$VYN_TEST_UNSET/x", "$VYN_TEST_UNSET/x"},
           {"${VYN_TEST_FOLDER", "${VYN_TEST_FOLDER"},
           {"a$", "a$"},
           {"$$VYN_TEST_FOLDER", "$C:\\Data"},
           {"~", "/home/admin"},
           {"~/config.ini", "/home/admin/config.ini"},
           {"~admin/config.ini", "~admin/config.ini"},
           {"a/~/b", "a/~/b"},
           {"%VYN_TEST_FOLDER%\\x", windows ? "C:\\Data\\x" : "%VYN_TEST_FOLDER%\\x"}}) {
    EXPECT_EQ(expand_user_path(c.path), c.expanded) << c.path;
  }
  set_environment(home_variable, home);
}

TEST(Environment, ExecutablePathNamesThisProgram) {
  const std::string path = executable_path();
  ASSERT_FALSE(path.empty());
  EXPECT_NE(path.find("vyn_platform_tests"), std::string::npos) << path;
  // The last separator sits exactly where parent_path ends, so parent_path drops the final name
  // together with its separator.
  EXPECT_EQ(path.rfind(path_separator()), parent_path(path).size()) << path;
}

TEST(Environment, CurrentDirectoryIsTheProcesssCurrentFolder) {
  const auto expected = std::filesystem::current_path().u8string();
  // u8string returns char8_t characters, so they are copied byte by byte into a std::string for
  // the comparison.
  EXPECT_EQ(current_directory(), std::string(expected.begin(), expected.end()));
}

TEST(Environment, JoinAndParentUseTheSystemSeparator) {
  const std::string sep(1, path_separator());
  EXPECT_EQ(join_path("a", "b.ini"), "a" + sep + "b.ini");
  EXPECT_EQ(parent_path(join_path(join_path("a", "b"), "c")), join_path("a", "b"));
  // A name without a separator has an empty parent.
  EXPECT_EQ(parent_path("file.ini"), "");
}

}  // namespace
}  // namespace vyn::platform
