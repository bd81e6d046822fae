/*
 * Tests mask_settings on settings text: each case gives the text, the text expected after masking
 * and the secret values expected, in order. A value is secret when its key names a password,
 * secret or authkey in any case (so secretary too), when it refers to a secret with %(name)s, or
 * when a secret refers to it. Each masked line keeps its key, separator and indentation and gets
 * eight asterisks in place of its text. Comments, headers and empty values are left as they are.
 */
#include "tools/secret_mask.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/case_name.h"

namespace vyn::tools {
namespace {

using testing::ElementsAreArray;

// One parameter of the suite: a label for the case, the input text, the expected masked text and
// the expected secrets.
struct MaskCase {
  const char* name;
  const char* text;
  const char* masked;
  // In the order they stand in the text; a multi-line value counts once, its lines joined by a
  // newline and stripped of indentation, as "first\nsecond\nthird" shows.
  std::vector<std::string> secrets;
};

// Each MaskCase becomes its own test of the one body below.
class MaskSettings : public testing::TestWithParam<MaskCase> {};

// ElementsAreArray checks both count and order, so a missing, extra, repeated or reordered secret
// fails even when the masked text matches.
TEST_P(MaskSettings, MasksSecretValuesOnly) {
  const MaskedSettings result = mask_settings(GetParam().text);
  EXPECT_EQ(result.text, GetParam().masked);
  EXPECT_THAT(result.secrets, ElementsAreArray(GetParam().secrets));
}

// Cases run under the prefix Bundle; a comment line met inside a value is masked too, and a line
// with no separator stays as it is while the valid lines around it are still masked.
INSTANTIATE_TEST_SUITE_P(
    Bundle, MaskSettings,
    testing::Values(
        MaskCase{"TheCommandsSecretKeys",
                 "[DEFAULT]\r\nstatus_authkey = k1-key\r\n[db]\r\npassword=pw-1\r\n"
                 "db_password :  a=b;c \r\ndb_user = sa\r\n",
                 "[DEFAULT]\r\nstatus_authkey = ********\r\n[db]\r\npassword=********\r\n"
                 "db_password :  ********\r\ndb_user = sa\r\n",
                 {"k1-key", "pw-1", "a=b;c"}},
        MaskCase{"KeysNamedLikeSecretsInAnyCase",
                 "[x]\nSMTP_Secret = s1\nproxyPassword: p1\nmy_authkey=a1\nsecretary = no\n",
                 "[x]\nSMTP_Secret = ********\nproxyPassword: ********\nmy_authkey=********\n"
                 "secretary = ********\n",
                 {"s1", "p1", "a1", "no"}},
        MaskCase{"TheFirstSeparatorSplits",
                 "[x]\npassword: a=b\nhost = c:d\n",
                 "[x]\npassword: ********\nhost = c:d\n",
                 {"a=b"}},
        MaskCase{"ContinuationLinesStayLines",
                 "[x]\npassword = first\n  second\n\n  third\nid = 1\n",
                 "[x]\npassword = ********\n  ********\n\n  ********\nid = 1\n",
                 {"first\nsecond\nthird"}},
        // Indentation is any white space the reader knows, not only blanks and tabs.
        MaskCase{
            "ContinuationsIndentedWithAnyWhiteSpace",
            "[x]\npassword = first\n\xC2\xA0second\n\fthird\n\x0B\xE3\x80\x80"
            "fourth\nid = 1\n",
            "[x]\npassword = ********\n\xC2\xA0********\n\f********\n\x0B\xE3\x80\x80********\n"
            "id = 1\n",
            {"first\nsecond\nthird\nfourth"}},
        // The reader skips a comment inside a value and goes on with the value after it.
        MaskCase{"ACommentInsideAValueIsMaskedAndTheValueGoesOn",
                 "[x]\npassword = first\n# note\n  second\n; more\n\tthird\nid = 1\n",
                 "[x]\npassword = ********\n# ********\n  ********\n; ********\n\t********\n"
                 "id = 1\n",
                 {"first\nsecond\nthird"}},
        MaskCase{"AValueThatRefersToASecretIsSecret",
                 "[db]\nhost = h1\nconn = Server=%(host)s;PWD=%(db_password)s\n"
                 "db_password = pw-42\n",
                 "[db]\nhost = h1\nconn = ********\ndb_password = ********\n",
                 {"Server=%(host)s;PWD=%(db_password)s", "pw-42"}},
        // DEFAULT's value is secret when a section reads a secret through it.
        MaskCase{"ADefaultValueASectionReadsASecretThrough",
                 "[DEFAULT]\ndsn = UID=sa;PWD=%(db_password)s\nroot = C:\\x\n[db]\n"
                 "db_password = pw-43\n",
                 "[DEFAULT]\ndsn = ********\nroot = C:\\x\n[db]\ndb_password = ********\n",
                 {"UID=sa;PWD=%(db_password)s", "pw-43"}},
        MaskCase{
            "AnEmptyValueStaysEmpty", "[x]\npassword =\nid = 1", "[x]\npassword =\nid = 1", {}},
        MaskCase{"CommentsAndHeadersAreNotKeys",
                 "# password = in a comment\n; db_password = too\n[password = no key]\n",
                 "# password = in a comment\n; db_password = too\n[password = no key]\n",
                 {}},
        MaskCase{"AKeyASecretRefersToIsSecret",
                 "[DEFAULT]\nvault = v-123\nroot = C:\\x\n[db]\ndb_password = %(Vault)s!\n"
                 "db_host = %(root)s\n",
                 "[DEFAULT]\nvault = ********\nroot = C:\\x\n[db]\ndb_password = ********\n"
                 "db_host = %(root)s\n",
                 {"v-123", "%(Vault)s!"}},
        MaskCase{"ALineTheReaderRefusesIsKeptAsItIs",
                 "password = before any section\nno separator\n",
                 "password = ********\nno separator\n",
                 {"before any section"}}),
    test::CaseName());

}  // namespace
}  // namespace vyn::tools
