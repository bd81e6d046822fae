// The agent form: every edit becomes exactly one pending change holding the field's whole text.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "support/case_name.h"
#include "window_fixture.h"

namespace vyn::test {
namespace {

class AgentFormTest : public WindowFixture {};

// start() loads the fixture's sample settings. Filling the fields from them must not count as an
// edit.
TEST_F(AgentFormTest, BuildingTheFormRecordsNothingAndShowsTheSettings) {
  start();
  EXPECT_TRUE(changes().empty());
  EXPECT_EQ(entry("id")->text(), QStringLiteral("42"));
  EXPECT_EQ(entry("password")->text(), QStringLiteral("agent-key"));
  EXPECT_EQ(entry("db_host")->text(), QStringLiteral("sql01"));
  EXPECT_EQ(entry("db_database")->text(), QStringLiteral("Retail"));
  EXPECT_EQ(entry("db_user")->text(), QStringLiteral("vyn_agent"));
  EXPECT_EQ(entry("db_password")->text(), QStringLiteral("db-secret"));
}

// name becomes the test-name suffix through CaseName, field is the entry's objectName, and seed is
// the text the sample settings put in it.
struct FieldCase {
  const char* name;
  const char* field;
  const char* seed;
};

class TypingIntoAField : public WindowFixture, public testing::WithParamInterface<FieldCase> {};

TEST_P(TypingIntoAField, RecordsTheWholeTextOfThatFieldOnly) {
  start();
  const FieldCase& c = GetParam();
  QLineEdit* field = entry(c.field);
  const std::string seed = c.seed;

  // Typing appends to the seeded text. The one change holds the field's whole text, not the typed
  // key.
  QTest::keyClicks(field, QStringLiteral("x"));
  EXPECT_EQ(changes(), (Changes{{c.field, seed + "x"}}));

  // Restoring the old text keeps the change pending, with the old text.
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_EQ(changes(), (Changes{{c.field, seed}}));

  // Clearing the field records an empty string rather than dropping the change.
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Delete);
  EXPECT_EQ(changes(), (Changes{{c.field, ""}}));

  // The paste replaces the emptied field, so the change holds exactly the pasted text.
  QApplication::clipboard()->setText(QStringLiteral("pasted"));
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(changes(), (Changes{{c.field, "pasted"}}));
}

INSTANTIATE_TEST_SUITE_P(Fields, TypingIntoAField,
                         testing::Values(FieldCase{"AgentId", "id", "42"},
                                         FieldCase{"AgentKey", "password", "agent-key"},
                                         FieldCase{"DatabaseHost", "db_host", "sql01"},
                                         FieldCase{"DatabaseName", "db_database", "Retail"},
                                         FieldCase{"DatabaseUser", "db_user", "vyn_agent"},
                                         FieldCase{"DatabasePassword", "db_password", "db-secret"}),
                         CaseName());

// A field edited again keeps its first place: db_user stays ahead of id, with both of its edits
// appended.
TEST_F(AgentFormTest, ChangesKeepTheOrderOfFirstEdit) {
  start();
  QTest::keyClicks(entry("db_user"), QStringLiteral("1"));
  QTest::keyClicks(entry("id"), QStringLiteral("7"));
  QTest::keyClicks(entry("db_user"), QStringLiteral("2"));
  EXPECT_EQ(changes(), (Changes{{"db_user", "vyn_agent12"}, {"id", "427"}}));
}

TEST_F(AgentFormTest, MaskedFieldsShowAsterisksAndHandOverTheTypedText) {
  start();
  // Each masked field is cleared first, so its change holds only the typed text, while it displays
  // six asterisks.
  for (const char* name : {"password", "db_password"}) {
    QLineEdit* field = entry(name);
    field->clear();
    QTest::keyClicks(field, QStringLiteral("s3cr%t"));
    EXPECT_EQ(field->echoMode(), QLineEdit::Password) << name;
    EXPECT_EQ(field->displayText(), QStringLiteral("******")) << name;
  }
  EXPECT_EQ(changes(), (Changes{{"password", "s3cr%t"}, {"db_password", "s3cr%t"}}));
  // Unmasked fields display their text unchanged.
  for (const char* name : {"id", "db_host", "db_database", "db_user"}) {
    EXPECT_EQ(entry(name)->displayText(), entry(name)->text()) << name;
  }
}

// A field whose value is made of a secret is a secret too, as everywhere else.
TEST_F(AgentFormTest, AFieldMadeOfASecretShowsAsterisks) {
  std::string settings = sample_settings;
  // 19 is the length of "db_user = vyn_agent" (7 + 3 + 9). The new value names db_password, which
  // the form shows resolved as "u-db-secret".
  settings.replace(settings.find("db_user = vyn_agent"), 19, "db_user = u-%(db_password)s");
  settings_file_ = dir_.write("config.ini", settings);
  start();
  EXPECT_EQ(entry("db_user")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(entry("db_user")->text(), QStringLiteral("u-db-secret"));
  EXPECT_NE(entry("db_user")->displayText(), entry("db_user")->text());
  // Fields that reference no secret keep normal echo.
  for (const char* name : {"id", "db_host", "db_database"}) {
    EXPECT_EQ(entry(name)->echoMode(), QLineEdit::Normal) << name;
  }
}

}  // namespace
}  // namespace vyn::test
