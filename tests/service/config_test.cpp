/*
 * Tests for Config, which loads an INI-style settings file from a ConfigLocation and answers typed
 * getters, agent-section lookups and per-id database configurations. The fixture writes config.ini
 * into a temporary folder, or leaves it absent, before each load. Parameterised suites pair one
 * settings text with one getter per case. The cases cover key case, signs, %(name)s expansion,
 * DEFAULT inheritance, number ranges and switch words. They also check errors that name the file,
 * line, key and section without quoting secret values, and reload, log paths and the data folder.
 */
#include "service/config.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "service/errors.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

namespace vyn::service {
namespace {

class ConfigTest : public testing::Test {
 protected:
  // Each call overwrites the same config.ini, so a test that loads twice sees only the second
  // text.
  Config load(std::string_view content) {
    return Config(ConfigLocation::for_file(dir_.write("config.ini", content)));
  }
  // Points at config.ini without writing it, so every getter falls back to its default.
  Config load_nothing() { return Config(ConfigLocation::for_file(dir_.file("config.ini"))); }

  test::TempDir dir_;
};

TEST_F(ConfigTest, NoSettingsFileGivesDefaults) {
  const Config config = load_nothing();
  EXPECT_EQ(config.get_status_port(), 9854);
  EXPECT_EQ(config.get_vyn_server_port(), 9852);
  EXPECT_EQ(config.get_connection_retry_timeout(), 5);
  EXPECT_EQ(config.get_update_interval(), 14400);
  EXPECT_FALSE(config.get_debug());
  EXPECT_TRUE(config.get_update_wait());
  EXPECT_TRUE(config.get_verify_peer());
  EXPECT_EQ(config.get_vyn_server_host(), "agent.vynmark.com");
  EXPECT_EQ(config.get_update_url(), "https://agent.vynmark.com/");
  EXPECT_EQ(config.get_version_url(), "https://app.vynmark.com/api/agent/version");
  EXPECT_EQ(config.get_status_authkey(), "vyn");
  EXPECT_TRUE(config.get_agent_sections().empty());
  // With no file there are no sections, so a per-agent getter fails on the missing section before
  // any key is looked up.
  EXPECT_THROW(config.get_db_host("dbStore"), MissingSectionError);
}

// A getter with a default, given one settings file: its result, or a failure.
struct GetterCase {
  const char* name;
  std::string_view content;
  std::function<std::string(const Config&)> read;
  // Because empty means failure, no case can expect an empty string as a successful read.
  std::string_view expected;  // empty when the read must fail
};

class ConfigGetter : public ConfigTest, public testing::WithParamInterface<GetterCase> {};

TEST_P(ConfigGetter, ReadsOrFails) {
  const Config config = load(GetParam().content);
  if (GetParam().expected.empty()) {
    // Any failure passes as long as its type is a SettingsError.
    EXPECT_THROW(GetParam().read(config), SettingsError);
  } else {
    EXPECT_EQ(GetParam().read(config), GetParam().expected);
  }
}

// Each adapter turns one getter's result into text, so a single GetterCase type serves numbers,
// switches and strings; debug maps to "true" or "false".
std::string update_interval(const Config& c) { return std::to_string(c.get_update_interval()); }
std::string status_port(const Config& c) { return std::to_string(c.get_status_port()); }
std::string server_port(const Config& c) { return std::to_string(c.get_vyn_server_port()); }
std::string debug(const Config& c) { return c.get_debug() ? "true" : "false"; }
std::string authkey(const Config& c) { return c.get_status_authkey(); }
std::string server_host(const Config& c) { return c.get_vyn_server_host(); }

// A zero or negative interval reads as 86400, unlike the 14400 used when the key is absent, while
// fractions, hex and an empty value fail. Key names match in any case, a leading plus is allowed,
// %(base)s expands from DEFAULT while a lone % fails, and [server] inherits DEFAULT only when the
// section exists. Debug takes words such as Yes and OFF, and 1, but not 2.
INSTANTIATE_TEST_SUITE_P(
    Settings, ConfigGetter,
    testing::Values(
        GetterCase{"UpdateIntervalAbsent", "[DEFAULT]\n", update_interval, "14400"},
        GetterCase{"UpdateInterval600", "[DEFAULT]\nupdate_interval = 600\n", update_interval,
                   "600"},
        GetterCase{"UpdateIntervalZero", "[DEFAULT]\nupdate_interval = 0\n", update_interval,
                   "86400"},
        GetterCase{"UpdateIntervalNegative", "[DEFAULT]\nupdate_interval = -1\n", update_interval,
                   "86400"},
        GetterCase{"UpdateIntervalLetters", "[DEFAULT]\nupdate_interval = soon\n", update_interval,
                   ""},
        GetterCase{"UpdateIntervalFraction", "[DEFAULT]\nupdate_interval = 1.5\n", update_interval,
                   ""},
        GetterCase{"UpdateIntervalHex", "[DEFAULT]\nupdate_interval = 0x10\n", update_interval, ""},
        GetterCase{"UpdateIntervalEmpty", "[DEFAULT]\nupdate_interval =\n", update_interval, ""},
        GetterCase{"StatusPortMixedCaseKey", "[DEFAULT]\nStatus_Port = 7000\n", status_port,
                   "7000"},
        GetterCase{"StatusPortSigned", "[DEFAULT]\nstatus_port = +7000\n", status_port, "7000"},
        GetterCase{"StatusPortLetters", "[DEFAULT]\nstatus_port = abc\n", status_port, ""},
        GetterCase{"StatusPortExpanded", "[DEFAULT]\nbase = 70\nstatus_port = %(base)s00\n",
                   status_port, "7000"},
        GetterCase{"StatusPortBadExpansion", "[DEFAULT]\nstatus_port = 70%\n", status_port, ""},
        GetterCase{"ServerPortNoSectionIgnoresDefault", "[DEFAULT]\nport = 1000\n", server_port,
                   "9852"},
        GetterCase{"ServerPortInheritsDefault", "[DEFAULT]\nport = 1000\n[server]\n", server_port,
                   "1000"},
        GetterCase{"ServerHostOwn", "[server]\nhost = example.org\n", server_host, "example.org"},
        GetterCase{"DebugYes", "[DEFAULT]\ndebug = Yes\n", debug, "true"},
        GetterCase{"DebugOff", "[DEFAULT]\ndebug = OFF\n", debug, "false"},
        GetterCase{"DebugOne", "[DEFAULT]\ndebug = 1\n", debug, "true"},
        GetterCase{"DebugTwo", "[DEFAULT]\ndebug = 2\n", debug, ""},
        GetterCase{"AuthkeyOwn", "[DEFAULT]\nstatus_authkey = s3cret\n", authkey, "s3cret"}),
    test::CaseName());

TEST_F(ConfigTest, AgentSectionsAreThoseBeginningWithLowerCaseDb) {
  // Only sections whose names start with lower-case "db" count, so "DB1", "Db1" and "xdb" are
  // skipped, and the result keeps file order.
  const Config config = load("[DB1]\n[Db1]\n[db]\nid = 1\n[dbStore]\n[server]\n[xdb]\n");
  EXPECT_EQ(config.get_agent_sections(), (std::vector<std::string>{"db", "dbStore"}));
}

// db_user appears only in DEFAULT, so both agents inherit it. Both agents also use id 7, and dbTwo
// has neither db_database nor db_password.
constexpr std::string_view two_agents =
    "[DEFAULT]\ndb_user = shared\n"
    "[dbOne]\nid = 7\npassword = k1\ndb_host = h1\ndb_database = d1\ndb_password = p1\n"
    "[server]\n"
    "[dbTwo]\nid = 7\npassword = k2\ndb_host = h2\n";

TEST_F(ConfigTest, AgentGettersReadWithInheritance) {
  const Config config = load(two_agents);
  EXPECT_EQ(config.get_agent_id("dbOne"), 7);
  EXPECT_EQ(config.get_agent_password("dbOne"), "k1");
  EXPECT_EQ(config.get_db_user("dbOne"), "shared");
  // Neither dbTwo nor DEFAULT has db_database, so inheritance finds nothing and the key is
  // missing.
  EXPECT_THROW(config.get_db_database("dbTwo"), MissingKeyError);
  EXPECT_THROW(config.get_agent_id("dbAbsent"), MissingSectionError);
}

TEST_F(ConfigTest, DbConfigsLaterSectionWithSameIdWins) {
  const Config config = load(two_agents);
  // The map is keyed by id, and dbOne and dbTwo share id 7, so one entry remains and it holds the
  // later section's values.
  const DbConfigMap configs = config.get_db_configs();
  ASSERT_EQ(configs.size(), 1U);
  // The name is the section name without "db", and the user is inherited; the absent password and
  // database give nullopt rather than an error.
  const DbConfig expected{"Two", "h2", "shared", std::nullopt, std::nullopt};
  EXPECT_EQ(configs.at(7), expected);
}

// A whole number beyond 64 bits is out of range, which says more than "not a whole number".
struct WholeNumberCase {
  const char* name;
  std::string_view id;
  std::optional<std::int64_t> value;  // what reads; nothing when the read must throw
  std::string error;                  // the whole message when it throws
};

class AgentIdNumber : public ConfigTest, public testing::WithParamInterface<WholeNumberCase> {};

TEST_P(AgentIdNumber, ReadsOrNamesTheProblem) {
  // The id text goes into the file as given, so " +42 " keeps its blanks and sign and still reads
  // as 42.
  const Config config = load("[dbA]\nid = " + std::string(GetParam().id) + "\n");
  if (GetParam().value) {
    EXPECT_EQ(config.get_agent_id("dbA"), *GetParam().value);
    return;
  }
  // A try block, rather than EXPECT_THROW, lets the test compare the whole message and report the
  // number if a read succeeds.
  try {
    const std::int64_t read = config.get_agent_id("dbA");
    ADD_FAILURE() << "read as " << read;
  } catch (const ConversionError& error) {
    EXPECT_EQ(std::string_view(error.what()), GetParam().error);
  }
}

// The message quotes the value exactly as written: "+99999999999999999999999" keeps its plus sign,
// and the range shown is the full signed 64-bit one.
constexpr std::string_view out_of_range =
    "'id' in section 'dbA' is out of range (a whole number from -9223372036854775808 to "
    "9223372036854775807): '";

INSTANTIATE_TEST_SUITE_P(
    Cases, AgentIdNumber,
    testing::Values(WholeNumberCase{"Largest", "9223372036854775807", INT64_MAX, {}},
                    WholeNumberCase{"Smallest", "-9223372036854775808", INT64_MIN, {}},
                    WholeNumberCase{"SignAndBlanks", " +42 ", 42, {}},
                    WholeNumberCase{"OneBeyondLargest", "9223372036854775808", std::nullopt,
                                    std::string(out_of_range) + "9223372036854775808'"},
                    WholeNumberCase{"OneBeyondSmallest", "-9223372036854775809", std::nullopt,
                                    std::string(out_of_range) + "-9223372036854775809'"},
                    WholeNumberCase{"Beyond64Bits", "+99999999999999999999999", std::nullopt,
                                    std::string(out_of_range) + "+99999999999999999999999'"},
                    WholeNumberCase{"Fraction", "1.5", std::nullopt,
                                    "'id' in section 'dbA' is not a whole number: '1.5'"}),
    test::CaseName());

// A value that is read as a number or a switch may be made of a secret; then the error names it
// without quoting it.
TEST_F(ConfigTest, AConversionErrorQuotesNoSecret) {
  // status_port, debug and id all expand from a secret key, so their text is the secret itself,
  // and no conversion error may quote it.
  const Config config = load(
      "[DEFAULT]\nstatus_authkey = Key-Tail-77\nstatus_port = %(status_authkey)s\n"
      "debug = %(status_authkey)s\n[dbA]\ndb_password = Db-Tail-88\nid = %(db_password)s\n");
  // Returns the ConversionError's message, or "no error" when the read succeeds, so a missing
  // throw fails the comparison instead of passing silently.
  const auto message = [](const std::function<void()>& read) {
    try {
      read();
    } catch (const ConversionError& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { config.get_agent_id("dbA"); }),
            "'id' in section 'dbA' is not a whole number (the value is secret)");
  EXPECT_EQ(message([&] { config.get_status_port(); }),
            "'status_port' in section 'DEFAULT' is not a whole number (the value is secret)");
  // For debug only the absence of the secret's tail is checked, not the full wording.
  EXPECT_EQ(message([&] { config.get_debug(); }).find("Tail"), std::string::npos);
}

TEST_F(ConfigTest, DbConfigsGiveNothingForAbsentKeysButFailWithoutId) {
  const Config config = load("[dbA]\nid = 3\n");
  // get_db_user throws for the absent key, while get_db_configs turns the same absence into
  // nullopt.
  EXPECT_THROW(config.get_db_user("dbA"), MissingKeyError);
  EXPECT_EQ(config.get_db_configs().at(3).user, std::nullopt);
  // Only a missing or non-numeric id makes get_db_configs fail as a whole.
  EXPECT_THROW(load("[dbA]\npassword = x\n").get_db_configs(), MissingKeyError);
  EXPECT_THROW(load("[dbA]\nid = x1\n").get_db_configs(), ConversionError);
}

TEST_F(ConfigTest, ConnectionConfigListsEveryAgentSection) {
  const Config config = load(two_agents);
  // Unlike get_db_configs, duplicate ids stay here: there is one (id, password) pair per agent
  // section, in file order.
  const std::vector<std::pair<std::int64_t, std::string>> expected{{7, "k1"}, {7, "k2"}};
  EXPECT_EQ(config.get_vyn_connection_config(), expected);
}

TEST_F(ConfigTest, FormatErrorNamesFileAndLine) {
  const std::string path = dir_.write("config.ini", "[a]\nx = 1\nx = 2\n");
  try {
    Config config(ConfigLocation::for_file(path));
    FAIL();
  } catch (const IniFormatError& error) {
    // The message has the form path, ':', line number, ':', then the problem with key and section.
    EXPECT_EQ(std::string(error.what()), path + ":3: duplicate key 'x' in section 'a'");
  }
}

TEST_F(ConfigTest, ReloadMergesTheFileAgain) {
  Config config = load("[a]\nx = 1\n");
  // A value set only in memory survives reload, because reload merges the file over the parser
  // rather than replacing it: x takes the file's new 3 while y keeps 2.
  config.get_config_parser().set("a", "y", "2");
  dir_.write("config.ini", "[a]\nx = 3\n");
  config.reload();
  EXPECT_EQ(config.get_config_parser().get("a", "x"), "3");
  EXPECT_EQ(config.get_config_parser().get("a", "y"), "2");
}

TEST_F(ConfigTest, LogPathsLieInTheDataFolder) {
  const Config config = load_nothing();
  const char sep = platform::path_separator();
  // The log file is the given name plus ".log", "agent" by default, inside the folder that
  // get_config_path returns.
  EXPECT_EQ(config.get_log_path(), config.get_config_path() + sep + "agent.log");
  EXPECT_EQ(config.get_log_path("monitor"), config.get_config_path() + sep + "monitor.log");
}

TEST(ConfigLocationTest, DataFolderUnderAllUsersProfile) {
  const ConfigLocation location = ConfigLocation::system();
  const char sep = platform::path_separator();
  // The expected folder is ALLUSERSPROFILE expanded, then two fixed folder names joined with the
  // platform separator.
  const std::string folder =
      platform::expand_environment("%ALLUSERSPROFILE%") + sep + "Vynmark" + sep + "Agent";
  EXPECT_EQ(location.data_folder, folder);
  EXPECT_EQ(location.settings_file, folder + sep + "config.ini");
}

TEST(ConfigProgramDirTest, DevelopmentRunPointsAtTheSourceTree) {
  // Test executables run from the build tree, beside the development marker.
  const Config config(ConfigLocation::for_file("absent.ini"));
  EXPECT_EQ(config.get_program_dir(), VYN_SOURCE_DIR);
  EXPECT_EQ(config.get_program_dir("monitor"), VYN_SOURCE_DIR);
  EXPECT_EQ(config.get_ca_bundle_path(),
            std::string(VYN_SOURCE_DIR) + platform::path_separator() + "ca-bundle.crt");
}

}  // namespace
}  // namespace vyn::service
