/*
 * Tests the elevation logic that needs no process. decide_launch is checked on argv and admin
 * state. detail::absolute_path takes an explicit separator, so both the POSIX and the Windows
 * rules run on any host. build_relaunch_parameters is checked against a fixed absolute base folder
 * chosen by the host's separator.
 */
#include "platform/elevation.h"

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "support/case_name.h"

namespace vyn::platform {
namespace {

// argv includes the program path as its first element; expected is the LaunchDecision
// decide_launch must return.
struct DecideCase {
  const char* name;
  std::vector<std::string> argv;
  bool is_admin;
  LaunchDecision expected;
};

class DecideLaunch : public testing::TestWithParam<DecideCase> {};

// The rows show three rules. An admin always runs. Otherwise, only an exact lower-case "noadmin"
// or "asadmin" with no padding, in argv's last element, gives run_without_rights. Anything else
// asks for a relaunch, even when argv[0] alone is that word.
TEST_P(DecideLaunch, LooksAtTheLastElementOnly) {
  EXPECT_EQ(decide_launch(GetParam().argv, GetParam().is_admin), GetParam().expected);
}

// These short aliases keep each row below on one line.
constexpr auto run = LaunchDecision::run;
constexpr auto unelevated = LaunchDecision::run_without_rights;
constexpr auto relaunch = LaunchDecision::relaunch;

INSTANTIATE_TEST_SUITE_P(
    Cases, DecideLaunch,
    testing::Values(DecideCase{"NoArguments", {"cm"}, false, relaunch},
                    DecideCase{"Noadmin", {"cm", "noadmin"}, false, unelevated},
                    DecideCase{"Asadmin", {"cm", "x", "asadmin"}, false, unelevated},
                    DecideCase{"NoadminNotLast", {"cm", "noadmin", "x"}, false, relaunch},
                    DecideCase{"CapitalMarker", {"cm", "NOADMIN"}, false, relaunch},
                    DecideCase{"MixedCaseMarker", {"cm", "AsAdmin"}, false, relaunch},
                    DecideCase{"MarkerWithBlank", {"cm", "noadmin "}, false, relaunch},
                    DecideCase{"ProgramPathIsTheLastElement", {"noadmin"}, false, unelevated},
                    DecideCase{"AdminWithoutArguments", {"cm"}, true, run},
                    DecideCase{"AdminWithNoadmin", {"cm", "noadmin"}, true, run},
                    DecideCase{"AdminWithAsadmin", {"cm", "asadmin"}, true, run}),
    test::CaseName());

// separator picks the rule set: '/' for POSIX, '\\' for Windows. On Windows '/' is also taken as a
// separator, as WinForwardSlashes shows.
struct PathCase {
  const char* name;
  char separator;
  std::string_view path;
  std::string_view current_dir;
  std::string_view expected;
};

class AbsolutePath : public testing::TestWithParam<PathCase> {};

TEST_P(AbsolutePath, ResolvesAgainstTheCurrentFolder) {
  const PathCase& c = GetParam();
  // The result is normalized: "." and ".." steps are resolved, doubled and trailing separators are
  // dropped, and ".." above the root stops there. For example, "./bin/../cm" under "/opt/vyn"
  // gives "/opt/vyn/cm".
  EXPECT_EQ(detail::absolute_path(c.path, c.current_dir, c.separator), c.expected);
}

// On Windows, "D:cm.exe" from a current folder on C: resolves to D:'s root. "c:cm.exe" matches the
// current drive whatever its case. A leading single backslash under a UNC current folder resolves
// to the share's root.
INSTANTIATE_TEST_SUITE_P(
    Cases, AbsolutePath,
    testing::Values(
        PathCase{"PosixRelative", '/', "cm", "/opt/vyn", "/opt/vyn/cm"},
        PathCase{"PosixDotSteps", '/', "./bin/../cm", "/opt/vyn", "/opt/vyn/cm"},
        PathCase{"PosixAbsolute", '/', "/usr//bin/./cm/", "/opt/vyn", "/usr/bin/cm"},
        PathCase{"PosixAboveTheRoot", '/', "../../../cm", "/opt/vyn", "/cm"},
        PathCase{"PosixEmpty", '/', "", "/opt/vyn/", "/opt/vyn"},
        PathCase{"PosixBlanks", '/', "my app/cm", "/opt/vyn", "/opt/vyn/my app/cm"},
        PathCase{"PosixBackslashIsAName", '/', "a\\b", "/x", "/x/a\\b"},
        PathCase{"WinRelative", '\\', "cm.exe", "C:\\Program Files\\Vyn",
                 "C:\\Program Files\\Vyn\\cm.exe"},
        PathCase{"WinDotSteps", '\\', ".\\bin\\..\\cm.exe", "C:\\Vyn", "C:\\Vyn\\cm.exe"},
        PathCase{"WinForwardSlashes", '\\', "bin/cm.exe", "C:\\Vyn", "C:\\Vyn\\bin\\cm.exe"},
        PathCase{"WinAbsolute", '\\', "D:\\x\\..\\y.exe", "C:\\Vyn", "D:\\y.exe"},
        PathCase{"WinAboveTheRoot", '\\', "..\\..\\..\\cm.exe", "C:\\Vyn", "C:\\cm.exe"},
        PathCase{"WinRootOfTheCurrentDrive", '\\', "\\tools\\cm.exe", "C:\\Vyn",
                 "C:\\tools\\cm.exe"},
        PathCase{"WinSameDriveRelative", '\\', "c:cm.exe", "C:\\Vyn", "C:\\Vyn\\cm.exe"},
        PathCase{"WinOtherDriveRelative", '\\', "D:cm.exe", "C:\\Vyn", "D:\\cm.exe"},
        PathCase{"WinUnc", '\\', "\\\\srv\\share\\..\\cm.exe", "C:\\Vyn", "\\\\srv\\share\\cm.exe"},
        PathCase{"WinUncCurrentFolder", '\\', "\\cm.exe", "\\\\srv\\share\\dir",
                 "\\\\srv\\share\\cm.exe"},
        PathCase{"WinDriveRoot", '\\', "..", "C:\\Vyn", "C:\\"}),
    test::CaseName());

// Each step of expected is joined onto the base with join_path, so the expectation uses the host's
// separator; rest is then appended unchanged.
struct ParameterCase {
  const char* name;
  std::vector<std::string> argv;
  std::vector<std::string> expected;  // joined with the system separator, then " ..."
  std::string_view rest;
};

class RelaunchParameters : public testing::TestWithParam<ParameterCase> {};

TEST_P(RelaunchParameters, AreTheAbsoluteProgramPathTheArgumentsAndAsadmin) {
  // The base is absolute on either host, so argv[0] resolves against it the same way in every row.
  const std::string base = path_separator() == '/' ? "/opt/vyn" : "C:\\Vyn";
  std::string expected = base;
  // For example, on POSIX {"my app", "cm"} gives "/opt/vyn/my app/cm", followed by " a b c
  // asadmin". Blanks inside words stay unquoted, and "asadmin" ends every row even when "noadmin"
  // comes earlier.
  for (const std::string& step : GetParam().expected) expected = join_path(expected, step);
  expected.append(GetParam().rest);
  EXPECT_EQ(build_relaunch_parameters(GetParam().argv, base), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelaunchParameters,
    testing::Values(
        ParameterCase{"NoArguments", {"config_manager"}, {"config_manager"}, " asadmin"},
        ParameterCase{
            "NoadminNotLast", {"./bin/../cm", "noadmin", "x"}, {"cm"}, " noadmin x asadmin"},
        ParameterCase{
            "BlanksUnquoted", {"my app/cm", "a b", "c"}, {"my app", "cm"}, " a b c asadmin"}),
    test::CaseName());

}  // namespace
}  // namespace vyn::platform
