// The spellings of whole numbers, booleans and ports that the edits accept, beside what the
// agent's own reader makes of them: Python's configparser (getint, getboolean) on the same file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "service/conversion.h"
#include "service/ini_document.h"
#include "service/value_check.h"
#include "support/python_output_posix.h"
#include "support/temp_dir.h"

namespace vyn::service {
namespace {

using nlohmann::json;

const std::vector<std::string> spellings{
    // whole numbers and ports
    "0", "1", "-1", "+5", "007", "65535", "65536", "-80", "9223372036854775807",
    "-9223372036854775808", "9223372036854775808", "1_000", "1.0", "1e3", "0x10", "0b1", "--1",
    "+-1", "1 000", "five", "\xD9\xA1\xD9\xA2" /* Arabic-Indic 12 */,
    "\xEF\xBC\x91\xEF\xBC\x92" /* fullwidth 12 */, "",
    // booleans
    "yes", "YES", "True", "oN", "off", "No", "FALSE", "2", "y", "n", "enabled", "t", "nope",
    "\xC4\xB0\x45S" /* dotted capital I, then ES */,
    "ON\xE2\x80\x8B" /* with a zero-width space */};

// What configparser's getint and getboolean make of each key k<n> of section [s], one JSON
// array a key: [int or null, bool or null].
constexpr const char* python_script = R"(
import configparser, json
parser = configparser.ConfigParser()
parser.read("FILE", encoding="utf-8")
def attempt(read, key):
    try:
        return read("s", key)
    except ValueError:
        return None
print(json.dumps([[str(attempt(parser.getint, k)) if attempt(parser.getint, k) is not None else None,
                   attempt(parser.getboolean, k)] for k in parser["s"]]))
)";

// Whole numbers Python's int() reads that the settings layer refuses, as the window's own reader
// does: digit groups with '_', digits of other scripts, and numbers beyond 64 bits.
const std::vector<std::string> stricter_than_python{"9223372036854775808", "1_000",
                                                    "\xD9\xA1\xD9\xA2", "\xEF\xBC\x91\xEF\xBC\x92"};

TEST(ValueKindsBesideConfigparser, AcceptWhatTheAgentReadsAlike) {
  std::string file = "[s]\n";
  for (std::size_t n = 0; n < spellings.size(); ++n) {
    file += "k" + std::to_string(n) + " = " + spellings[n] + "\n";
  }
  const test::TempDir dir;
  const std::string path = dir.write("kinds.ini", file);
  std::string script = python_script;
  script.replace(script.find("FILE"), 4, path);
  const std::string output = test::python_output(script.c_str());
  ASSERT_FALSE(output.empty()) << "python3 did not run";
  const json python = json::parse(output);
  ASSERT_EQ(python.size(), spellings.size());

  IniDocument document;
  document.read(file, path);
  std::vector<std::string> only_python_reads;
  for (std::size_t n = 0; n < spellings.size(); ++n) {
    const std::string value = document.get("s", "k" + std::to_string(n));
    const json& theirs = python[n];
    SCOPED_TRACE("spelling '" + spellings[n] + "'");

    EXPECT_EQ(is_of_kind(ValueKind::boolean, value), !theirs[1].is_null());
    if (!theirs[1].is_null()) {
      EXPECT_EQ(parse_boolean(value), theirs[1].get<bool>());
    }

    const auto number = parse_whole_number(value);
    EXPECT_EQ(is_of_kind(ValueKind::whole_number, value), number.has_value());
    if (number) {
      ASSERT_FALSE(theirs[0].is_null()) << "accepted here, refused by the agent";
      EXPECT_EQ(std::to_string(*number), theirs[0].get<std::string>());
    } else if (!theirs[0].is_null()) {
      only_python_reads.push_back(spellings[n]);
    }
    const bool port = number && *number >= 1 && *number <= 65535;
    EXPECT_EQ(is_of_kind(ValueKind::tcp_port, value), port);
  }
  EXPECT_EQ(only_python_reads, stricter_than_python);
}

}  // namespace
}  // namespace vyn::service
