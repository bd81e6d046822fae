// vynconfig test-db: section problems are named before any connection is attempted.
#include <gtest/gtest.h>

#include <sstream>

#include "support/temp_dir.h"
#include "tools/vynconfig.h"

namespace vyn::tools {
namespace {

TEST(TestDbArguments, SectionProblemsAreNamedAndNothingIsAttempted) {
  const test::TempDir folder;
  // dbBroken is the only agent section and lacks db_host and the other database keys; server is
  // not an agent section; empty.ini has no agent section at all.
  const std::string settings =
      folder.write("config.ini", "[server]\nhost = example\n[dbBroken]\nid = 44\npassword = key\n");
  const std::string empty = folder.write("empty.ini", "[server]\nhost = example\n");
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string message;
  };
  // Without --section, test-db takes the first agent section, here dbBroken, and names its first
  // missing key; a word after the command is a usage error, status 2, with the command's usage.
  for (const Case& c :
       {Case{{"--file", settings, "test-db"}, 1, "no key 'db_host' in section 'dbBroken'"},
        Case{{"--file", settings, "test-db", "--section", "server"},
             1,
             "'server' is not an agent section"},
        Case{{"--file", settings, "test-db", "--section", "dbMissing"}, 1, "dbMissing"},
        Case{{"--file", empty, "test-db"}, 1, "empty.ini: no agent section"},
        // As the window says it, not as a file without the agent section.
        Case{{"--file", folder.file("absent.ini"), "test-db"},
             1,
             "absent.ini: the file is missing or cannot be read"},
        Case{{"--file", settings, "test-db", "extra"}, 2, "test-db [--section NAME]"}}) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_vynconfig(c.words, out, err), c.status) << c.message;
    // Standard output stays empty in every case, since each problem is found before anything
    // connects.
    EXPECT_EQ(out.str(), "");
    // Each case checks only that its message appears somewhere in standard error.
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  }
}

}  // namespace
}  // namespace vyn::tools
