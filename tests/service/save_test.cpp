/*
 * Tests save_changes and update_settings_file against a real file in a temporary folder. The
 * SaveTest fixture writes `original`, reads it into a Config and wraps its dbStore section in an
 * AgentModel. A test sets pending changes on the model and saves, then checks the bytes on disk,
 * the Config's document and the model's pending changes. Every save rewrites the whole file in one
 * write format, and a failed save must leave all three as they were. Other tests change the file
 * under the save: another writer edits it, or it is removed, no longer reads as settings, or is
 * locked.
 */
#include "service/save.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/file_lock.h"
#include "service/agent_model.h"
#include "service/config.h"
#include "service/errors.h"
#include "service/settings_file.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

namespace vyn::service {
namespace {

// Holds forms the write format changes: a comment line, the capitalized key Debug and a ':'
// separator, which rewritten_head shows dropped, lowered and turned into " = ". db_database refers
// to db_host through %(db_host)s, and dbBackup has no db_user of its own, so it takes the one in
// DEFAULT.
constexpr std::string_view original =
    "# Agent settings\n"
    "[DEFAULT]\n"
    "Debug = no\n"
    "db_user = shared_user\n"
    "\n"
    "[server]\n"
    "host: agent.example\n"
    "\n"
    "[dbStore]\n"
    "id = 42\n"
    "password = key1\n"
    "db_host = sql01\n"
    "db_database = %(db_host)s_retail\n"
    "db_user = local_user\n"
    "db_password = secret\n"
    "\n"
    "[dbBackup]\n"
    "id = 43\n";

class SaveTest : public testing::Test {
 protected:
  // Reads the file on disk, not the document config_ holds.
  std::string file_bytes() const { return dir_.read("config.ini"); }

  // Pending changes as "key=value", in the order get_changes gives them.
  std::vector<std::string> pending() const {
    std::vector<std::string> entries;
    for (const auto& [key, value] : model_.get_changes()) entries.push_back(key + "=" + value);
    return entries;
  }

  // Saving must fail and leave file, document and pending changes exactly as they were.
  void expect_failed_save_changes_nothing() {
    const std::string bytes = file_bytes();
    const IniDocument document = config_.get_config_parser();
    const std::vector<std::string> changes = pending();
    const std::string section = model_.section_id();
    // Any exception type passes here; the checks after it show the file, the document, the pending
    // changes and the section id (which a rename alters) are all as they were.
    EXPECT_THROW(save_changes(config_, model_), std::exception);
    EXPECT_EQ(file_bytes(), bytes);
    EXPECT_EQ(config_.get_config_parser(), document);
    EXPECT_EQ(pending(), changes);
    EXPECT_EQ(model_.section_id(), section);
  }

  // Members start in this order: the folder exists before path_ is written, and config_ reads the
  // file before model_ is built on it.
  test::TempDir dir_;
  std::string path_ = dir_.write("config.ini", original);
  Config config_{ConfigLocation::for_file(path_)};
  AgentModel model_{config_, "dbStore"};
};

// The part of the file before [dbStore], as every save here writes it: CRLF line ends, a blank
// line after each section, the comment gone, keys lowered and separators written as " = ".
constexpr std::string_view rewritten_head =
    "[DEFAULT]\r\ndebug = no\r\ndb_user = shared_user\r\n\r\n"
    "[server]\r\nhost = agent.example\r\n\r\n";

TEST_F(SaveTest, NothingPendingRewritesInTheWriteFormat) {
  save_changes(config_, model_);
  EXPECT_EQ(file_bytes(), std::string(rewritten_head) +
                              "[dbStore]\r\nid = 42\r\npassword = key1\r\ndb_host = sql01\r\n"
                              "db_database = %(db_host)s_retail\r\ndb_user = local_user\r\n"
                              "db_password = secret\r\n\r\n"
                              "[dbBackup]\r\nid = 43\r\n\r\n");
}

// Values are stored raw and expanded when read. "new%%key" stays as written in the file and reads
// back as "new%key", and db_database, built from db_host, now reads "sql02_retail". Each changed
// line stays where it was, and the empty value keeps its "db_password = " form.
TEST_F(SaveTest, PendingChangesChangeOnlyTheirLinesInOrder) {
  model_.set("db_host", "sql02");
  model_.set("db_password", "");
  model_.set("password", "new%%key");
  save_changes(config_, model_);
  EXPECT_EQ(file_bytes(), std::string(rewritten_head) +
                              "[dbStore]\r\nid = 42\r\npassword = new%%key\r\ndb_host = sql02\r\n"
                              "db_database = %(db_host)s_retail\r\ndb_user = local_user\r\n"
                              "db_password = \r\n\r\n"
                              "[dbBackup]\r\nid = 43\r\n\r\n");
  EXPECT_TRUE(model_.get_changes().empty());
  EXPECT_EQ(model_.get_db_database(), "sql02_retail");
  EXPECT_EQ(model_.get_password(), "new%key");
}

// dbBackup took db_user from DEFAULT; the change adds an own key at the end of dbBackup and leaves
// DEFAULT's value alone.
TEST_F(SaveTest, KeyInheritedFromDefaultIsWrittenAtSectionEnd) {
  AgentModel backup(config_, "dbBackup");
  backup.set("db_user", "backup_user");
  save_changes(config_, backup);
  EXPECT_EQ(config_.get_db_user("dbBackup"), "backup_user");
  EXPECT_EQ(config_.get_config_parser().get("DEFAULT", "db_user"), "shared_user");
  EXPECT_NE(file_bytes().find("[dbBackup]\r\nid = 43\r\ndb_user = backup_user\r\n\r\n"),
            std::string::npos);
}

// The value is written with its blanks, but reading trims them, so it comes back as "spaced".
TEST_F(SaveTest, BlanksAtValueEndsAreWrittenButNotReadBack) {
  model_.set("db_host", "  spaced  ");
  save_changes(config_, model_);
  EXPECT_NE(file_bytes().find("db_host =   spaced  \r\n"), std::string::npos);
  EXPECT_EQ(model_.get_db_host(), "spaced");
}

// "50%" is no valid interpolation, so the whole save fails and db_host's change is not written
// either.
TEST_F(SaveTest, LonePercentIsRefusedAndNothingChanges) {
  model_.set("db_host", "sql02");
  model_.set("db_password", "50%");
  expect_failed_save_changes_nothing();
}

// Renaming to "Shop" makes the section dbShop, placed after dbBackup. Keys are expanded from the
// values before the pending change, so db_database reads sql01_retail while db_host holds sql09.
TEST_F(SaveTest, RenameMovesOwnKeysToANewLastSection) {
  model_.set("db_host", "sql09");
  model_.set("name", "Shop");
  save_changes(config_, model_);
  EXPECT_EQ(config_.get_agent_sections(), (std::vector<std::string>{"dbBackup", "dbShop"}));
  // Own keys, expanded, except db_user (DEFAULT holds it); then the pending change.
  EXPECT_EQ(file_bytes(), std::string(rewritten_head) +
                              "[dbBackup]\r\nid = 43\r\n\r\n"
                              "[dbShop]\r\nid = 42\r\npassword = key1\r\ndb_host = sql09\r\n"
                              "db_database = sql01_retail\r\ndb_password = secret\r\n\r\n");
  EXPECT_EQ(model_.get_name(), "Shop");
  EXPECT_TRUE(model_.get_changes().empty());
}

// The second save finds the model's section under its new name.
TEST_F(SaveTest, SecondSaveAfterRenameWorks) {
  model_.set("name", "Shop");
  save_changes(config_, model_);
  model_.set("db_host", "again");
  save_changes(config_, model_);
  EXPECT_EQ(config_.get_db_host("dbShop"), "again");
}

TEST_F(SaveTest, RenameToTheCurrentNameFails) {
  model_.set("name", "Store");
  expect_failed_save_changes_nothing();
}

// "Backup" would make dbBackup, which exists; db_host's change is not saved either.
TEST_F(SaveTest, RenameToAnExistingSectionFails) {
  model_.set("db_host", "sql02");
  model_.set("name", "Backup");
  expect_failed_save_changes_nothing();
}

TEST_F(SaveTest, RenameOfAValueWithAnEscapedPercentFails) {
  // The copy arrives expanded ("%" alone), which the document refuses.
  config_.get_config_parser().set("dbStore", "password", "50%%");
  // The file is written to match, so the save finds the same "50%%" value on disk.
  dir_.write("config.ini", config_.get_config_parser().write());
  model_.set("name", "Shop");
  expect_failed_save_changes_nothing();
}

TEST_F(SaveTest, MissingSectionFails) {
  AgentModel ghost(config_, "dbGhost");
  ghost.set("db_host", "x");
  EXPECT_THROW(save_changes(config_, ghost), MissingSectionError);
  EXPECT_EQ(file_bytes(), original);
}

TEST_F(SaveTest, MissingFolderFailsAndKeepsChanges) {
  Config elsewhere(ConfigLocation::for_file(dir_.file("absent/config.ini")));
  elsewhere.get_config_parser().add_section("db");
  AgentModel model(elsewhere, "db");
  model.set("db_host", "x");
  // The change stays pending and is not applied to the in-memory document either.
  EXPECT_THROW(save_changes(elsewhere, model), std::exception);
  EXPECT_EQ(model.get_changes().size(), 1U);
  EXPECT_FALSE(elsewhere.get_config_parser().own_keys("db")->contains("db_host"));
}

TEST_F(SaveTest, MultiLineValueRoundTrips) {
  model_.set("db_host", "line one\nline two");
  save_changes(config_, model_);
  // A line break in a value is written as CRLF and a tab, a continuation the reader joins back
  // with "\n".
  EXPECT_NE(file_bytes().find("db_host = line one\r\n\tline two\r\n"), std::string::npos);
  EXPECT_EQ(model_.get_db_host(), "line one\nline two");
}

// A file that was missing when the settings were read is someone else's: its settings are kept.
TEST_F(SaveTest, FileCreatedAfterAMissingReadKeepsItsSettings) {
  // late reads late.ini while it does not exist yet; the file is written afterwards, so the update
  // finds settings it never read and reports them as kept.
  Config late(ConfigLocation::for_file(dir_.file("late.ini")));
  dir_.write("late.ini", original);
  const SettingsFileUpdate update = update_settings_file(
      late, [](IniDocument& document) { document.set("dbBackup", "db_host", "sql03"); });
  EXPECT_TRUE(update.kept_changes_made_elsewhere);
  EXPECT_EQ(late.get_db_host("dbStore"), "sql01");
  EXPECT_EQ(late.get_db_host("dbBackup"), "sql03");
  EXPECT_NE(dir_.read("late.ini").find("[dbStore]\r\nid = 42\r\n"), std::string::npos);
}

// Another writer changed the file after the window read it; the save keeps those changes and
// puts the pending ones on top.
struct ElsewhereCase {
  const char* name;
  // The other writer's change, made as `vynconfig set` makes it.
  std::function<void(IniDocument&)> elsewhere;
  std::vector<std::pair<std::string, std::string>> pending;
  // Section, key and the value expected afterwards, in the file and in the document.
  std::vector<std::array<std::string, 3>> expected;
};

class SaveAfterChangesElsewhere : public SaveTest,
                                  public testing::WithParamInterface<ElsewhereCase> {};

TEST_P(SaveAfterChangesElsewhere, KeepsThemAndPutsThePendingChangesOnTop) {
  Config other(ConfigLocation::for_file(path_));
  // Another Config writes through update_settings_file, so config_ still holds the document from
  // before.
  update_settings_file(other, GetParam().elsewhere);
  for (const auto& [key, value] : GetParam().pending) model_.set(key, value);

  const SettingsFileUpdate update = save_changes(config_, model_);

  // The save merges: the other writer's changes stay, the pending keys go on top, and config_'s
  // document matches the file afterwards.
  EXPECT_TRUE(update.kept_changes_made_elsewhere);
  EXPECT_TRUE(model_.get_changes().empty());
  const Config reread(ConfigLocation::for_file(path_));
  for (const auto& [section, key, value] : GetParam().expected) {
    EXPECT_EQ(reread.get_config_parser().get(section, key), value) << section << " " << key;
    EXPECT_EQ(config_.get_config_parser().get(section, key), value) << section << " " << key;
  }
  // The next save starts from what this one wrote.
  EXPECT_FALSE(save_changes(config_, model_).kept_changes_made_elsewhere);
}

// In ThePendingKeyWins both writers set db_host and the pending "mine" wins, while db_user keeps
// "theirs". In RenameCarriesTheValuesOnDisk the rotated password shows up under dbShop, so the
// rename copies from the file as it now reads.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveAfterChangesElsewhere,
    testing::Values(
        ElsewhereCase{"RotatedPassword",
                      [](IniDocument& d) { d.set("dbStore", "db_password", "rotated"); },
                      {{"db_user", "new_user"}},
                      {{"dbStore", "db_password", "rotated"}, {"dbStore", "db_user", "new_user"}}},
        ElsewhereCase{"AddedSection",
                      [](IniDocument& d) {
                        d.add_section("dbOther");
                        d.set("dbOther", "id", "7");
                      },
                      {{"db_host", "sql02"}},
                      {{"dbOther", "id", "7"}, {"dbStore", "db_host", "sql02"}}},
        ElsewhereCase{"ChangedDefault",
                      [](IniDocument& d) { d.set("DEFAULT", "debug", "yes"); },
                      {{"db_host", "sql02"}},
                      {{"DEFAULT", "debug", "yes"}, {"dbStore", "db_host", "sql02"}}},
        ElsewhereCase{"ThePendingKeyWins",
                      [](IniDocument& d) {
                        d.set("dbStore", "db_host", "theirs");
                        d.set("dbStore", "db_user", "theirs");
                      },
                      {{"db_host", "mine"}},
                      {{"dbStore", "db_host", "mine"}, {"dbStore", "db_user", "theirs"}}},
        ElsewhereCase{"RenameCarriesTheValuesOnDisk",
                      [](IniDocument& d) { d.set("dbStore", "db_password", "rotated"); },
                      {{"name", "Shop"}},
                      {{"dbShop", "db_password", "rotated"}, {"dbShop", "id", "42"}}}),
    test::CaseName());

// The hand-written file holds only dbStore, with no DEFAULT; the save builds on it, so the other
// sections are gone and db_host is added at the section's end.
TEST_F(SaveTest, AFileChangedByHandIsTakenAsItIsNow) {
  model_.set("db_host", "sql02");
  dir_.write("config.ini", "[dbStore]\nid = 42\ndb_user = edited\n");
  EXPECT_TRUE(save_changes(config_, model_).kept_changes_made_elsewhere);
  EXPECT_EQ(file_bytes(), "[dbStore]\r\nid = 42\r\ndb_user = edited\r\ndb_host = sql02\r\n\r\n");
  EXPECT_EQ(config_.get_agent_sections(), std::vector<std::string>{"dbStore"});
}

// When the file no longer reads (or is gone), nothing is saved and nothing is lost.
TEST_F(SaveTest, AFileThatNoLongerReadsRefusesTheSave) {
  model_.set("db_host", "sql02");
  const std::string broken = "[dbStore]\nid = 42\nthis line is no setting\n";
  dir_.write("config.ini", broken);
  const IniDocument document = config_.get_config_parser();
  try {
    save_changes(config_, model_);
    ADD_FAILURE() << "saved";
  } catch (const SettingsError& error) {
    // The message starts with the path and the failing line, counted from 1: "this line is no
    // setting" is the third line of broken.
    EXPECT_EQ(std::string(error.what()).find(path_ + ":3: "), 0U) << error.what();
    EXPECT_NE(std::string(error.what()).find("nothing is saved"), std::string::npos);
  }
  EXPECT_EQ(file_bytes(), broken);
  EXPECT_EQ(config_.get_config_parser(), document);
  EXPECT_EQ(pending(), std::vector<std::string>{"db_host=sql02"});
}

TEST_F(SaveTest, AFileRemovedMeanwhileIsNotWrittenAgain) {
  model_.set("db_host", "sql02");
  std::filesystem::remove(dir_.path() / "config.ini");
  EXPECT_THROW(save_changes(config_, model_), SettingsError);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "config.ini"));
  EXPECT_EQ(pending(), std::vector<std::string>{"db_host=sql02"});
}

// A writer that keeps the lock past the wait: the save fails naming the file, nothing changes.
TEST_F(SaveTest, ALockHeldElsewhereFailsTheSaveAfterTheWait) {
  model_.set("db_host", "sql02");
  const platform::FileLock held(path_);
  std::chrono::milliseconds waited{0};
  try {
    // bound caps the total wait, and sleep replaces the real pause, so the test adds up the pauses
    // without waiting. `held` keeps the lock the whole time, and the pauses come to exactly 300
    // ms.
    save_changes(config_, model_,
                 {.bound = std::chrono::milliseconds(300),
                  .sleep = [&](std::chrono::milliseconds pause) { waited += pause; }});
    ADD_FAILURE() << "saved";
  } catch (const platform::FileLockTimeout& error) {
    EXPECT_EQ(std::string(error.what()).find(path_ + ": another program is changing this file"), 0U)
        << error.what();
  }
  EXPECT_EQ(waited, std::chrono::milliseconds(300));
  EXPECT_EQ(file_bytes(), original);
  EXPECT_EQ(pending(), std::vector<std::string>{"db_host=sql02"});
}

// Values that the write format would change on the way back, and values it keeps. Blanks and
// empty lines around the whole value are the format's to drop.
struct ReadBackCase {
  const char* name;
  std::string_view value;
  std::optional<std::string_view> read_back;  // nothing: the save is refused
};

class SaveReadBack : public SaveTest, public testing::WithParamInterface<ReadBackCase> {};

TEST_P(SaveReadBack, RefusesValuesThatWouldNotReadBack) {
  // db_host is set too, so a refused save also shows that other changes are not written.
  model_.set("db_host", "sql02");
  model_.set("db_password", std::string(GetParam().value));
  if (GetParam().read_back) {
    save_changes(config_, model_);
    EXPECT_EQ(config_.get_db_password("dbStore"), *GetParam().read_back);
    return;
  }
  try {
    save_changes(config_, model_);
    ADD_FAILURE() << "saved";
  } catch (const RefusedChangeError& error) {
    EXPECT_NE(std::string(error.what()).find("'db_password' in section 'dbStore'"),
              std::string::npos)
        << error.what();
  }
  // After the refusal the helper saves once more; that save must fail as well and leave the state
  // as it was.
  expect_failed_save_changes_nothing();
}

// A value is refused when the format would change it. In "a\n#b" the second line would read back
// as a comment, in "a\n  b" the indentation would be lost, and in "a \nb" the blank before the
// break would be lost. Empty lines inside the value or at its start are kept, so "\nb" reads back
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveReadBack,
    testing::Values(ReadBackCase{"ContinuationBeginsWithHash", "a\n#b", std::nullopt},
                    ReadBackCase{"ContinuationBeginsWithSemicolon", "a\n;b", std::nullopt},
                    ReadBackCase{"ContinuationIndented", "a\n  b", std::nullopt},
                    ReadBackCase{"BlankBeforeALineBreak", "a \nb", std::nullopt},
                    ReadBackCase{"BlankLineWithBlanks", "a\n \nb", std::nullopt},
                    ReadBackCase{"BlanksAroundTheValue", "  a  ", "a"},
                    ReadBackCase{"EmptyLinesAtTheEnd", "a\n\n", "a"},
                    ReadBackCase{"EmptyLineInside", "a\n\nb", "a\n\nb"},
                    ReadBackCase{"EmptyFirstLine", "\nb", "\nb"},
                    ReadBackCase{"HashInsideALine", "a\nb # c", "a\nb # c"}),
    test::CaseName());

}  // namespace
}  // namespace vyn::service
