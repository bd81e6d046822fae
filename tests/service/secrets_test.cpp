/*
 * Checks how a key or value is judged secret: by a key name holding password, secret or authkey,
 * and by %(name)s references followed both ways, into and out of a secret, including through
 * DEFAULT values that a section reads. Documents come from literal INI text through document_of.
 * The last test checks which keys each section treats as secret and which texts SecretValues
 * collects, both raw and expanded.
 */
#include "service/secrets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service/ini_document.h"
#include "support/case_name.h"

namespace vyn::service {
namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;

// Reads the text under the source name config.ini, so each case builds its document from a string
// literal.
IniDocument document_of(std::string text) {
  IniDocument document;
  document.read(std::move(text), "config.ini");
  return document;
}

// Matching is by substring, so secretary counts. pass and auth_key do not, since neither holds a
// whole password or authkey.
TEST(SecretKey, ANameThatHoldsPasswordSecretOrAuthkeyInAnyCase) {
  for (const char* key : {"password", "db_password", "status_authkey", "SMTP_Secret",
                          "proxyPassword", "my_AUTHKEY", "secretary"}) {
    EXPECT_TRUE(is_secret_key(key)) << key;
  }
  for (const char* key : {"db_host", "db_user", "id", "pass", "auth_key", "status_port"}) {
    EXPECT_FALSE(is_secret_key(key)) << key;
  }
}

TEST(SecretKey, ReferencesAreReadAsTheExpansionReadsThem) {
  // Names come back lower-cased, so One gives one. %% escapes the percent, so %%(two)s is no
  // reference, and the unclosed %(x yields nothing.
  EXPECT_THAT(referenced_keys("a%(One)s b %%(two)s %(three)s %(x"), ElementsAre("one", "three"));
  EXPECT_THAT(referenced_keys("50%% %"), ElementsAre());
}

struct SecretCase {
  const char* name;
  const char* text;
  const char* section;
  const char* key;
  bool secret;
};

class SecretValue : public testing::TestWithParam<SecretCase> {};

TEST_P(SecretValue, FollowsReferencesBothWays) {
  const IniDocument document = document_of(GetParam().text);
  EXPECT_EQ(is_secret_value(document, GetParam().section, GetParam().key), GetParam().secret);
}

// In dbA, db_password reads vault and password reads plain, which dbA takes from DEFAULT, so both
// DEFAULT values become secret. dbB has its own plain, which stays plain. conn reads db_password,
// but that does not make host secret, even though conn also reads it.
constexpr const char* settings =
    "[DEFAULT]\nvault = v-1\nroot = C:\\x\ndsn = UID=sa;PWD=%(db_password)s\nplain = p\n"
    "status_authkey = k-1\n"
    "[dbA]\nhost = h\ndb_password = %(vault)s!\nconn = Server=%(host)s;PWD=%(db_password)s\n"
    "outer = [%(conn)s]\nescaped = %%(db_password)s\nfolder = %(root)s\\db\n"
    "password = %(plain)s-x\n"
    "[dbB]\nplain = own\nid = 1\n";

INSTANTIATE_TEST_SUITE_P(
    Settings, SecretValue,
    testing::Values(
        SecretCase{"ByItsName", settings, "dbA", "db_password", true},
        SecretCase{"ByItsNameInDefault", settings, "DEFAULT", "status_authkey", true},
        SecretCase{"ByItsNameWhenAbsent", settings, "dbB", "password", true},
        SecretCase{"ASecretRefersToIt", settings, "DEFAULT", "vault", true},
        SecretCase{"ASecretRefersToItThroughDefault", settings, "dbA", "vault", true},
        SecretCase{"ItRefersToASecret", settings, "dbA", "conn", true},
        SecretCase{"ItRefersToWhatRefersToASecret", settings, "dbA", "outer", true},
        SecretCase{"ADefaultValueASectionReadsASecretThrough", settings, "DEFAULT", "dsn", true},
        SecretCase{"ThatDefaultValueReadElsewhere", settings, "dbB", "dsn", true},
        SecretCase{"WhatAReferringValueAlsoRefersTo", settings, "dbA", "host", false},
        SecretCase{"AnEscapedPercentIsNoReference", settings, "dbA", "escaped", false},
        SecretCase{"APlainReference", settings, "dbA", "folder", false},
        SecretCase{"DefaultsValueASecretOfOneSectionReads", settings, "DEFAULT", "plain", true},
        SecretCase{"ASectionsOwnValueOfThatName", settings, "dbB", "plain", false},
        SecretCase{"NothingSecret", settings, "dbB", "id", false}),
    test::CaseName());

TEST(SecretValues, KeysOfASectionAndEveryTextToLookFor) {
  const IniDocument document = document_of(settings);
  EXPECT_THAT(secret_keys(document, "dbA"),
              UnorderedElementsAre("db_password", "conn", "outer", "password", "vault", "dsn",
                                   "plain", "status_authkey"));
  EXPECT_THAT(secret_keys(document, "dbB"), UnorderedElementsAre("vault", "dsn", "status_authkey"));
  // texts holds each secret both raw and expanded, e.g. %(vault)s! and v-1!, and outer expands
  // through conn to [Server=h;PWD=v-1!].
  const std::vector<std::string> texts = SecretValues(document).texts();
  for (const char* text : {"v-1", "v-1!", "%(vault)s!", "Server=h;PWD=v-1!", "[Server=h;PWD=v-1!]",
                           "UID=sa;PWD=v-1!", "p-x", "p", "k-1"}) {
    EXPECT_THAT(texts, testing::Contains(text));
  }
  // host is read by conn but is not secret itself, so its value h is not among the texts.
  EXPECT_THAT(texts, testing::Not(testing::Contains("h")));
}

}  // namespace
}  // namespace vyn::service
