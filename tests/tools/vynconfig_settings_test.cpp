/*
 * Drives run_vynconfig in-process on a temporary config.ini and compares exit status and exact
 * output for check, get, set, unset, apply, dump, help and version. Each VynconfigTest run puts
 * --file and the current path_ in front, so a test that rewrites the file or points path_
 * elsewhere changes what the next run reads. Standard error is stripped of lines beginning
 * "warning: " before it is compared. The checks cover the order of check's problems, masking of
 * secrets, refusals that leave the file unchanged, backups, control characters written out in
 * messages, a bound on nested expansion, and the exit statuses 0, 1 and 2.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "diagnostics/version.h"
#include "platform/text_codec.h"
#include "support/temp_dir.h"
#include "tools/vynconfig.h"

namespace vyn::tools {
namespace {

// Exit status and both streams' text from one in-process run.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// The messages without the warnings about who else may use the temporary folder, which depend
// on the machine (the folder's own tests look at them).
std::string without_folder_warnings(const std::string& err) {
  // Kept lines get their newline back, so an empty err stays empty and a kept one always ends in a
  // newline.
  std::istringstream lines(err);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("warning: ")) kept += line + "\n";
  }
  return kept;
}

class VynconfigTest : public testing::Test {
 protected:
  Outcome run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--file", path_});
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_vynconfig(args, out, err);
    return {status, out.str(), without_folder_warnings(err.str())};
  }

  test::TempDir dir_;
  // DEFAULT holds a secret and root; dbStore takes %(root)s in db_database and has broken = 50%,
  // whose lone % cannot expand; later tests count on these keys and their order.
  std::string path_ = dir_.write(
      "config.ini",
      "[DEFAULT]\nstatus_authkey = topsecret\nroot = C:\\Vyn\n\n"
      "[dbStore]\nid = 42\npassword = agentkey\ndb_host = sql01\ndb_database = %(root)s\\db\n"
      "db_user = u\ndb_password = dbsecret\nbroken = 50%\n");
};

TEST_F(VynconfigTest, CheckAcceptsCompleteAgentSectionsOfUsableValues) {
  // %(status_port)s reaches into DEFAULT from server, and 100%% stands for a literal percent sign,
  // so every value expands.
  dir_.write("config.ini",
             "[DEFAULT]\nstatus_port = 9854\ndebug = Off\nroot = C:\\Vyn\n\n"
             "[server]\nport = %(status_port)s\n\n"
             "[dbStore]\nid = 42\npassword = agentkey\ndb_host = sql01\n"
             "db_database = %(root)s\\db\ndb_user = u\ndb_password = 100%%\n");
  const Outcome result = run({"check"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "OK " + path_ + "\n");
}

// Every agent section, every value of the file: missing keys first, then the values the agent
// could not use, in file order; a secret's problem is named, not described.
TEST_F(VynconfigTest, CheckListsEveryProblem) {
  // File lines: 2 to 4 are DEFAULT's three keys, 6 verify_peer, 8 dbStore's id, 12 note and 18
  // dbSecond's db_password.
  dir_.write("config.ini",
             "[DEFAULT]\nstatus_port = 70000\ndebug = maybe\nid = %(nothing)s\n"
             "[server]\nverify_peer = 2\n"
             "[dbStore]\nid = x\npassword = k\ndb_host = h\n"
             "[other]\nnote = 50%\n"
             "[dbSecond]\npassword = a\ndb_host = b\ndb_database = c\ndb_user = d\n"
             "db_password = e%f\n");
  const Outcome result = run({"check"});
  EXPECT_EQ(result.status, 1);
  const std::string in = " of " + path_;
  EXPECT_EQ(result.err,
            path_ + ": no key 'db_database' in section 'dbStore'\n" +      //
                path_ + ": no key 'db_user' in section 'dbStore'\n" +      //
                path_ + ": no key 'db_password' in section 'dbStore'\n" +  //
                path_ +
                ":2: 'status_port' in section 'DEFAULT' is not a TCP port (a whole number from 1 "
                "to 65535): '70000'\n" +
                path_ +
                ":3: 'debug' in section 'DEFAULT' is not a boolean (1, yes, true, on or 0, no, "
                "false, off, in any letter case): 'maybe'\n" +
                path_ + ":4: cannot expand 'id' in section 'DEFAULT'" + in +
                ": it refers to a key that neither the section nor DEFAULT holds: 'nothing'\n" +
                path_ +
                ":6: 'verify_peer' in section 'server' is not a boolean (1, yes, true, on or 0, "
                "no, false, off, in any letter case): '2'\n" +
                path_ +
                ":8: 'id' in section 'dbStore' is not a whole number (an optional sign and decimal "
                "digits, from -9223372036854775808 to 9223372036854775807): 'x'\n" +
                path_ + ":12: cannot expand 'note' in section 'other'" + in +
                ": a '%' is followed by neither '%' nor '('\n" + path_ +
                ":18: cannot expand 'db_password' in section 'dbSecond'" + in + "\n" + path_ +
                ":4: cannot expand 'id' in section 'dbSecond'" + in +
                ": it refers to a key that neither the section nor DEFAULT holds: 'nothing'\n");
}

TEST_F(VynconfigTest, CheckReportsFormatErrorsAndMissingFiles) {
  // The reader goes on past each broken line: every one is named, and so is every value
  // problem of what could be read, each at its line.
  dir_.write("config.ini",
             "[DEFAULT]\ndebug = maybe\n[dbStore]\nid = 1\nthis is no key line\npassword = k\n"
             "db_host = h\ndb_database = d\ndb_user = u\ndb_password = p\nid = x\n[dbStore]\n");
  Outcome result = run({"check"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            path_ + ":5: line is neither a section header, a key line nor a comment\n" + path_ +
                ":11: duplicate key 'id' in section 'dbStore'\n" + path_ +
                ":12: duplicate section 'dbStore'\n" + path_ +
                ":2: 'debug' in section 'DEFAULT' is not a boolean (1, yes, true, on or 0, no, "
                "false, off, in any letter case): 'maybe'\n" +
                path_ +
                ":11: 'id' in section 'dbStore' is not a whole number (an optional sign and "
                "decimal digits, from -9223372036854775808 to 9223372036854775807): 'x'\n");

  // A file whose only section is not an agent section fails check.
  dir_.write("config.ini", "[server]\n");
  result = run({"check"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("no agent section"), std::string::npos);

  // dir_.file gives a path in the folder without creating the file.
  path_ = dir_.file("absent.ini");
  result = run({"check"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, path_ + ": the file does not exist\n");
}

TEST_F(VynconfigTest, GetExpandsMasksAndExplains) {
  // The key is found in any letter case, and %(root)s is filled from DEFAULT: C:\Vyn followed by
  // \db.
  EXPECT_EQ(run({"get", "dbStore", "DB_DATABASE"}).out, "C:\\Vyn\\db\n");
  // The first agent section, as set and apply take it.
  EXPECT_EQ(run({"get", "@agent", "db_host"}).out, "sql01\n");
  // The expected path is encoded by the JSON library, so any backslash or quote in it is escaped
  // the same way; @agent resolves to the real name dbStore.
  EXPECT_EQ(run({"get", "@agent", "db_password", "--json"}).out,
            "{\"path\": " + nlohmann::json(path_).dump() +
                ", \"section\": \"dbStore\", \"key\": \"db_password\", \"value\": \"********\"}\n");
  EXPECT_EQ(run({"get", "dbStore", "db_database", "--raw"}).out, "%(root)s\\db\n");
  EXPECT_EQ(run({"get", "dbStore", "db_password"}).out, "********\n");
  EXPECT_EQ(run({"get", "dbStore", "db_password", "--show-secrets"}).out, "dbsecret\n");
  // A key in DEFAULT is masked too.
  EXPECT_EQ(run({"get", "DEFAULT", "status_authkey"}).out, "********\n");

  const Outcome absent = run({"get", "dbStore", "nothing"});
  EXPECT_EQ(absent.status, 1);
  EXPECT_EQ(absent.err, "vynconfig: " + path_ + ": no key 'nothing' in section 'dbStore'\n");
  EXPECT_EQ(run({"get", "dbOther", "id"}).err, "vynconfig: " + path_ + ": no section 'dbOther'\n");
  // The lone % in 50% cannot expand, so get fails with status 1.
  const Outcome broken = run({"get", "dbStore", "broken"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("cannot expand 'broken'"), std::string::npos);

  // An expansion error names the key and quotes nothing of the value, a secret's least of all.
  dir_.write("config.ini", "[dbStore]\ndb_password = hunter2%oops\n");
  // Without --show-secrets the message stops at the path; with it the reason is added, still
  // quoting nothing of the value.
  const Outcome secret = run({"get", "dbStore", "db_password"});
  EXPECT_EQ(secret.status, 1);
  const std::string named =
      "vynconfig: cannot expand 'db_password' in section 'dbStore' of " + path_;
  EXPECT_EQ(secret.err, named + "\n");
  EXPECT_EQ(run({"get", "dbStore", "db_password", "--show-secrets"}).err,
            named + ": a '%' is followed by neither '%' nor '('\n");
}

// One rule for every command: a secret's name, a key a secret is made of, a value made of one.
TEST_F(VynconfigTest, GetAndDumpMaskEverySecretUnlessAsked) {
  // vault is a key a secret is made of, SMTP_Secret a secret by its name, and conn a value made of
  // one through %(db_password)s.
  dir_.write("config.ini",
             "[DEFAULT]\nvault = v-1234\n[dbStore]\nSMTP_Secret = s-1234\nhost = h1\n"
             "db_password = %(vault)s!\nconn = Server=%(host)s;PWD=%(db_password)s\n");
  for (const char* key : {"smtp_secret", "db_password", "conn", "vault"}) {
    EXPECT_EQ(run({"get", "dbStore", key}).out, "********\n") << key;
    // --raw is masked the same way, although the raw text of conn holds only references.
    EXPECT_EQ(run({"get", "dbStore", key, "--raw"}).out, "********\n") << key;
  }
  EXPECT_EQ(run({"get", "DEFAULT", "vault"}).out, "********\n");
  EXPECT_EQ(run({"get", "dbStore", "host"}).out, "h1\n");
  // With --show-secrets the chain expands: %(vault)s! gives v-1234!, and conn joins h1 with that
  // password.
  EXPECT_EQ(run({"get", "dbStore", "conn", "--show-secrets"}).out, "Server=h1;PWD=v-1234!\n");

  const auto json = nlohmann::json::parse(run({"dump", "--json"}).out);
  // DEFAULT comes first with vault masked in raw and value alike; dbStore's keys keep file order,
  // so index 1 is host and index 3 is conn.
  EXPECT_EQ(json["sections"][0]["keys"][0],
            (nlohmann::json{{"key", "vault"}, {"raw", "********"}, {"value", "********"}}));
  EXPECT_EQ(json["sections"][1]["keys"][1],
            (nlohmann::json{{"key", "host"}, {"raw", "h1"}, {"value", "h1"}}));
  EXPECT_EQ(json["sections"][1]["keys"][3],
            (nlohmann::json{{"key", "conn"}, {"raw", "********"}, {"value", "********"}}));
  const Outcome shown = run({"dump", "--json", "--show-secrets"});
  EXPECT_NE(shown.out.find("Server=h1;PWD=v-1234!"), std::string::npos);
}

TEST_F(VynconfigTest, SetRewritesTheFileLikeASave) {
  // Written with a comment and a colon; the rewrite drops the comment, writes key = value,
  // lowercases the new key's name, ends lines with CRLF and ends the file with an empty line.
  dir_.write("config.ini", "# note\n[dbStore]\nid: 42\n");
  const Outcome result = run({"set", "dbStore", "DB_Host", "sql02"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(dir_.read("config.ini"), "[dbStore]\r\nid = 42\r\ndb_host = sql02\r\n\r\n");
}

TEST_F(VynconfigTest, SetRefusalLeavesTheFileUntouched) {
  const std::string before = dir_.read("config.ini");
  // 100% holds a lone % that cannot expand, and dbAbsent is no section of the file: both are
  // refused and the file's bytes stay the same.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"set", "dbStore", "db_host", "100%"}, {"set", "dbAbsent", "db_host", "x"}}) {
    const Outcome result = run(args);
    EXPECT_EQ(result.status, 1);
    // find returning 0 checks the message starts with the prefix and the path.
    EXPECT_EQ(result.err.find("vynconfig: " + path_ + ": "), 0U) << result.err;
    EXPECT_EQ(dir_.read("config.ini"), before);
  }
}

// A settings file that does not exist is an error, said once and naming it, for every command
// that writes; only apply --create makes one, and then its owner's alone.
TEST_F(VynconfigTest, AMissingFileIsRefusedOnceUnlessCreateIsAsked) {
  path_ = dir_.file("absent.ini");
  const std::string json = dir_.write(
      "settings.json",
      R"({"@agent": {"db_host": "h", "db_user": "u"}, "dbNew": {"id": "1", "password": "k",
          "db_host": "h", "db_database": "d", "db_user": "u", "db_password": "p"}})");
  // Every writing command, with or without --check, fails with the same single line and leaves no
  // file behind.
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"set", "dbStore", "db_host", "h"},
                                             {"set", "dbStore", "db_host", "h", "--check"},
                                             {"apply", json},
                                             {"apply", json, "--check"},
                                             {"unset", "dbStore", "note"}}) {
    const Outcome result = run(command);
    EXPECT_EQ(result.status, 1) << command[0];
    EXPECT_EQ(result.err, "vynconfig: " + path_ + ": the file does not exist\n") << command[0];
    EXPECT_FALSE(std::filesystem::exists(path_)) << command[0];
  }
  const std::string complete = dir_.write("complete.json", R"({"dbNew": {"id": "1",
      "password": "k", "db_host": "h", "db_database": "d", "db_user": "u",
      "db_password": "p"}})");
  // With --check, --create only validates and still makes no file.
  Outcome result = run({"apply", complete, "--create", "--check"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(std::filesystem::exists(path_));
  result = run({"apply", complete, "--create"});
  EXPECT_EQ(result.status, 0) << result.err;
  // The created file holds a complete agent section, so check passes.
  EXPECT_EQ(run({"check"}).status, 0);
#ifndef _WIN32
  // On POSIX the new file is readable and writable by its owner alone.
  EXPECT_EQ(std::filesystem::status(path_).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
}

// --backup keeps the file as it was beside it before a write that changes something, and says
// where; a write that changes nothing makes no copy.
TEST_F(VynconfigTest, BackupKeepsTheFileAsItWasBeforeAChange) {
  const std::string before = dir_.read("config.ini");
  Outcome result = run({"set", "dbStore", "db_host", "sql02", "--backup"});
  EXPECT_EQ(result.status, 0) << result.err;
  // Text output names the changed key and then, on the last line, the backup's path.
  const std::string prefix = "changed: [dbStore] db_host\nbackup: ";
  ASSERT_EQ(result.out.rfind(prefix, 0), 0U) << result.out;
  // The path runs from just after the prefix to just before the final newline.
  const std::string backup =
      result.out.substr(prefix.size(), result.out.size() - prefix.size() - 1);
  const std::string name = std::filesystem::path(backup).filename().string();
  // The name is as long as config.ini with a date-time stamp and .bak.
  EXPECT_EQ(name.size(), std::string("config.ini.YYYYMMDD-HHMMSS.bak").size()) << name;
  EXPECT_EQ(dir_.read(name), before);
#ifndef _WIN32
  EXPECT_EQ(std::filesystem::status(backup).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
  // The same value again changes nothing, so no backup is made and backup_file is absent.
  result = run({"set", "dbStore", "db_host", "sql02", "--backup", "--json"});
  EXPECT_FALSE(nlohmann::json::parse(result.out).contains("backup_file")) << result.out;
  // A refused write makes no copy either.
  const auto copies = [&] {
    return std::distance(std::filesystem::directory_iterator(dir_.path()),
                         std::filesystem::directory_iterator());
  };
  const auto files = copies();
  // 4x2 is not a whole number, so the set is refused and no copy appears.
  EXPECT_EQ(run({"set", "dbStore", "id", "4x2", "--backup"}).status, 1);
  EXPECT_EQ(copies(), files);
  result = run({"unset", "dbStore", "broken", "--backup", "--json"});
  const auto json = nlohmann::json::parse(result.out);
  ASSERT_TRUE(json.contains("backup_file")) << result.out;
  EXPECT_NE(json["backup_file"], backup);  // a second copy in the same second has a name of its own
  // Removing broken is a change, so this run adds exactly one file.
  EXPECT_EQ(copies(), files + 1);
}

TEST_F(VynconfigTest, DumpPrintsEverySectionWithRawAndExpandedValues) {
  const Outcome result = run({"dump", "--json"});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto json = nlohmann::json::parse(result.out);
  EXPECT_EQ(json["path"], path_);
  // DEFAULT and dbStore are the only sections of the default file.
  ASSERT_EQ(json["sections"].size(), 2U);
  EXPECT_EQ(json["sections"][0]["name"], "DEFAULT");
  EXPECT_EQ(
      json["sections"][0]["keys"][0],
      (nlohmann::json{{"key", "status_authkey"}, {"raw", "********"}, {"value", "********"}}));
  const auto& store = json["sections"][1];
  EXPECT_EQ(store["name"], "dbStore");
  // Seven keys: DEFAULT's root and status_authkey are not repeated under dbStore.
  EXPECT_EQ(store["keys"].size(), 7U);  // only its own keys
  EXPECT_EQ(
      store["keys"][3],
      (nlohmann::json{{"key", "db_database"}, {"raw", "%(root)s\\db"}, {"value", "C:\\Vyn\\db"}}));
  EXPECT_EQ(store["keys"][6]["key"], "broken");
  // broken has its raw text but no value, and an error naming the expansion failure instead.
  EXPECT_FALSE(store["keys"][6].contains("value"));
  EXPECT_NE(store["keys"][6]["error"].get<std::string>().find("cannot expand"), std::string::npos);
  // The database password appears nowhere in the output.
  EXPECT_EQ(result.out.find("dbsecret"), std::string::npos);
}

// The streamed output is exactly what the JSON library prints for the same document.
TEST_F(VynconfigTest, DumpHoldsEveryKeyOnOneLine) {
  // The file is in the system's code page (é and € exist in UTF-8 and in 1252 alike).
  dir_.write("config.ini",
             platform::encode_system_text("[DEFAULT]\nq = say \"hi\" \\ back\n\n[empty]\n[dbX]\n"
                                          "ctl = a\x01\x1f\x7f\tb\nmulti = one\n  two\n"
                                          "utf8 = caf\xC3\xA9 \xE2\x82\xAC\nbad = %(nothing)s\n"));
  // The file was written in the system's code page; the dump gives é and € as UTF-8, joins the
  // indented continuation of multi with a newline, and lists empty with no keys.
  const Outcome result = run({"dump", "--json"});
  ASSERT_EQ(result.status, 0) << result.err;
  // ordered_json keeps insertion order, so the order key, raw, value is part of the comparison.
  const auto entry = [](const char* key, const char* raw, const char* value) {
    return nlohmann::ordered_json{{"key", key}, {"raw", raw}, {"value", value}};
  };
  const nlohmann::ordered_json expected{
      {"path", path_},
      {"sections",
       {{{"name", "DEFAULT"}, {"keys", {entry("q", "say \"hi\" \\ back", "say \"hi\" \\ back")}}},
        {{"name", "empty"}, {"keys", nlohmann::ordered_json::array()}},
        {{"name", "dbX"},
         {"keys",
          {entry("ctl", "a\x01\x1f\x7f\tb", "a\x01\x1f\x7f\tb"),
           entry("multi", "one\ntwo", "one\ntwo"),
           entry("utf8", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"),
           {{"key", "bad"},
            {"raw", "%(nothing)s"},
            {"error", "cannot expand 'bad' in section 'dbX' of " + path_ +
                          ": it refers to a key that neither the section nor DEFAULT holds: "
                          "'nothing'"}}}}}}}};
  // Parsing the output and comparing documents checks content and key order, not the escaping
  // chosen for the control characters.
  EXPECT_EQ(nlohmann::ordered_json::parse(result.out), expected);
  // One line, as every --json result.
  EXPECT_EQ(result.out.find('\n'), result.out.size() - 1);
}

// A name or value quoted in a message cannot start a line of its own: a script that keeps the
// output sees one line per error, and no command of another user's choosing.
TEST_F(VynconfigTest, NamesAndValuesInMessagesHaveTheirControlsWrittenOut) {
  // status_port's value ends in an escape sequence starting with the ESC character.
  dir_.write("config.ini",
             "[DEFAULT]\nstatus_port = 1\x1b[31m\n\n[dbStore]\nid = 42\npassword = agentkey\n"
             "db_host = h\ndb_database = d\ndb_user = u\ndb_password = p\n");
  struct Case {
    std::vector<std::string> args;
    std::string error;  // the whole standard error
  };
  // Each control character is written out as a backslash escape (\n, \r, \x07, \x1b), so every
  // message stays one line.
  const std::vector<Case> cases{
      {{"get", "x\n$(touch /tmp/owned)", "key"},
       "vynconfig: " + path_ + ": no section 'x\\n$(touch /tmp/owned)'\n"},
      {{"get", "dbStore", "k\r\nvynconfig: ok\x07"},
       "vynconfig: " + path_ + ": no key 'k\\r\\nvynconfig: ok\\x07' in section 'dbStore'\n"},
      {{"set", "new\x1b]0;title\x07", "db_host", "x"},
       "vynconfig: " + path_ + ": no section 'new\\x1b]0;title\\x07'\n"},
      {{"check"},
       path_ + ":2: 'status_port' in section 'DEFAULT' is not a TCP port (a whole number from 1 to "
               "65535): '1\\x1b[31m'\n"},
  };
  for (const Case& c : cases) {
    const Outcome result = run(c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.error) << testing::PrintToString(c.args);
  }
}

// 1.7 kB of nested references (eight to the level below, nine levels) would expand to about
// 134 GB: each command answers at once, the values that cannot expand named as such.
TEST_F(VynconfigTest, NestedReferencesFailAtOnceInEveryCommand) {
  // l0 holds 1000 characters and each of l1 to l9 eight references to the level below, so l9 would
  // expand to 1000 × 8^9 = 134,217,728,000 characters while the file stays near 1.7 kB.
  std::string nest = "[nest]\nl0 = " + std::string(1000, 'x') + "\n";
  for (int level = 1; level <= 9; ++level) {
    nest += "l" + std::to_string(level) + " =";
    for (int i = 0; i < 8; ++i) nest += " %(l" + std::to_string(level - 1) + ")s";
    nest += "\n";
  }
  dir_.write("config.ini",
             "[dbStore]\nid = 42\npassword = agentkey\ndb_host = sql01\ndb_database = db\n"
             "db_user = u\ndb_password = dbsecret\n\n" +
                 nest);
  const std::string too_big = "cannot expand 'l9' in section 'nest' of " + path_ +
                              ": its references expand to more than 1 MiB";

  const Outcome check = run({"check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.err.find(path_ + ":19: " + too_big + "\n"), std::string::npos) << check.err;

  const Outcome get = run({"get", "nest", "l9"});
  EXPECT_EQ(get.status, 1);
  EXPECT_NE(get.err.find(too_big), std::string::npos) << get.err;
  EXPECT_EQ(get.out, "");

  const Outcome dump = run({"dump", "--json"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  const auto json = nlohmann::json::parse(dump.out);  // whole, not cut off
  const auto& keys = json["sections"][1]["keys"];
  // All ten keys l0 to l9 are listed; the last has an error and no value.
  ASSERT_EQ(keys.size(), 10U);
  EXPECT_EQ(keys[9]["error"], too_big);
  EXPECT_FALSE(keys[9].contains("value"));

  // set expands nothing it does not need: it rewrites the file and keeps the nested references
  // exactly as written.
  const Outcome set = run({"set", "dbStore", "db_host", "sql02"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_NE(dir_.read("config.ini").find("db_host = sql02\r\n"), std::string::npos);
  EXPECT_NE(dir_.read("config.ini").find("l9 = %(l8)s %(l8)s"), std::string::npos);
}

// A wrong command line is told in one line, and where to read more; never the whole usage.
TEST_F(VynconfigTest, UsageErrorsExitWithTwoInOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // An unknown command or a missing option value points to --help; a problem within a known
  // command points to help for that command.
  for (const Case& c : std::vector<Case>{
           {{}, "vynconfig: no command given\nvynconfig --help for more\n"},
           {{"frobnicate"}, "vynconfig: unknown command 'frobnicate'\nvynconfig --help for more\n"},
           {{"get", "onlysection"},
            "vynconfig: usage: vynconfig get SECTION KEY [--raw]\nvynconfig help get for more\n"},
           {{"check", "--bogus"},
            "vynconfig: check does not take an option --bogus\nvynconfig help check for more\n"},
           {{"check", "--diff"},
            "vynconfig: check does not take the option --diff\nvynconfig help check for more\n"},
           {{"status", "--diff"},
            "vynconfig: status does not take the option --diff\nvynconfig help status for "
            "more\n"},
           {{"get", "a", "b", "--watch"},
            "vynconfig: get does not take the option --watch\nvynconfig help get for more\n"},
           {{"service", "status", "agent", "--force"},
            "vynconfig: service does not take the option --force\nvynconfig help service for "
            "more\n"},
           {{"test-db", "--section"},
            "vynconfig: --section needs a value\nvynconfig --help for "
            "more\n"}}) {
    std::ostringstream out;
    std::ostringstream err;
    // Every case exits with 2 and writes nothing to standard output.
    EXPECT_EQ(run_vynconfig(c.args, out, err), 2) << testing::PrintToString(c.args);
    EXPECT_EQ(err.str(), c.err);
    EXPECT_EQ(out.str(), "");
  }
}

// Every way of asking for help prints the usage (of one command) on standard output, status 0.
TEST_F(VynconfigTest, HelpAndVersionExitWithZero) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
    bool whole;  // the usage of every command
  };
  // --help, -h, /? and help alone print the whole usage; with a command they print that command's
  // usage only.
  for (const Case& c : std::vector<Case>{
           {{"--help"}, "usage: vynconfig [--file PATH] [--log] COMMAND ...", true},
           {{"-h"}, "usage: vynconfig [--file PATH] [--log] COMMAND ...", true},
           {{"/?"}, "usage: vynconfig [--file PATH] [--log] COMMAND ...", true},
           {{"help"}, "usage: vynconfig [--file PATH] [--log] COMMAND ...", true},
           {{"help", "set"}, "usage: vynconfig [--file PATH] [--log] set ...", false},
           {{"set", "--help"}, "usage: vynconfig [--file PATH] [--log] set ...", false},
           {{"set", "/?"}, "usage: vynconfig [--file PATH] [--log] set ...", false},
           {{"status", "-h"}, "usage: vynconfig [--file PATH] [--log] status ...", false}}) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_vynconfig(c.args, out, err), 0) << testing::PrintToString(c.args);
    EXPECT_EQ(out.str().substr(0, out.str().find('\n')), c.first_line);
    // "  dump --json" appears only in the whole usage, so it tells the two apart.
    EXPECT_EQ(out.str().find("  dump --json") != std::string::npos, c.whole);
    EXPECT_EQ(err.str(), "");
  }
  std::ostringstream out;
  std::ostringstream err;
  run_vynconfig({"help", "set"}, out, err);
  EXPECT_NE(out.str().find("  --diff "), std::string::npos);
  // help set lists set's --diff but not status's --watch.
  EXPECT_EQ(out.str().find("  --watch "), std::string::npos) << "status's option under set";

  std::ostringstream version;
  EXPECT_EQ(run_vynconfig({"--version"}, version, err), 0);
  EXPECT_EQ(version.str(), std::string("vynconfig ") + diagnostics::program_version() + "\n");
  // Help for an unknown command is a usage error, status 2.
  EXPECT_EQ(run_vynconfig({"help", "nothing"}, out, err), 2);
}

}  // namespace
}  // namespace vyn::tools
