// `vynconfig set` and `apply` as a deployment tool drives them: what is stored already is not
// written again (the file keeps its bytes, comment included), and a value the agent could not
// use is refused with the file untouched.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "support/replace_all.h"
#include "support/temp_dir.h"
#include "tools/vynconfig.h"

namespace vyn::tools {
namespace {

// The settings every case starts from; the comment goes with any rewrite.
constexpr std::string_view initial =
    "# kept while nothing is written\n"
    "[DEFAULT]\nstatus_authkey = topsecret\nroot = C:\\Vyn\n\n"
    "[dbStore]\nid = 42\npassword = agentkey\ndb_host = sql01\ndb_database = %(root)s\\db\n"
    "db_user = u\ndb_password = dbsecret\n";

// `text` with CR LF line ends, as the write format ends its lines.
std::string crlf(std::string_view text) {
  // Builds the result one character at a time, so the output is the input with each '\n' widened
  // to "\r\n" and every other byte copied as is; for example "a\nb" becomes "a\r\nb". A '\r'
  // already in `text` is kept, so expected texts are written with bare '\n' only.
  std::string out;
  // A ternary picks a two-byte or a one-byte string for each character, and appends it.
  for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// The initial settings as a rewrite lays them out, with `store_tail` after dbStore's keys.
std::string rewritten(std::string_view store_tail) {
  // Expected file text after any write: the initial settings without their leading comment line,
  // each section followed by one blank line. `store_tail` goes after db_password and before the
  // blank line that closes dbStore. For example, rewritten("root = C:\\Vyn\n") ends "db_password =
  // dbsecret\r\nroot = C:\\Vyn\r\n\r\n". Cases that change one value elsewhere call rewritten("")
  // and replace the one old substring they expect to differ.
  return crlf(
      "[DEFAULT]\nstatus_authkey = topsecret\nroot = C:\\Vyn\n\n[dbStore]\nid = 42\n"
      "password = agentkey\ndb_host = sql01\ndb_database = %(root)s\\db\ndb_user = u\n"
      "db_password = dbsecret\n" +
      std::string(store_tail) + "\n");
}

// `text` (ASCII) in UTF-16 little endian with its byte-order mark, as PowerShell 5.1 writes it.
std::string utf16le(std::string_view text) {
  // Starts with the two-byte mark FF FE, which marks little-endian UTF-16.
  std::string out = "\xFF\xFE";
  // Each char is followed by a zero byte, which gives UTF-16LE only for ASCII input; for example
  // "{" becomes "{\0". A byte of 0x80 or above would not be encoded as its character.
  for (const char c : text) out += std::string{c, '\0'};
  return out;
}

// file_after defaults to this, and the check compares by content against it. So a case that leaves
// file_after at its default expects the file to read back exactly as file_before.
constexpr const char* same = "";  // the file is left byte for byte as it was

// One parameterized case: the command line and optional JSON input, plus the expected exit status,
// stdout, stderr, and the settings file after the run. Fields after `err` have defaults, so most
// cases give only the first six.
struct EditCase {
  const char* name;
  // Only an element that equals "{json}" exactly is replaced. A longer argument that merely
  // contains it is passed through unchanged.
  std::vector<std::string> args;  // "{json}" stands for the path of `json`
  // Written to settings.json only when an argument is "{json}". It holds raw bytes, so the UTF-16
  // and UTF-32 cases can put zero bytes in it.
  std::string json;
  // Expected result of run_vynconfig; the cases here use 0 for success and 1 for a refusal.
  int status;
  // Expected stdout. Here "{path}" stands for the settings path as JSON escapes it, because only
  // the --json outputs print the path.
  std::string out;
  std::string err;  // "{path}" stands for the settings file's path, "{json}" for the JSON's
  // Left at its default, this means the run must not touch the file, which is what every refusal
  // and --check case relies on.
  std::string file_after = same;
  // Cases that need a layout other than the standard one give their own starting text here. They
  // must then also give file_after or `same` explicitly, because it comes before this field.
  std::string file_before = std::string(initial);
};

// Googletest picks up a PrintTo overload found by argument lookup. This makes a failing case print
// only its name rather than a byte dump of the whole struct.
void PrintTo(const EditCase& edit, std::ostream* out) { *out << edit.name; }

// No fixture state: each run gets its inputs from GetParam and makes its own temporary directory.
class SettingsEdit : public testing::TestWithParam<EditCase> {};

// Each case writes file_before, runs vynconfig against it, and checks four things: the exit
// status, both output streams, and the file bytes afterwards. It then checks that no secret value
// appears in either stream.
TEST_P(SettingsEdit, WritesOnlyWhatChangesAndRefusesWhatTheAgentCannotUse) {
  const EditCase& edit = GetParam();
  // A fresh directory per case, so no case can see another's config.ini or settings.json.
  const test::TempDir dir;
  // The returned path is used both as the --file argument and in the expected messages.
  const std::string path = dir.write("config.ini", edit.file_before);
  // --file comes before the subcommand, so every case edits this copy and never a default settings
  // location.
  std::vector<std::string> args{"--file", path};
  for (const std::string& arg : edit.args) {
    // Writes settings.json each time "{json}" appears and passes the path that write returns in
    // its place. The cases use it at most once.
    args.push_back(arg == "{json}" ? dir.write("settings.json", edit.json) : arg);
  }
  // Kept separate so a message that goes to the wrong stream fails the check.
  std::ostringstream out;
  std::ostringstream err;
  // On a wrong status, stderr is printed with the failure, which usually names the reason.
  EXPECT_EQ(run_vynconfig(args, out, err), edit.status) << err.str();
  // "{path}" stands in JSON output only: as JSON writes it (a Windows path's '\\' doubled).
  const std::string quoted = nlohmann::json(path).dump();
  // dump() wraps the path in quotes and escapes backslashes and quotes. substr(1, size - 2) drops
  // the outer quotes, so for a path C:\t\config.ini the text put in is C:\\t\\config.ini, as JSON
  // output writes it.
  EXPECT_EQ(out.str(), test::replace_all(edit.out, "{path}", quoted.substr(1, quoted.size() - 2)));
  // Messages on stderr print both paths as they are. "{path}" is replaced first, then "{json}" by
  // the settings.json path, whether or not the case wrote that file.
  EXPECT_EQ(err.str(), test::replace_all(test::replace_all(edit.err, "{path}", path), "{json}",
                                         dir.file("settings.json")));
  // Compared byte for byte, so line ends, blank lines and a kept comment all count.
  EXPECT_EQ(dir.read("config.ini"),
            edit.file_after == same ? edit.file_before : std::string(edit.file_after));
  // These are the four secret values that appear in the initial settings or the cases. Neither
  // stream may hold them, not even in a refusal that quotes the offending value or in a diff;
  // those show ******** instead.
  for (const char* secret : {"topsecret", "agentkey", "dbsecret", "s3cret"}) {
    // find returning npos means the secret is absent; the secret is streamed so a failure says
    // which one leaked.
    EXPECT_EQ(out.str().find(secret), std::string::npos) << secret;
    EXPECT_EQ(err.str().find(secret), std::string::npos) << secret;
  }
}

// Shared tail of every port refusal; the cases append ": '<value>'" when the bad value is written
// directly.
const std::string port_rule = "is not a TCP port (a whole number from 1 to 65535)";

// Builds the refusal for a secret whose given value is the mask. For example, ("dbStore",
// "db_password") gives "'db_password' in section 'dbStore' is secret, and ******** is the mask
// ...". Callers prefix "{path}: " and add the newline, one line for each masked key.
std::string mask_refusal(const std::string& section, const std::string& key) {
  return "'" + key + "' in section '" + section +
         "' is secret, and ******** is the mask shown in its place, not its value: give the "
         "real value (vynconfig get and dump print it with --show-secrets)";
}
// Starts with "; " so it follows a reason directly, and ends with a newline. ALoop joins two
// expansion errors by dropping that final newline with substr and then adding "\n" before the
// second message.
const std::string expansion_rule =
    "; a value may hold \"%%\" for a percent sign and \"%(name)s\" for the value of another key "
    "of its section or of DEFAULT, without a loop\n";

// The lambda names each generated test after EditCase::name, so names must be unique and made only
// of letters, digits and underscores, as googletest requires. The case groups in order are: values
// already stored, which must read unchanged; values that change; values whose kind the agent
// cannot convert; references that cannot be expanded; apply refusals, where one refused value
// blocks every write; mask refusals; section-name and required-key rules; and unset.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsEdit,
    testing::Values(
        // What is stored already, as stored.
        EditCase{"AStoredValue",
                 {"set", "dbStore", "db_host", "sql01"},
                 "",
                 0,
                 "unchanged: [dbStore] db_host\n",
                 ""},
        EditCase{"AStoredValueAsTheFileWouldStoreIt",
                 {"set", "dbStore", "DB_Host", "  sql01 \r\n"},
                 "",
                 0,
                 "unchanged: [dbStore] db_host\n",
                 ""},
        EditCase{"AStoredReference",
                 {"set", "@agent", "db_database", "%(root)s\\db"},
                 "",
                 0,
                 "unchanged: [dbStore] db_database\n",
                 ""},
        EditCase{
            "AppliedValuesAllStored",
            {"apply", "{json}", "--diff"},
            R"({"@agent": {"id": 42, "db_password": "dbsecret"}, "DEFAULT": {"root": "C:\\Vyn"}})",
            0,
            "unchanged: [dbStore] id\nunchanged: [dbStore] db_password\n"
            "unchanged: [DEFAULT] root\n",
            ""},
        EditCase{"NothingStoredAsJson",
                 {"set", "dbStore", "db_host", "sql01", "--json"},
                 "",
                 0,
                 "{\"path\": \"{path}\", \"changed\": false, \"changes\": []}\n",
                 ""},

        // What changes.
        EditCase{"TheExpansionOfAStoredReferenceIsAChange",
                 {"set", "dbStore", "db_database", "C:\\Vyn\\db", "--diff"},
                 "",
                 0,
                 "changed: [dbStore] db_database\n[dbStore]\n-db_database = %(root)s\\db\n"
                 "+db_database = C:\\Vyn\\db\n",
                 "",
                 crlf("[DEFAULT]\nstatus_authkey = topsecret\nroot = C:\\Vyn\n\n[dbStore]\nid = "
                      "42\npassword = agentkey\ndb_host = sql01\ndb_database = C:\\Vyn\\db\n"
                      "db_user = u\ndb_password = dbsecret\n\n")},
        EditCase{"AValueInheritedFromDefaultIsNotStoredInTheSection",
                 {"set", "dbStore", "root", "C:\\Vyn", "--json"},
                 "",
                 0,
                 "{\"path\": \"{path}\", \"changed\": true, \"changes\": [{\"section\": "
                 "\"dbStore\", \"key\": \"root\", \"before\": null, \"after\": "
                 "\"C:\\\\Vyn\"}]}\n",
                 "",
                 rewritten("root = C:\\Vyn\n")},
        EditCase{"ASecretChangesMasked",
                 {"set", "dbStore", "db_password", "s3cret", "--diff", "--json"},
                 "",
                 0,
                 "{\"path\": \"{path}\", \"changed\": true, \"changes\": [{\"section\": "
                 "\"dbStore\", \"key\": \"db_password\", \"before\": \"********\", "
                 "\"after\": \"********\"}], \"diff\": "
                 "\"[dbStore]\\n-db_password = ********\\n+db_password = ********\\n\"}\n",
                 "",
                 crlf("[DEFAULT]\nstatus_authkey = topsecret\nroot = C:\\Vyn\n\n[dbStore]\nid = "
                      "42\npassword = agentkey\ndb_host = sql01\ndb_database = %(root)s\\db\n"
                      "db_user = u\ndb_password = s3cret\n\n")},
        EditCase{"CheckOnlyTellsWhatWouldChange",
                 {"set", "dbStore", "db_host", "sql02", "--check", "--diff"},
                 "",
                 0,
                 "would change: [dbStore] db_host\n[dbStore]\n-db_host = sql01\n+db_host = sql02\n",
                 ""},
        EditCase{"ApplyCreatesSectionsAndFindsTheFirstAgentSection",
                 {"apply", "{json}", "--diff"},
                 R"({"@agent": {"db_host": "sql02", "ID": 42, "db_password": "dbsecret"},
                     "extra": {"id": "7", "password": "s3cret"},
                     "DEFAULT": {"status_port": 9855, "debug": "On"}})",
                 0,
                 "changed: [dbStore] db_host\nchanged: [extra] id\nchanged: [extra] password\n"
                 "changed: [DEFAULT] status_port\nchanged: [DEFAULT] debug\n"
                 "unchanged: [dbStore] id\nunchanged: [dbStore] db_password\n"
                 "[dbStore]\n-db_host = sql01\n+db_host = sql02\n+[extra]\n+id = 7\n"
                 "+password = ********\n[DEFAULT]\n+status_port = 9855\n+debug = On\n",
                 "",
                 crlf("[DEFAULT]\nstatus_authkey = topsecret\nroot = C:\\Vyn\nstatus_port = 9855\n"
                      "debug = On\n\n[dbStore]\nid = 42\npassword = agentkey\ndb_host = sql02\n"
                      "db_database = %(root)s\\db\ndb_user = u\ndb_password = dbsecret\n\n"
                      "[extra]\nid = 7\npassword = s3cret\n\n")},
        EditCase{"ApplyCheckOnlyWritesNothing",
                 {"apply", "{json}", "--check"},
                 R"({"extra": {"id": "7"}, "@agent": {"db_user": "u"}})",
                 0,
                 "would change: [extra] id\nunchanged: [dbStore] db_user\n",
                 ""},
        EditCase{"AProblemTheFileHadElsewhereIsItsOwn",
                 {"set", "dbStore", "db_host", "sql02"},
                 "",
                 0,
                 "changed: [dbStore] db_host\n",
                 "",
                 crlf("[other]\nnote = 50%\n\n[dbStore]\nid = 42\ndb_host = sql02\n\n"),
                 "[other]\nnote = 50%\n[dbStore]\nid = 42\ndb_host = sql01\n"},
        EditCase{"AMultiLineValue",
                 {"set", "dbStore", "db_user", "one\ntwo", "--diff"},
                 "",
                 0,
                 "changed: [dbStore] db_user\n[dbStore]\n-db_user = u\n+db_user = one\n+\ttwo\n",
                 "",
                 crlf("[DEFAULT]\nstatus_authkey = topsecret\nroot = C:\\Vyn\n\n[dbStore]\nid = "
                      "42\npassword = agentkey\ndb_host = sql01\ndb_database = %(root)s\\db\n"
                      "db_user = one\n\ttwo\ndb_password = dbsecret\n\n")},

        // Values of known kind the agent could not convert.
        EditCase{"APortOfZero",
                 {"set", "DEFAULT", "status_port", "0"},
                 "",
                 1,
                 "",
                 "vynconfig: {path}: 'status_port' in section 'DEFAULT' " + port_rule + ": '0'\n"},
        EditCase{
            "APortAboveTheRange",
            {"set", "DEFAULT", "status_port", "65536"},
            "",
            1,
            "",
            "vynconfig: {path}: 'status_port' in section 'DEFAULT' " + port_rule + ": '65536'\n"},
        EditCase{"APortOfLetters",
                 {"set", "server", "port", "https"},
                 "",
                 1,
                 "",
                 "vynconfig: {path}: 'port' in section 'server' " + port_rule + ": 'https'\n",
                 same,
                 "[server]\nhost = h\n"},
        EditCase{"APortInheritedFromDefault",
                 {"apply", "{json}"},
                 R"({"server": {"host": "h"}, "DEFAULT": {"port": "99999"}})",
                 1,
                 "",
                 "vynconfig: {path}: 'port' in section 'server' (inherited from DEFAULT) " +
                     port_rule + ": '99999'\n"},
        EditCase{"ABooleanTheAgentDoesNotKnow",
                 {"set", "DEFAULT", "update_wait", "2"},
                 "",
                 1,
                 "",
                 "vynconfig: {path}: 'update_wait' in section 'DEFAULT' is not a boolean (1, yes, "
                 "true, on "
                 "or 0, no, false, off, in any letter case): '2'\n"},
        EditCase{"AFractionalAgentId",
                 {"set", "@agent", "id", "4.2"},
                 "",
                 1,
                 "",
                 "vynconfig: {path}: 'id' in section 'dbStore' is not a whole number (an optional "
                 "sign and "
                 "decimal digits, from -9223372036854775808 to 9223372036854775807): '4.2'\n"},
        EditCase{"AKindThroughAReferenceIsNotQuoted",
                 {"set", "DEFAULT", "status_port", "%(status_authkey)s"},
                 "",
                 1,
                 "",
                 "vynconfig: {path}: 'status_port' in section 'DEFAULT' expands to a value that " +
                     port_rule + "\n"},

        // References the agent could not expand.
        EditCase{
            "AReferenceToAMissingKey",
            {"set", "dbStore", "db_host", "%(nothing)s"},
            "",
            1,
            "",
            "vynconfig: cannot expand 'db_host' in section 'dbStore' of {path}: it refers to a "
            "key that neither the section nor DEFAULT holds: 'nothing'" +
                expansion_rule},
        EditCase{"ALoop",
                 {"apply", "{json}"},
                 R"({"DEFAULT": {"a": "%(b)s", "b": "%(a)s"}})",
                 1,
                 "",
                 "vynconfig: cannot expand 'a' in section 'DEFAULT' of {path}: more than 10 nested "
                 "references (or a reference loop)" +
                     expansion_rule.substr(0, expansion_rule.size() - 1) +
                     "\ncannot expand 'b' in section 'DEFAULT' of {path}: more than 10 nested "
                     "references (or a reference loop)" +
                     expansion_rule},
        EditCase{"ALonePercent",
                 {"set", "dbStore", "db_password", "50%"},
                 "",
                 1,
                 "",
                 "vynconfig: {path}: the value of 'db_password' in section 'dbStore' holds a '%' "
                 "that is "
                 "neither part of \"%%\" nor of \"%(name)s\"\n"},
        EditCase{"ASecretThatDoesNotExpandIsOnlyNamed",
                 {"set", "dbStore", "db_password", "s3cret%(nothing)s"},
                 "",
                 1,
                 "",
                 "vynconfig: cannot expand 'db_password' in section 'dbStore' of {path}" +
                     expansion_rule},

        // Refusals of apply: all or nothing.
        EditCase{"ApplyWritesNothingWhenOneValueIsRefused",
                 {"apply", "{json}"},
                 R"({"@agent": {"db_host": "sql02"}, "DEFAULT": {"debug": "perhaps"}})",
                 1,
                 "",
                 "vynconfig: {path}: 'debug' in section 'DEFAULT' is not a boolean (1, yes, true, "
                 "on or 0, "
                 "no, false, off, in any letter case): 'perhaps'\n"},
        EditCase{"ApplyRefusesABooleanNamingItsKey",
                 {"apply", "{json}"},
                 R"({"DEFAULT": {"debug": true}})",
                 1,
                 "",
                 "vynconfig: {json}: 'debug' in section 'DEFAULT': a value must be a string "
                 "or a number, not a boolean (write the word the agent reads as a string: "
                 "\"yes\", \"no\", \"true\", \"false\", ...)\n"},
        // Every refused value in one run: JSON's types under the JSON file's name and section,
        // what the agent could not use under config.ini's, and nothing written.
        EditCase{"ApplyNamesEveryRefusedValue",
                 {"apply", "{json}"},
                 R"({"@agent": {"id": true, "db_host": null, "db_user": [1], "db_database": "5%",
                     "password": "x"}})",
                 1,
                 "",
                 "vynconfig: {json}: 'id' in section '@agent': a value must be a string or a "
                 "number, not a boolean (write the word the agent reads as a string: \"yes\", "
                 "\"no\", \"true\", \"false\", ...)\n"
                 "{json}: 'db_host' in section '@agent': a value must be a string or a number, "
                 "not null\n"
                 "{json}: 'db_user' in section '@agent': a value must be a string or a number, "
                 "not an array\n"
                 "{path}: the value of 'db_database' in section 'dbStore' holds a '%' that is "
                 "neither part of \"%%\" nor of \"%(name)s\"\n"},
        EditCase{"ApplyReadsUtf16WithItsByteOrderMark",
                 {"apply", "{json}"},
                 utf16le(R"({"@agent": {"db_host": "sql02"}})"),
                 0,
                 "changed: [dbStore] db_host\n",
                 "",
                 rewritten("").replace(rewritten("").find("sql01"), 5, "sql02")},
        EditCase{"ApplyNamesAnEncodingItCannotRead",
                 {"apply", "{json}"},
                 std::string("\xFF\xFE\0\0{\0\0\0", 8),
                 1,
                 "",
                 "vynconfig: {json}: the text is UTF-32; save it as UTF-8 or UTF-16\n"},
        EditCase{"ApplyRefusesTextThatIsNotJsonWithoutQuotingIt",
                 {"apply", "{json}"},
                 "{\"@agent\": {\"db_password\": s3cret}}",
                 1,
                 "",
                 "vynconfig: {json}: not valid JSON at line 1, column 28\n"},
        EditCase{
            "ApplyRefusesTwoValuesForOneKey",
            {"apply", "{json}"},
            R"({"@agent": {"db_host": "a"}, "dbStore": {"DB_HOST": "b"}})",
            1,
            "",
            "vynconfig: {path}: 'db_host' in section 'dbStore' is asked for twice, with different "
            "values\n"},
        EditCase{
            "TheFirstAgentSectionMustExist",
            {"apply", "{json}"},
            R"({"@agent": {"db_host": "a"}})",
            1,
            "",
            "vynconfig: {path}: '@agent' stands for the first agent section, and there is none (a "
            "section whose name begins with \"db\")\n",
            same,
            "[DEFAULT]\ndebug = 1\n"},
        // The mask that get and dump print for a secret is never stored as one: each is named.
        EditCase{"SetRefusesTheMaskForASecret",
                 {"set", "dbStore", "db_password", "********"},
                 "",
                 1,
                 "",
                 "vynconfig: {path}: " + mask_refusal("dbStore", "db_password") + "\n"},
        EditCase{"ApplyOfAMaskedDumpRefusesEveryMask",
                 {"apply", "{json}"},
                 R"({"DEFAULT": {"status_authkey": "********", "root": "C:\\Vyn"},
                     "dbStore": {"id": "42", "password": "********", "db_host": "sql02",
                                 "db_password": "********"}})",
                 1,
                 "",
                 "vynconfig: {path}: " + mask_refusal("DEFAULT", "status_authkey") +
                     "\n{path}: " + mask_refusal("dbStore", "password") +
                     "\n{path}: " + mask_refusal("dbStore", "db_password") + "\n"},
        EditCase{
            "TheMaskIsAValueLikeAnyForAKeyThatIsNotSecret",
            {"set", "dbStore", "db_user", "********"},
            "",
            0,
            "changed: [dbStore] db_user\n",
            "",
            rewritten("").replace(rewritten("").find("db_user = u"), 11, "db_user = ********")},

        // A new section that only differs in letter case, or an agent section the agent could
        // not use.
        EditCase{"ApplyRefusesASectionThatDiffersOnlyInCase",
                 {"apply", "{json}"},
                 R"({"dbstore": {"db_host": "sql02"}, "default": {"debug": "1"}})",
                 1,
                 "",
                 "vynconfig: {path}: section 'dbstore' differs from the existing section "
                 "'dbStore' only in letter case; section names are told apart by case, so this "
                 "would make a second section: give the existing name\n{path}: section 'default' "
                 "differs "
                 "from the existing section 'DEFAULT' only in letter case; section names are "
                 "told apart by case, so this would make a second section: give the existing "
                 "name\n"},
        EditCase{"ApplyRefusesANewAgentSectionLackingRequiredKeys",
                 {"apply", "{json}"},
                 R"({"dbSecond": {"id": "7", "db_host": "sql02", "db_user": "u"}})",
                 1,
                 "",
                 "vynconfig: {path}: the new agent section 'dbSecond' would lack the keys "
                 "password, db_database, db_password, which the agent requires\n"},
        EditCase{"ApplyCreatesACompleteAgentSection",
                 {"apply", "{json}"},
                 R"({"dbSecond": {"id": "7", "password": "k", "db_host": "h", "db_user": "u",
                                  "db_database": "d", "db_password": "p"}})",
                 0,
                 "changed: [dbSecond] id\nchanged: [dbSecond] password\nchanged: [dbSecond] "
                 "db_host\nchanged: [dbSecond] db_user\nchanged: [dbSecond] db_database\n"
                 "changed: [dbSecond] db_password\n",
                 "",
                 rewritten("") + crlf("[dbSecond]\nid = 7\npassword = k\ndb_host = h\n"
                                      "db_user = u\ndb_database = d\ndb_password = p\n\n")},

        // unset: idempotent, never a key the agent requires.
        EditCase{"UnsetRemovesAKeyAndShowsIt",
                 {"unset", "@agent", "NOTE", "--diff"},
                 "",
                 0,
                 "removed: [dbStore] note\n[dbStore]\n-note = x\n",
                 "",
                 rewritten(""),
                 std::string(initial) + "note = x\n"},
        EditCase{"UnsetCheckOnlyWritesNothing",
                 {"unset", "dbStore", "note", "--check", "--json"},
                 "",
                 0,
                 "{\"path\": \"{path}\", \"changed\": true, \"changes\": [{\"section\": "
                 "\"dbStore\", \"key\": \"note\", \"before\": \"x\", \"after\": null}]}\n",
                 "",
                 same,
                 std::string(initial) + "note = x\n"},
        EditCase{"UnsetOfAKeyTheSectionLacksIsUnchanged",
                 {"unset", "dbStore", "note"},
                 "",
                 0,
                 "unchanged: [dbStore] note\n",
                 ""},
        EditCase{"UnsetRefusesAKeyTheAgentRequires",
                 {"unset", "dbStore", "db_password"},
                 "",
                 1,
                 "",
                 "vynconfig: {path}: agent section 'dbStore' would lack the key db_password, "
                 "which the agent requires\n"},
        EditCase{"UnsetRefusesADefaultThatAnAgentSectionNeeds",
                 {"unset", "DEFAULT", "db_user"},
                 "",
                 1,
                 "",
                 "vynconfig: {path}: agent section 'dbStore' would lack the key db_user, which "
                 "the agent requires\n",
                 same,
                 "[DEFAULT]\ndb_user = u\n[dbStore]\nid = 42\npassword = k\ndb_host = h\n"
                 "db_database = d\ndb_password = p\n"},
        EditCase{"UnsetRefusesWhatAReferenceNeeds",
                 {"unset", "DEFAULT", "root"},
                 "",
                 1,
                 "",
                 "vynconfig: cannot expand 'db_database' in section 'dbStore' of {path}: it "
                 "refers to a key that neither the section nor DEFAULT holds: 'root'" +
                     expansion_rule},
        EditCase{"SetDoesNotCreateSections",
                 {"set", "dbAbsent", "db_host", "x"},
                 "",
                 1,
                 "",
                 "vynconfig: {path}: no section 'dbAbsent'\n"}),
    [](const testing::TestParamInfo<EditCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vyn::tools
