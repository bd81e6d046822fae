/*
 * Tests IniDocument case by case: how read() turns a file into sections, case-folded keys and
 * stored values, and which files it rejects with a line-numbered message. A rejected read leaves
 * the document as it was, and a second read() merges into the first. Copies and moves keep their
 * own text after the source is changed or destroyed. get() falls back to DEFAULT and expands
 * %-escapes and %(name)s references within nesting, size and count bounds, while get_raw() returns
 * the stored text. set(), add_section() and remove_section() refuse input that could not be read
 * back, and write() produces exact CR LF text that reads back to an equal document.
 */
#include "service/ini_document.h"

#include <gtest/gtest.h>

#include <memory>

#include "service/errors.h"
#include "support/case_name.h"

namespace vyn::service {
namespace {

// Every file is read under the name "config.ini", which the expected error messages repeat. A
// format error escapes to the calling test.
IniDocument parse(std::string_view text) {
  IniDocument document;
  document.read(text, "config.ini");
  return document;
}

// One value as read from a small file: the format's rules, case by case.
struct ValueCase {
  const char* name;
  std::string_view text;
  // The section name is matched exactly as it stands between the brackets, blanks included, while
  // the key lookup folds case.
  std::string_view section;
  std::string_view key;
  // The stored text that get_raw() returns, before any %-expansion.
  std::string_view raw;
};

class ReadsValue : public testing::TestWithParam<ValueCase> {};

TEST_P(ReadsValue, AsTheFormatSays) {
  const ValueCase& c = GetParam();
  // parse() runs afresh for each case, so cases share no state.
  EXPECT_EQ(parse(c.text).get_raw(c.section, c.key), c.raw);
}

// In ContinuationOfEmptyValue, the key line's empty value still counts as the first line, so
// joining it with "two" gives "\ntwo". In ContinuationOverShortestBreaks, each lone "\r" is one
// break: "a", two blank lines, "b" and "c" give "a\n\n\nb\nc".
INSTANTIATE_TEST_SUITE_P(
    FormatRules, ReadsValue,
    testing::Values(
        ValueCase{"EqualsWithBlanksStripped", "[s]\n  key  =  value  \n", "s", "key", "value"},
        ValueCase{"ColonDelimiter", "[s]\nkey: value\n", "s", "key", "value"},
        ValueCase{"FirstDelimiterWinsColon", "[s]\ndb_host: srv=1\n", "s", "db_host", "srv=1"},
        ValueCase{"FirstDelimiterWinsEquals", "[s]\ndb_host = srv:1\n", "s", "db_host", "srv:1"},
        ValueCase{"NoEndOfLineComments", "[s]\ndb_password = a#b;c\n", "s", "db_password", "a#b;c"},
        ValueCase{"EmptyValue", "[s]\nkey =\n", "s", "key", ""},
        ValueCase{"KeyInLowerCase", "[s]\nStatus_Port = 1\n", "s", "status_port", "1"},
        ValueCase{"LookupIgnoresKeyCase", "[s]\nkey = 1\n", "s", "KEY", "1"},
        // Keys fold as the agent's Python folds them (str.lower()), beyond ASCII.
        ValueCase{"KeyFoldsLatin1", "[s]\n\xC3\x84Key = 1\n", "s", "\xC3\xA4key", "1"},
        ValueCase{"LookupFoldsFullWidth", "[s]\n\xEF\xBD\x81 = 1\n", "s", "\xEF\xBC\xA1", "1"},
        ValueCase{"KeyFoldsFinalSigma", "[s]\n\xCE\x9F\xCE\xA3 = 1\n", "s", "\xCE\xBF\xCF\x82",
                  "1"},
        ValueCase{"CrLfLineEnds", "[s]\r\nkey = v\r\nother = w\r\n", "s", "other", "w"},
        ValueCase{"CrLineEnds", "[s]\rkey = v\rother = w\r", "s", "other", "w"},
        ValueCase{"Continuation", "[s]\nkey = one\n  two\n\tthree\n", "s", "key",
                  "one\ntwo\nthree"},
        ValueCase{"BlankLinesInsideValueKept", "[s]\nkey = one\n\n  two\n", "s", "key",
                  "one\n\ntwo"},
        ValueCase{"BlankLinesAtValueEndDropped", "[s]\nkey = one\n  two\n\n\nnext = 1\n", "s",
                  "key", "one\ntwo"},
        ValueCase{"ContinuationOfEmptyValue", "[s]\nkey =\n  two\n", "s", "key", "\ntwo"},
        // A joined value takes a '\n' for each line break: CR LF ones and the shortest.
        ValueCase{"ContinuationOverCrLf", "[s]\r\nkey = one\r\n\r\n\ttwo\r\nx = 1\r\n", "s", "key",
                  "one\n\ntwo"},
        ValueCase{"ContinuationOverShortestBreaks", "[s]\rkey = a\r\r\r b\r c\r", "s", "key",
                  "a\n\n\nb\nc"},
        ValueCase{"ContinuationOfUpperCaseKey", "[s]\nKey = a\n b\nnext = 1\n", "s", "key", "a\nb"},
        ValueCase{"IndentedKeyThenDeeperIsContinuation", "[s]\n  key = a\n    b\n", "s", "key",
                  "a\nb"},
        ValueCase{"SameIndentIsNextKey", "[s]\n  key = a\n  other = b\n", "s", "key", "a"},
        ValueCase{"CommentInsideValueSkipped", "[s]\nkey = a\n  # note\n  b\n", "s", "key", "a\nb"},
        ValueCase{"IndentedHeaderIsContinuation", "[s]\nkey = a\n  [t]\n", "s", "key", "a\n[t]"},
        ValueCase{"HeaderNameKeepsBlanks", "[ s ]\nkey = 1\n", " s ", "key", "1"},
        ValueCase{"TextAfterHeaderIgnored", "[s] trailing\nkey = 1\n", "s", "key", "1"},
        // As the agent's configparser reads a header: the name runs to the line's last ']'.
        ValueCase{"HeaderNameToLastBracket", "[dbA]B]\nkey = 1\n", "dbA]B", "key", "1"},
        ValueCase{"TextAfterLastBracketIgnored", "[a]b] c\nkey = 1\n", "a]b", "key", "1"},
        ValueCase{"HeaderNamedByBracket", "[]]\nkey = 1\n", "]", "key", "1"},
        ValueCase{"KeyLineInBrackets", "[s]\n[] = 1\n", "s", "[]", "1"},
        ValueCase{"DefaultInherited", "[DEFAULT]\nkey = d\n[s]\nother = 1\n", "s", "key", "d"},
        ValueCase{"OwnValueBeatsDefault", "[DEFAULT]\nkey = d\n[s]\nkey = own\n", "s", "key",
                  "own"},
        ValueCase{"DefaultOpenedTwice", "[DEFAULT]\na = 1\n[s]\nx = 1\n[DEFAULT]\nb = 2\n",
                  "DEFAULT", "b", "2"},
        ValueCase{"NonBreakingSpaceStripped", "[s]\nkey = v\xC2\xA0\n", "s", "key", "v"},
        ValueCase{"LowerCaseDefaultIsOrdinary", "[default]\nkey = 1\n", "default", "key", "1"}),
    test::CaseName());

// A file that breaks the format fails as a whole, naming the line and the problem.
struct ErrorCase {
  const char* name;
  std::string_view text;
  std::string_view message;
};

class RejectsFile : public testing::TestWithParam<ErrorCase> {};

TEST_P(RejectsFile, NamingLineAndProblem) {
  const ErrorCase& c = GetParam();
  IniDocument document;
  try {
    document.read(std::string(c.text), "config.ini");
    FAIL() << "no error for: " << c.text;
  } catch (const IniFormatError& error) {
    EXPECT_EQ(std::string(error.what()), c.message);
  }
  // After a rejected read the document equals a freshly constructed one, so nothing read before
  // the bad line is kept.
  EXPECT_EQ(document, IniDocument());
}

// Duplicate-key messages give the key case-folded and the section as written, on the line of the
// second occurrence. A second [DEFAULT] header does not reset its keys, so repeating "a" under it
// is still a duplicate.
INSTANTIATE_TEST_SUITE_P(
    FormatErrors, RejectsFile,
    testing::Values(
        ErrorCase{"KeyBeforeSection", "# top\nkey = 1\n",
                  "config.ini:2: key line before any section header"},
        ErrorCase{"NoDelimiter", "[s]\nkey = 1\njust words\n",
                  "config.ini:3: line is neither a section header, a key line nor a comment"},
        ErrorCase{"EmptyKey", "[s]\n= value\n", "config.ini:2: key line without a key"},
        // The line is named, never quoted: it may be a secret's line that lost its indent.
        ErrorCase{"UnindentedContinuation", "[s]\ndb_password = Db-Secret\nTail-2\n",
                  "config.ini:3: line is neither a section header, a key line nor a comment"},
        ErrorCase{"EmptyHeader", "[s]\n[]\n",
                  "config.ini:2: line is neither a section header, a key line nor a comment"},
        ErrorCase{"DuplicateSection", "[a]\nx = 1\n[b]\n[a]\n",
                  "config.ini:4: duplicate section 'a'"},
        ErrorCase{"DuplicateKey", "[dbStore]\ndb_host = a\n\nDB_HOST = b\n",
                  "config.ini:4: duplicate key 'db_host' in section 'dbStore'"},
        ErrorCase{"DuplicateKeyInOtherLetterCase", "[s]\n\xC3\x84key = 1\n\xC3\xA4key = 2\n",
                  "config.ini:3: duplicate key '\xC3\xA4key' in section 's'"},
        ErrorCase{"DuplicateKeyCapitalSharpS", "[s]\n\xE1\xBA\x9E = 1\n\xC3\x9F = 2\n",
                  "config.ini:3: duplicate key '\xC3\x9F' in section 's'"},
        ErrorCase{"DuplicateKeyArmenian", "[s]\n\xD4\xB1 = 1\n\xD5\xA1 = 2\n",
                  "config.ini:3: duplicate key '\xD5\xA1' in section 's'"},
        ErrorCase{"DuplicateKeyAcrossDefaultHeaders", "[DEFAULT]\na = 1\n[DEFAULT]\na = 2\n",
                  "config.ini:4: duplicate key 'a' in section 'DEFAULT'"},
        ErrorCase{"ByteOrderMarkIsText", "\xEF\xBB\xBF[s]\nkey = 1\n",
                  "config.ini:1: the file begins with a byte-order mark; save it without one"}),
    test::CaseName());

TEST(IniDocumentRead, SameKeyInTwoSectionsIsNoError) {
  // Keys are unique per section only, so the same key in [a] and [b] holds two separate values.
  const IniDocument document = parse("[a]\nkey = 1\n[b]\nkey = 2\n");
  EXPECT_EQ(document.get_raw("a", "key"), "1");
  EXPECT_EQ(document.get_raw("b", "key"), "2");
}

TEST(IniDocumentRead, CommentsAndBlankLinesCarryNothing) {
  // Comment and blank lines, indented or not, add neither sections nor keys.
  const IniDocument document = parse("; a\n# b\n\n[s]\n  ; c\nkey = 1\n\n");
  EXPECT_EQ(document.sections(), std::vector<std::string>{"s"});
  EXPECT_EQ(document.own_keys("s")->size(), 1U);
}

TEST(IniDocumentRead, SecondReadMerges) {
  // A second read() merges rather than replaces. Sections new to the document are appended after
  // the existing ones, a key read again keeps its place with the new value, and new keys go at the
  // end. A section repeated across reads is no error, unlike a section repeated within one file.
  IniDocument document = parse("[a]\nx = 1\ny = 2\n[b]\nz = 3\n");
  document.read("[c]\nw = 4\n[a]\ny = changed\nnew = 5\n", "second.ini");
  EXPECT_EQ(document.sections(), (std::vector<std::string>{"a", "b", "c"}));
  std::vector<std::string> keys;
  for (const auto& [key, value] : *document.own_keys("a")) {
    keys.push_back(std::string(key) + "=" + std::string(value));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"x=1", "y=changed", "new=5"}));
}

TEST(IniDocumentRead, FailedMergeLeavesDocumentAsItWas) {
  IniDocument document = parse("[a]\nx = 1\n");
  const IniDocument before = document;
  // "x = 2" comes before the broken line, yet the equality below shows it was not applied: a merge
  // takes effect whole or not at all.
  EXPECT_THROW(document.read("[a]\nx = 2\n[b]\nbroken\n", "second.ini"), IniFormatError);
  EXPECT_EQ(document, before);
}

// A copy holds text of its own: it outlives the original, and a later change of either one
// leaves the other as it was.
TEST(IniDocumentCopy, HoldsItsOwnText) {
  // The original lives on the heap so that reset() destroys it while the copies are still read.
  auto original = std::make_unique<IniDocument>(
      parse("[DEFAULT]\nRoot = C:\\a\n[s]\nkey = %(root)s\\b\n  more\n"));
  // Set before copying, so a value added by set() must be carried by the copy as well as the read
  // text.
  original->set("s", "New", "set later");
  IniDocument copy = *original;
  IniDocument assigned;
  assigned = *original;
  original->set("s", "key", "changed");
  EXPECT_NE(copy, *original);
  original.reset();
  for (const IniDocument* document : {&copy, &assigned}) {
    // "Root" in DEFAULT is stored as "root", so "%(root)s\\b" expands to "C:\\a\\b", and the
    // continuation adds "\nmore".
    EXPECT_EQ(document->get("s", "key"), "C:\\a\\b\nmore");
    EXPECT_EQ(document->get_raw("s", "new"), "set later");
    // sections() lists "s" only; DEFAULT is not counted among them.
    EXPECT_EQ(document->sections(), std::vector<std::string>{"s"});
  }
  EXPECT_EQ(copy, assigned);
}

// A document moved to keeps what the original held, whatever then becomes of the original, and
// values and names read from a document stay readable once it is gone.
TEST(IniDocumentCopy, MovedToDocumentOutlivesTheOriginal) {
  auto original = std::make_unique<IniDocument>(parse("[s]\nkey = read\n  on\n"));
  original->set("s", "New", "set later");
  // Moving from *original leaves it assignable, and the line below reuses it for a second
  // document.
  IniDocument constructed(std::move(*original));
  *original = parse("[s]\nkey = other\n");
  IniDocument assigned;
  assigned = std::move(*original);
  original.reset();
  // Copied out as std::string, so both stay valid after `constructed` is replaced.
  const std::string value = constructed.get_raw("s", "key");
  const std::vector<std::string> names = constructed.sections();
  EXPECT_EQ(constructed.get_raw("s", "new"), "set later");
  constructed = IniDocument();
  EXPECT_EQ(value, "read\non");
  EXPECT_EQ(names, std::vector<std::string>{"s"});
  EXPECT_EQ(assigned.get("s", "key"), "other");
  // write() ends each line with CR LF, puts " = " between key and value, and ends each section
  // with a blank line.
  EXPECT_EQ(assigned.write(), "[s]\r\nkey = other\r\n\r\n");
}

TEST(IniDocumentRead, ValuesOfBothTextsSurviveAMerge) {
  // Checks that a merge keeps values from the first text, values from the second and values added
  // by set(). The copy must hold all three.
  auto document = parse("[a]\nx = first text\n[b]\ny = 1\n");
  document.set("b", "set", "before the merge");
  document.read("[b]\ny = second text\n  continued\n", "second.ini");
  const IniDocument copy = document;
  EXPECT_EQ(copy.get_raw("a", "x"), "first text");
  EXPECT_EQ(copy.get_raw("b", "y"), "second text\ncontinued");
  EXPECT_EQ(copy.get_raw("b", "set"), "before the merge");
}

TEST(IniDocumentLookup, MissingSectionFailsEvenWhenDefaultHoldsKey) {
  const IniDocument document = parse("[DEFAULT]\nport = 1000\n");
  // A section that was never read fails with MissingSectionError even though DEFAULT holds "port";
  // a missing key in an existing section fails with MissingKeyError.
  EXPECT_THROW(document.get("server", "port"), MissingSectionError);
  EXPECT_THROW(document.get("DEFAULT", "absent"), MissingKeyError);
  // find_raw() reports absence as an empty optional instead of throwing.
  EXPECT_FALSE(document.find_raw("DEFAULT", "absent").has_value());
}

TEST(IniDocumentLookup, DefaultSeesOnlyItsOwnKeys) {
  // Lookup falls back from a section to DEFAULT, never from DEFAULT to another section.
  const IniDocument document = parse("[DEFAULT]\na = 1\n[s]\nb = 2\n");
  EXPECT_EQ(document.get("DEFAULT", "a"), "1");
  EXPECT_THROW(document.get("DEFAULT", "b"), MissingKeyError);
}

// Expansion of values as read through a getter. A failure names the key, its section and the
// file, and quotes nothing of the value: passwords with '%' in them are common.
struct ExpansionCase {
  const char* name;
  std::string_view text;
  // The key looked up in section "s".
  std::string_view key;
  std::string_view expanded;  // empty when it fails
  std::string_view problem;   // what the error says after naming the key; empty when it works
};

class ExpandsValue : public testing::TestWithParam<ExpansionCase> {};

TEST_P(ExpandsValue, InSectionS) {
  const ExpansionCase& c = GetParam();
  // A case with an empty `problem` must expand; otherwise get() must throw with the fixed message
  // prefix naming the key, section "s" and the file.
  const IniDocument document = parse(c.text);
  if (c.problem.empty()) {
    EXPECT_EQ(document.get("s", c.key), c.expanded);
    return;
  }
  try {
    document.get("s", c.key);
    FAIL() << "no error";
  } catch (const ExpansionError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot expand '" + std::string(c.key) +
                  "' in section 's' of config.ini: " + std::string(c.problem));
  }
}

constexpr std::string_view lone_percent = "a '%' is followed by neither '%' nor '('";
constexpr std::string_view bad_reference = "a reference is not of the form \"%(name)s\"";
constexpr std::string_view missing_key =
    "it refers to a key that neither the section nor DEFAULT holds";
// The nesting bound of 10 is shown by TenLevelsDeep and ElevenLevelsDeep: v1 to v11 passes through
// 10 references and succeeds, while v1 to v12 passes through 11 and fails.
constexpr std::string_view too_deep = "more than 10 nested references (or a reference loop)";

// In ReferenceToDefault, the literal "C:\\\n" stores root as "C:\", so "%(root)sx" gives "C:\x". A
// reference resolves in the section first, then in DEFAULT.
INSTANTIATE_TEST_SUITE_P(
    Expansion, ExpandsValue,
    testing::Values(
        ExpansionCase{"DoublePercent", "[s]\nv = 50%%\n", "v", "50%", ""},
        ExpansionCase{"LonePercentAtEnd", "[s]\nv = 50%\n", "v", "", lone_percent},
        ExpansionCase{"PercentFollowedByOther", "[s]\nv = Db%Secret-Tail2\n", "v", "",
                      lone_percent},
        ExpansionCase{"Reference", "[s]\nhost = db1\nv = %(host)s:1433\n", "v", "db1:1433", ""},
        ExpansionCase{"ReferenceNameCaseFolded", "[s]\nhost = db1\nv = %(HOST)s\n", "v", "db1", ""},
        ExpansionCase{"ReferenceToDefault", "[DEFAULT]\nroot = C:\\\n[s]\nv = %(root)sx\n", "v",
                      "C:\\x", ""},
        ExpansionCase{"NestedReference", "[s]\na = %(b)s!\nb = %(c)s?\nc = end\n", "a", "end?!",
                      ""},
        ExpansionCase{"ReferencedPercentEscape", "[s]\na = %(b)s\nb = 5%%\n", "a", "5%", ""},
        // The referring key is named, not the one it refers to: that name is part of the value.
        ExpansionCase{"MissingReference", "[s]\nv = Se%(cretTail)s\n", "v", "", missing_key},
        ExpansionCase{"UnclosedReference", "[s]\nv = Sec%(retTail\n", "v", "", bad_reference},
        ExpansionCase{"ReferenceWithoutS", "[s]\nhost = x\nv = %(host)dSecret\n", "v", "",
                      bad_reference},
        // A reference's own failure is reported for the key that was read.
        ExpansionCase{"ReferencedSecretFails", "[s]\npwd = Db%Secret\nv = %(pwd)s\n", "v", "",
                      lone_percent},
        ExpansionCase{"Loop", "[s]\na = %(b)s\nb = %(a)s\n", "a", "", too_deep},
        ExpansionCase{"SelfReference", "[s]\na = x%(a)s\n", "a", "", too_deep},
        ExpansionCase{"TenLevelsDeep",
                      "[s]\nv1 = %(v2)s\nv2 = %(v3)s\nv3 = %(v4)s\nv4 = %(v5)s\nv5 = %(v6)s\n"
                      "v6 = %(v7)s\nv7 = %(v8)s\nv8 = %(v9)s\nv9 = %(v10)s\nv10 = %(v11)s\n"
                      "v11 = end\n",
                      "v1", "end", ""},
        ExpansionCase{"ElevenLevelsDeep",
                      "[s]\nv1 = %(v2)s\nv2 = %(v3)s\nv3 = %(v4)s\nv4 = %(v5)s\nv5 = %(v6)s\n"
                      "v6 = %(v7)s\nv7 = %(v8)s\nv8 = %(v9)s\nv9 = %(v10)s\nv10 = %(v11)s\n"
                      "v11 = %(v12)s\nv12 = end\n",
                      "v1", "", too_deep}),
    test::CaseName());

// Section "s": `levels` keys, each `fanout` references to the one below, over a leaf value.
std::string nested_references(int levels, int fanout, const std::string& leaf) {
  // Each level's line holds `fanout` references, each preceded by a blank. For example, (2, 2,
  // "x") gives "l1 = %(l0)s %(l0)s" and "l2 = %(l1)s %(l1)s", and l2 expands to "x x x x". The
  // leaf appears fanout^levels times, which is 8^9 = 134217728 in the test below.
  std::string text = "[s]\nl0 = " + leaf + "\n";
  for (int level = 1; level <= levels; ++level) {
    text += "l" + std::to_string(level) + " =";
    for (int i = 0; i < fanout; ++i) text += " %(l" + std::to_string(level - 1) + ")s";
    text += "\n";
  }
  return text;
}

// What a few kilobytes of references can ask for is refused long before the memory runs out.
TEST(IniDocumentExpansion, GrowthIsBounded) {
  struct Case {
    const char* name;
    std::string text;
    std::string problem;
  };
  // With 1000-byte leaves the 1 MiB bound is hit first. With empty leaves the bytes stay tiny, but
  // 8^6 = 262144 references alone exceed the 65536 limit.
  const std::vector<Case> cases{
      {"BytesPastTheBound", nested_references(9, 8, std::string(1000, 'x')),
       "its references expand to more than 1 MiB"},
      {"ReferencesToNothing", nested_references(9, 8, ""), "it follows more than 65536 references"},
  };
  for (const Case& c : cases) {
    try {
      parse(c.text).get("s", "l9");
      ADD_FAILURE() << c.name << ": no error";
    } catch (const ExpansionError& error) {
      EXPECT_EQ(std::string(error.what()),
                "cannot expand 'l9' in section 's' of config.ini: " + c.problem)
          << c.name;
    }
  }
  // Just within both bounds the value is whole.
  const std::string leaf(IniDocument::max_expanded_bytes / 8 - 1, 'x');
  EXPECT_EQ(parse(nested_references(1, 8, leaf)).get("s", "l1"),
            leaf + " " + leaf + " " + leaf + " " + leaf + " " + leaf + " " + leaf + " " + leaf +
                " " + leaf);
}

// A document that was not read from a file names no file.
TEST(IniDocumentExpansion, ErrorOfASetValueNamesNoFile) {
  IniDocument document;
  // set() accepts a well-formed reference to a key that does not exist, so the failure appears
  // only on get().
  document.set("DEFAULT", "pwd", "%(Secret)s");
  try {
    document.get("DEFAULT", "pwd");
    FAIL() << "no error";
  } catch (const ExpansionError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot expand 'pwd' in section 'DEFAULT': " + std::string(missing_key));
  }
}

TEST(IniDocumentSet, StoresLowerCaseKeyInPlaceOrAtEnd) {
  IniDocument document = parse("[s]\na = 1\nb = 2\n");
  // set() folds the key to lower case, so "A" replaces "a" in its place, and "New_Key" is appended
  // as "new_key".
  document.set("s", "A", "changed");
  document.set("s", "New_Key", "3");
  std::vector<std::string> keys;
  for (const auto& [key, value] : *document.own_keys("s")) {
    keys.push_back(std::string(key) + "=" + std::string(value));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"a=changed", "b=2", "new_key=3"}));
}

struct RefusalCase {
  const char* name;
  std::string_view section;
  std::string_view key;
  std::string_view value;
};

class RefusesSet : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusesSet, AndLeavesDocumentUnchanged) {
  const RefusalCase& c = GetParam();
  IniDocument document = parse("[DEFAULT]\nd = 1\n[s]\nkey = 1\n");
  const IniDocument before = document;
  // EXPECT_THROW also accepts any exception type derived from SettingsError. The equality check
  // below shows a refused set() changes nothing.
  EXPECT_THROW(document.set(c.section, c.key, c.value), SettingsError);
  EXPECT_EQ(document, before);
}

// Values with a lone '%' or a reference not of the form "%(name)s" are refused when set, so get()
// would not fail on them later. Keys holding a delimiter or line break, empty keys and keys
// starting with '#' are refused because they would not read back as the same key.
INSTANTIATE_TEST_SUITE_P(Refusals, RefusesSet,
                         testing::Values(RefusalCase{"LonePercent", "s", "key", "50%"},
                                         RefusalCase{"PercentBeforeOther", "s", "key", "a%b"},
                                         RefusalCase{"BrokenReference", "s", "key", "%(x)"},
                                         RefusalCase{"DefaultToo", "DEFAULT", "d", "%"},
                                         RefusalCase{"MissingSection", "absent", "key", "v"},
                                         RefusalCase{"KeyWithDelimiter", "s", "a=b", "v"},
                                         RefusalCase{"KeyWithLineBreak", "s", "a\nb", "v"},
                                         RefusalCase{"EmptyKey", "s", "", "v"},
                                         RefusalCase{"CommentKey", "s", "#key", "v"}),
                         test::CaseName());

TEST(IniDocumentSet, AcceptsEscapesAndReferences) {
  IniDocument document = parse("[s]\nkey = 1\n");
  // "%%" and a well-formed reference pass, even though "other" does not exist, and the value is
  // stored unchanged.
  EXPECT_NO_THROW(document.set("s", "key", "50%% of %(other)s"));
  EXPECT_EQ(document.get_raw("s", "key"), "50%% of %(other)s");
}

TEST(IniDocumentSections, AddAndRemoveKeepOrder) {
  // Sections listed in the text are created even with no keys.
  IniDocument document = parse("[a]\n[b]\n");
  document.add_section("c");
  // add_section() refuses an existing name, DEFAULT, a name with a line break and the empty name.
  EXPECT_THROW(document.add_section("a"), RefusedChangeError);
  EXPECT_THROW(document.add_section("DEFAULT"), RefusedChangeError);
  EXPECT_THROW(document.add_section("x\ny"), RefusedChangeError);
  EXPECT_THROW(document.add_section(""), RefusedChangeError);
  // remove_section() returns true when it removed the section, and the remaining sections keep
  // their order.
  EXPECT_TRUE(document.remove_section("a"));
  EXPECT_EQ(document.sections(), (std::vector<std::string>{"b", "c"}));
}

// A name with ']' in it is written so that it reads back whole, as the agent reads it.
TEST(IniDocumentSections, NameWithClosingBracketReadsBack) {
  IniDocument document = parse("[dbA]B]\nid = 1\n");
  document.add_section("x] = [y");
  document.set("x] = [y", "k", "v");
  IniDocument again;
  // Reading write()'s output into a fresh document and comparing it with the original shows every
  // section name, key and value survives write().
  again.read(document.write(), "written");
  EXPECT_EQ(again.sections(), (std::vector<std::string>{"dbA]B", "x] = [y"}));
  EXPECT_EQ(again, document);
}

TEST(IniDocumentWrite, ExactBytes) {
  IniDocument document = parse(
      "# comment\n[DEFAULT]\nDebug=yes\n\n[dbStore]\nid: 42\nDB_HOST = a\n  b\nempty =\n"
      "pct = 50%%\n[other]\n");
  // Comments are dropped and keys are written lower-cased. Both delimiters become " = ",
  // continuation lines follow a tab, and an empty value leaves "key = " with its trailing blank.
  // "%%" stays as stored, and the keyless [other] still gets its header and blank line.
  EXPECT_EQ(document.write(),
            "[DEFAULT]\r\ndebug = yes\r\n\r\n"
            "[dbStore]\r\nid = 42\r\ndb_host = a\r\n\tb\r\nempty = \r\npct = 50%%\r\n\r\n"
            "[other]\r\n\r\n");
}

TEST(IniDocumentWrite, NoDefaultHeaderWithoutDefaultKeys) {
  // A DEFAULT without keys writes no header, and an empty document writes nothing at all.
  EXPECT_EQ(parse("[DEFAULT]\n[s]\nk = v\n").write(), "[s]\r\nk = v\r\n\r\n");
  EXPECT_EQ(IniDocument().write(), "");
}

TEST(IniDocumentWrite, ReadsBackToTheSameDocument) {
  // The value "x\n\ny\nz" holds an inner blank line and a tab-indented line, and "ref" keeps its
  // reference and "%%" unexpanded. All of this must survive the round trip.
  const IniDocument document =
      parse("[DEFAULT]\na = 1\n[s]\nmulti = x\n\n  y\n\tz\nref = %(a)s %%\n[t]\n");
  IniDocument again;
  again.read(document.write(), "written");
  EXPECT_EQ(again, document);
}

}  // namespace
}  // namespace vyn::service
