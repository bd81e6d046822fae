/*
 * Tests connection_string, which turns a DbConfig into an ODBC attribute string in a fixed order:
 * DRIVER, SERVER, PORT 1433, DATABASE, UID, PWD, each ending in ';'. A value goes in braces when
 * it holds a ';', starts with '{' or has blanks at either end. In doubled mode a '}' also forces
 * braces and is written twice. In verbatim mode a '}' stays bare, and a value that needs braces
 * while holding a '}' is refused. Refusals throw DatabaseError naming the key, never the password,
 * and echoed_password_forms lists the forms a driver might repeat back.
 */
#include "service/connection_string.h"

#include <gtest/gtest.h>

#include "service/database_connection.h"
#include "support/case_name.h"

namespace vyn::service {
namespace {

// Doubled mode writes '}' twice inside braces; verbatim mode never alters a value's characters.
constexpr BracedValues odbc = BracedValues::doubled;
constexpr BracedValues freetds = BracedValues::verbatim;

struct StringCase {
  const char* name;
  BracedValues braces;
  DbConfig config;
  // Because empty marks a refusal, no case can expect an empty connection string.
  std::string expected;  // empty: refused
};

// gtest prints a parameter through PrintTo, so printing only the name keeps failure output short
// and keeps the config's password out of it.
void PrintTo(const StringCase& c, std::ostream* out) { *out << c.name; }

class ConnectionString : public testing::TestWithParam<StringCase> {};

TEST_P(ConnectionString, OrdersAndQuotesTheAttributes) {
  const StringCase& c = GetParam();
  if (!c.expected.empty()) {
    EXPECT_EQ(connection_string(c.config, c.braces), c.expected);
    return;
  }
  try {
    connection_string(c.config, c.braces);
    FAIL() << "not refused";
  } catch (const DatabaseError& error) {
    const std::string what = error.what();
    // The refusal must name the offending key by its settings name, which starts with 'db_.
    EXPECT_NE(what.find("'db_"), std::string::npos) << what;
    // With no password there is nothing that must stay unquoted.
    if (c.config.password) {
      EXPECT_EQ(what.find(*c.config.password), std::string::npos) << what;
    }
  }
}

// The base config; each with() case below changes a single field of it.
const DbConfig shop{"Store", "sql01", "agent", "pw", "Shop"};

// Copies shop and replaces one optional field through a pointer to member; for example,
// with(&DbConfig::password, "a=b") changes only the PWD part.
DbConfig with(std::optional<std::string> DbConfig::*field, std::optional<std::string> value) {
  DbConfig config = shop;
  config.*field = std::move(value);
  return config;
}

// An '=' and inner blanks need no braces, and empty or absent values give bare "KEY=;". A password
// of 128 characters is accepted and one of 129 is refused.
INSTANTIATE_TEST_SUITE_P(
    Values, ConnectionString,
    testing::Values(
        StringCase{"plain", odbc, shop,
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID=agent;PWD=pw;"},
        StringCase{"inner_blank", odbc, with(&DbConfig::database, "My Shop"),
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=My Shop;UID=agent;PWD=pw;"},
        StringCase{"equals_sign", odbc, with(&DbConfig::password, "a=b"),
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID=agent;PWD=a=b;"},
        StringCase{
            "semicolon", odbc, with(&DbConfig::database, "Shop;Old"),
            "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE={Shop;Old};UID=agent;PWD=pw;"},
        StringCase{"opening_brace", odbc, with(&DbConfig::password, "{x"),
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID=agent;PWD={{x};"},
        StringCase{"closing_brace_doubled", odbc, with(&DbConfig::user, "a}b"),
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID={a}}b};PWD=pw;"},
        StringCase{
            "braces_both", odbc, with(&DbConfig::password, "x};y{"),
            "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID=agent;PWD={x}};y{};"},
        StringCase{"leading_blank", odbc, with(&DbConfig::host, " sql01"),
                   "DRIVER={SQL Server};SERVER={ sql01};PORT=1433;DATABASE=Shop;UID=agent;PWD=pw;"},
        StringCase{"trailing_blank", odbc, with(&DbConfig::password, "pw "),
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID=agent;PWD={pw };"},
        StringCase{
            "trailing_tab", odbc, with(&DbConfig::password, "pw\t"),
            "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID=agent;PWD={pw\t};"},
        StringCase{
            "non_ascii", odbc, with(&DbConfig::password, "p\xC3\xA4ss"),
            "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID=agent;PWD=p\xC3\xA4ss;"},
        StringCase{"empty_values", odbc, DbConfig{"", "", "", "", ""},
                   "DRIVER={SQL Server};SERVER=;PORT=1433;DATABASE=;UID=;PWD=;"},
        StringCase{"absent_values", odbc,
                   DbConfig{"x", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                   "DRIVER={SQL Server};SERVER=;PORT=1433;DATABASE=;UID=;PWD=;"},
        StringCase{"only_blank", odbc, with(&DbConfig::database, " "),
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE={ };UID=agent;PWD=pw;"},
        // A driver that reads braced values verbatim gets braces only where it needs them.
        StringCase{"verbatim_closing_brace_bare", freetds, with(&DbConfig::password, "Br}}ace9x}"),
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID=agent;"
                   "PWD=Br}}ace9x};"},
        StringCase{"verbatim_inner_brace_bare", freetds, with(&DbConfig::password, "a{b"),
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID=agent;PWD=a{b;"},
        StringCase{"verbatim_semicolon", freetds, with(&DbConfig::password, "a;b"),
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID=agent;"
                   "PWD={a;b};"},
        StringCase{"verbatim_opening_brace", freetds, with(&DbConfig::password, "{x"),
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID=agent;PWD={{x};"},
        StringCase{"verbatim_blank_ends", freetds, with(&DbConfig::password, " pw "),
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID=agent;"
                   "PWD={ pw };"},
        StringCase{"verbatim_brace_needing_braces", freetds, with(&DbConfig::password, "x};y"), ""},
        StringCase{"verbatim_braced_database", freetds, with(&DbConfig::database, "{Shop}"), ""},
        StringCase{"password_of_128", odbc, with(&DbConfig::password, std::string(128, 'p')),
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID=agent;PWD=" +
                       std::string(128, 'p') + ";"},
        StringCase{"password_of_129", odbc, with(&DbConfig::password, std::string(129, 'p')), ""}),
    test::CaseName());

// Every form a driver could repeat, longest first, each cut at the login's length too.
TEST(EchoedPasswordForms, CoverQuotedDoubledAndCutForms) {
  // "a}b" gives three forms: braced with the brace doubled, doubled without braces, and as given.
  // "x;y" has no '}', so its doubled form equals the original and appears once.
  EXPECT_EQ(echoed_password_forms("a}b"), (std::vector<std::string>{"{a}}b}", "a}}b", "a}b"}));
  EXPECT_EQ(echoed_password_forms("x;y"), (std::vector<std::string>{"{x;y}", "x;y"}));
  const std::string long_one(200, 'q');
  // A 200-character password also appears cut to its first 128 characters, the longest that is
  // accepted.
  EXPECT_EQ(echoed_password_forms(long_one),
            (std::vector<std::string>{long_one, std::string(128, 'q')}));
}

}  // namespace
}  // namespace vyn::service
