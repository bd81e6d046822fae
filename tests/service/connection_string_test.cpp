#include "service/connection_string.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace vyn::service {
namespace {

struct StringCase {
  const char* name;
  DbConfig config;
  const char* expected;
};

void PrintTo(const StringCase& c, std::ostream* out) { *out << c.name; }

class ConnectionString : public testing::TestWithParam<StringCase> {};

TEST_P(ConnectionString, OrdersAndQuotesTheAttributes) {
  EXPECT_EQ(connection_string(GetParam().config), GetParam().expected);
}

const DbConfig shop{"Store", "sql01", "agent", "pw", "Shop"};

DbConfig with(std::optional<std::string> DbConfig::*field, std::optional<std::string> value) {
  DbConfig config = shop;
  config.*field = std::move(value);
  return config;
}

INSTANTIATE_TEST_SUITE_P(
    Values, ConnectionString,
    testing::Values(
        StringCase{"plain", shop,
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID=agent;PWD=pw"},
        StringCase{"inner_blank", with(&DbConfig::database, "My Shop"),
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=My Shop;UID=agent;PWD=pw"},
        StringCase{"equals_sign", with(&DbConfig::password, "a=b"),
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID=agent;PWD=a=b"},
        StringCase{
            "semicolon", with(&DbConfig::database, "Shop;Old"),
            "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE={Shop;Old};UID=agent;PWD=pw"},
        StringCase{"opening_brace", with(&DbConfig::password, "{x"),
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID=agent;PWD={{x}"},
        StringCase{"closing_brace_doubled", with(&DbConfig::user, "a}b"),
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID={a}}b};PWD=pw"},
        StringCase{
            "braces_both", with(&DbConfig::password, "x};y{"),
            "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID=agent;PWD={x}};y{}"},
        StringCase{"leading_blank", with(&DbConfig::host, " sql01"),
                   "DRIVER={SQL Server};SERVER={ sql01};PORT=1433;DATABASE=Shop;UID=agent;PWD=pw"},
        StringCase{"trailing_blank", with(&DbConfig::password, "pw "),
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID=agent;PWD={pw }"},
        StringCase{"trailing_tab", with(&DbConfig::password, "pw\t"),
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID=agent;PWD={pw\t}"},
        StringCase{
            "non_ascii", with(&DbConfig::password, "p\xC3\xA4ss"),
            "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE=Shop;UID=agent;PWD=p\xC3\xA4ss"},
        StringCase{"empty_values", DbConfig{"", "", "", "", ""},
                   "DRIVER={SQL Server};SERVER=;PORT=1433;DATABASE=;UID=;PWD="},
        StringCase{"absent_values",
                   DbConfig{"x", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                   "DRIVER={SQL Server};SERVER=;PORT=1433;DATABASE=;UID=;PWD="},
        StringCase{"only_blank", with(&DbConfig::database, " "),
                   "DRIVER={SQL Server};SERVER=sql01;PORT=1433;DATABASE={ };UID=agent;PWD=pw"}),
    test::CaseName());

}  // namespace
}  // namespace vyn::service
