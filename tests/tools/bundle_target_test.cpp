// Where `vynconfig bundle` may write: never over a file without --force, and never over the
// settings file or a log it gathers, whatever the option.
#include <gtest/gtest.h>

#include <sstream>

#include "support/case_name.h"
#include "support/temp_dir.h"
#include "tools/vynconfig.h"

namespace vyn::tools {
namespace {

// The settings written to config.ini and passed with --file on every run, so config.ini is both
// the settings file and a file the bundle gathers.
constexpr std::string_view settings = "[DEFAULT]\nstatus_port = 1\n\n[dbStore]\nid = 1\n";
// Each existing target starts with this text; a refused run must leave it unchanged.
constexpr std::string_view old_content = "what was there before\n";

// One row: status is the expected exit status (0 written, 1 refused), and gathered names the file
// the error must cite, null when the only refusal is the lack of --force.
struct TargetCase {
  const char* name;
  const char* target;  // in the data folder
  bool force;
  int status;
  const char* gathered;  // the gathered file the target is, if it is one
};

// Every test gets a fresh folder with config.ini, three logs and out.zip, so each target except
// new.zip already exists.
class BundleTarget : public testing::TestWithParam<TargetCase> {
 protected:
  test::TempDir dir;
  // Members start in declaration order, so dir exists before config.ini is written into it.
  std::string settings_file = dir.write("config.ini", settings);

  BundleTarget() {
    dir.write("agent.log", old_content);
    dir.write("monitor.log", old_content);
    dir.write("config_manager.log", old_content);
    dir.write("out.zip", old_content);
  }
};

TEST_P(BundleTarget, IsWrittenOverOnlyWithForceAndNeverOverWhatItGathers) {
  const TargetCase& c = GetParam();
  const std::string target = dir.file(c.target);
  std::vector<std::string> words{"--file", settings_file, "bundle", target};
  if (c.force) words.push_back("--force");
  // Compared only when the run is refused, to show the target stayed byte for byte as it was.
  const std::string before = dir.read(c.target);
  std::ostringstream out;
  std::ostringstream err;

  EXPECT_EQ(run_vynconfig(words, out, err), c.status) << err.str();

  if (c.status == 0) {
    EXPECT_EQ(out.str(), target + "\n");
    // A ZIP archive begins with the bytes PK, so this shows the bundle replaced the old text.
    EXPECT_EQ(dir.read(c.target).substr(0, 2), "PK");
    return;
  }
  // A gathered file gets the never-written-over reason even with --force, as in
  // SettingsFileWithForce; out.zip without --force gets the exists-already reason.
  const std::string why = c.gathered ? "is " + dir.file(c.gathered) +
                                           ", which the bundle gathers; it is never written over"
                                     : "exists already; use --force to replace it";
  EXPECT_EQ(err.str(), "vynconfig: " + target + ": " + why + "\n");
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(dir.read(c.target), before);
}

// Only out.zip with --force and the new file are written; --force never unlocks a gathered file.
INSTANTIATE_TEST_SUITE_P(
    Targets, BundleTarget,
    testing::Values(TargetCase{"ExistingFileWithoutForce", "out.zip", false, 1, nullptr},
                    TargetCase{"ExistingFileWithForce", "out.zip", true, 0, nullptr},
                    TargetCase{"NewFile", "new.zip", false, 0, nullptr},
                    TargetCase{"SettingsFileWithoutForce", "config.ini", false, 1, "config.ini"},
                    TargetCase{"SettingsFileWithForce", "config.ini", true, 1, "config.ini"},
                    // Another spelling of the same file is the same file.
                    TargetCase{"SettingsFileByAnotherName", "./config.ini", true, 1, "config.ini"},
                    TargetCase{"AgentLogWithForce", "agent.log", true, 1, "agent.log"},
                    TargetCase{"ProgramLogWithForce", "config_manager.log", true, 1,
                               "config_manager.log"}),
    test::CaseName());

}  // namespace
}  // namespace vyn::tools
