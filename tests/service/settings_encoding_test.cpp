/*
 * Checks the settings layer against the system code page in both directions. A save through
 * update_settings_file whose section name, key or value cannot be encoded is refused with a
 * RefusedChangeError, and the file is left as it was. Reading a file that holds a byte invalid in
 * that code page throws an IniFormatError carrying its source and line. Each table row carries its
 * code page and is skipped under any other.
 */
#include "service/settings_encoding.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "platform/text_codec.h"
#include "service/config.h"
#include "service/errors.h"
#include "service/save.h"
#include "service/settings_file.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

// Each case belongs to one code page and runs where the system's is that one (natively UTF-8;
// under Wine ctest runs this under several locales).
namespace vyn::service {
namespace {

// Compared byte for byte after each refused save.
constexpr std::string_view original = "[DEFAULT]\nroot = C:\\Vyn\n\n[dbStore]\nid = 42\n";

struct UnwritableCase {
  const char* name;
  unsigned code_page;
  std::string section;  // made when missing (DEFAULT always exists)
  std::string key;
  std::string value;
  std::string names;  // what the error must say
};

// dir_ is declared first, so the file is written and path_ is set before config_ is built from
// that location.
class SettingsEncoding : public testing::TestWithParam<UnwritableCase> {
 protected:
  test::TempDir dir_;
  std::string path_ = dir_.write("config.ini", original);
  Config config_{ConfigLocation::for_file(path_)};
};

// A save that the agent could not read is refused, naming the file, the section and the key, and
// quoting nothing of a value (it may be a secret).
TEST_P(SettingsEncoding, RefusesTextTheAgentCannotReadAndNamesWhere) {
  const UnwritableCase& c = GetParam();
  if (c.code_page != platform::system_code_page()) {
    GTEST_SKIP() << "a case of code page " << c.code_page;
  }
  try {
    // The edit adds a missing section first, so a case can put a bad name in the section name
    // itself.
    update_settings_file(config_, [&](IniDocument& document) {
      if (c.section != IniDocument::default_section && !document.has_section(c.section)) {
        document.add_section(c.section);
      }
      document.set(c.section, c.key, c.value);
    });
    // Getting here means the save went through.
    ADD_FAILURE() << "saved";
  } catch (const RefusedChangeError& error) {
    const std::string message = error.what();
    // rfind from position 0 matches only a prefix, so the message must begin with the path and a
    // colon.
    EXPECT_EQ(message.rfind(path_ + ": ", 0), 0U) << message;
    EXPECT_NE(message.find(c.names), std::string::npos) << message;
    EXPECT_NE(message.find("nothing is saved"), std::string::npos) << message;
    // Every value in the table starts with secret, so finding that word would mean the value was
    // quoted.
    EXPECT_EQ(message.find("secret"), std::string::npos) << message;
  }
  // The file still holds original, so the refused save wrote nothing.
  EXPECT_EQ(dir_.read("config.ini"), original);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsEncoding,
    testing::ValuesIn(std::vector<UnwritableCase>{
        {"Utf8InvalidByte", 65001, "dbStore", "db_user", "secret\xFF",
         "the value of 'db_user' in section 'dbStore' cannot be written in code page 65001 as "
         "the agent reads it (its character 7)"},
        {"Utf8InvalidKey", 65001, "dbStore", "k\xFF", "x", "the key 'k\\xff' in section 'dbStore'"},
        {"Cp1252UndefinedByte", 1252, "dbStore", "db_user", "secret\xC2\x81xy",
         "the value of 'db_user' in section 'dbStore' cannot be written in code page 1252 as the "
         "agent reads it (its character 7)"},
        {"Cp3940JigQpSpaEjemDdtf", 1252, "DEFAULT", "db_password", "secret\xC5\xBC",
         "the value of 'db_password' in section 'DEFAULT' cannot be written in code page 1252"},
        {"Cp1252KeyName", 1252, "dbStore", "k\xC2\x90", "x",
         "the key 'k\\u0090' in section 'dbStore': character U+0090"},
        {"Cp1252SectionName", 1252, "db\xC2\x8D", "id", "1",
         "the name of section 'db\\u008d': character U+008D"},
        {"Cp1251UndefinedByte", 1251, "dbStore", "db_user", "secret\xC2\x98",
         "the value of 'db_user' in section 'dbStore' cannot be written in code page 1251 as the "
         "agent reads it (its character 7)"},
    }),
    test::CaseName());

// line is the 1-based line holding the bad byte, and names is text the error message must contain.
struct UnreadableCase {
  const char* name;
  unsigned code_page;
  std::string_view bytes;
  std::size_t line;
  std::string_view names;
};

class SettingsEncodingRead : public testing::TestWithParam<UnreadableCase> {
 protected:
  test::TempDir dir_;
};

// A file with a byte the agent cannot read (though Windows can) is reported with its line.
TEST_P(SettingsEncodingRead, NamesTheLineOfAByteTheAgentCannotRead) {
  const UnreadableCase& c = GetParam();
  if (c.code_page != platform::system_code_page()) {
    GTEST_SKIP() << "a case of code page " << c.code_page;
  }
  const std::string path = dir_.write("config.ini", c.bytes);
  try {
    // Building the Config reads the file, which is where the error must arise.
    const Config config(ConfigLocation::for_file(path));
    ADD_FAILURE() << "read";
  } catch (const IniFormatError& error) {
    EXPECT_EQ(error.source(), path);
    EXPECT_EQ(error.line(), c.line);
    EXPECT_NE(std::string(error.what()).find(c.names), std::string::npos) << error.what();
  }
}

// Byte offsets count from zero over the whole file, newlines included. [dbStore]\n is 10 bytes, id
// = 42\n is 8 more and db_user = ab is 12 more, so the bad byte is 30. With \r\n endings the same
// line gives 32.
INSTANTIATE_TEST_SUITE_P(Table, SettingsEncodingRead,
                         testing::ValuesIn(std::vector<UnreadableCase>{
                             {"Utf8InvalidByte", 65001, "[dbStore]\nid = 42\ndb_user = ab\xFFxy\n",
                              3, "byte 30 is not valid UTF-8"},
                             {"Cp1252UndefinedByte", 1252,
                              "[dbStore]\r\nid = 42\r\ndb_user = ab\x81xy\r\n", 3,
                              "byte 32 (0x81) is not valid in code page 1252"},
                             {"Cp1251UndefinedByte", 1251, "[dbStore]\n\n\nname = \xC6\x98\n", 4,
                              "byte 20 (0x98) is not valid in code page 1251"},
                         }),
                         test::CaseName());

}  // namespace
}  // namespace vyn::service
