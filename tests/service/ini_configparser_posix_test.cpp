// The settings reader beside the agent's own, Python's configparser (the python3 of this
// machine): each file either fails in both or gives the same sections, keys, values as stored
// and values expanded (or failing to expand).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "service/errors.h"
#include "service/ini_document.h"
#include "service/ini_lines.h"
#include "service/text.h"
#include "support/hex.h"
#include "support/temp_dir.h"

namespace vyn::service {
namespace {

using nlohmann::json;

// Reads <folder>/<n>.ini for n below the count, as the agent reads its settings, and prints one
// JSON line per file in the shape `read_ours` gives.
constexpr std::string_view python_script = R"(
import configparser, json, os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for n in range(count):
    parser = configparser.ConfigParser()
    try:
        parser.read(os.path.join(folder, f"{n}.ini"), encoding="utf-8")
    except configparser.Error:
        print(json.dumps({"ok": False}))
        continue
    def rows(section, keys):
        out = []
        for key, raw in keys.items():
            try:
                expanded = parser.get(section, key)
            except configparser.Error:
                expanded = None
            out.append([key, raw, expanded])
        return out
    print(json.dumps({"ok": True, "defaults": rows("DEFAULT", parser._defaults),
                      "sections": [[name, rows(name, keys)] for name, keys in parser._sections.items()]}))
)";

// Reads the text with IniDocument and builds the same JSON shape the Python script prints, so the
// two results compare with a plain `==`. A file the reader rejects gives only {"ok": false}, as
// the script does when configparser raises.
json read_ours(const std::string& text) {
  IniDocument document;
  // Only IniFormatError counts as a rejected file; any other exception escapes and fails the test.
  try {
    document.read(text, "case.ini");
  } catch (const IniFormatError&) {
    return {{"ok", false}};
  }
  // own_keys() gives the section's own keys without the DEFAULT ones, which lines up with the
  // per-section dicts the script walks in `parser._sections`.
  const auto rows = [&document](const std::string& section) {
    json out = json::array();
    for (const auto& [key, raw] : *document.own_keys(section)) {
      // A default-constructed json is null, and Python's None also dumps as null. So a value that
      // fails to expand matches on both sides when get() throws ExpansionError.
      json expanded;
      try {
        expanded = document.get(section, key);
      } catch (const ExpansionError&) {
      }
      // Each row is [key, stored value, expanded value or null], the order the script appends.
      out.push_back({key, raw, expanded});
    }
    return out;
  };
  json sections = json::array();
  // sections() leaves DEFAULT out; its keys go under "defaults" instead, as the script reads them
  // from `parser._defaults`.
  for (const std::string& name : document.sections()) sections.push_back({name, rows(name)});
  return {{"ok", true},
          {"defaults", rows(std::string(IniDocument::default_section))},
          {"sections", sections}};
}

// Writes each text to `<n>.ini` in a temporary folder and runs one python3 process over all of
// them. It returns one parsed JSON per line that process prints, in file order. If popen fails the
// result is empty, and the caller's size check reports it.
std::vector<json> read_with_configparser(const std::vector<std::string>& texts) {
  test::TempDir folder;
  // The file name is the index, so the script's `f"{n}.ini"` reads texts[n] and the nth output
  // line belongs to the nth case.
  for (std::size_t n = 0; n < texts.size(); ++n) folder.write(std::to_string(n) + ".ini", texts[n]);
  const std::string script = folder.write("read.py", python_script);
  // The script and folder paths go in single quotes for the shell, and the file count becomes the
  // script's argv[2].
  const std::string command =
      "python3 '" + script + "' '" + folder.path().string() + "' " + std::to_string(texts.size());
  // The pclose deleter closes the pipe and waits for python3 on every return path.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::vector<json> results;
  if (!pipe) return results;
  std::string line;
  // Output is read byte by byte, and each '\n' ends one record. Python's print ends every record
  // with '\n'; bytes after the last one are never parsed.
  for (int c; (c = std::fgetc(pipe.get())) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    // A line that is not JSON makes json::parse throw, which fails the test.
    results.push_back(json::parse(line));
    line.clear();
  }
  return results;
}

// Splits text into lines the way the reader counts them, with CR LF, a lone CR and a lone LF each
// ending one line. For example, "a\r\nb\rc" gives "a", "b", "c", and "a\n\n" gives "a" and "". The
// views point into `text`, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0; pos < text.size();) {
    // When no break follows, npos is clamped to the end, so a last line without a break is still
    // taken whole.
    const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
    lines.push_back(text.substr(pos, end - pos));
    // CR LF is skipped as one break, so a CR LF file gets no empty line between its lines. At the
    // very end, pos passes text.size() and the loop stops.
    pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

// The value that the lines value_lines() names hold: the key line's value, then each line of
// the range that is not a comment, blank lines at the end dropped.
std::string value_from_lines(const std::vector<std::string_view>& lines, const ValueLines& range) {
  // The value starts after whichever of '=' and ':' comes first on the key line, as in "db_host =
  // srv:1".
  const std::string_view key_line = lines[range.first_line];
  std::string value(text::strip(key_line.substr(key_line.find_first_of("=:") + 1)));
  // last_line is inclusive. Blank lines are kept as empty pieces, and indented comment lines are
  // skipped because the check runs after stripping.
  for (std::size_t n = range.first_line + 1; n <= range.last_line; ++n) {
    const std::string_view content = text::strip(lines[n]);
    if (content.starts_with('#') || content.starts_with(';')) continue;
    value += '\n';
    value += content;
  }
  // Trailing blank lines leave only trailing '\n's, which rstrip removes. For example, lines "k =
  // a", "", "  b", "" build "a\n\nb\n" and give "a\n\nb".
  return std::string(text::rstrip(value));
}

// Every key's lines, as value_lines() names them, in the shape `read_ours` gives.
json read_through_value_lines(const std::string& text) {
  // Rebuilds every stored value from the lines value_lines() names, in the shape
  // without_expansions() gives. Matching the reader's own result shows each range covers exactly
  // that value's lines.
  const std::vector<std::string_view> lines = lines_of(text);
  json defaults = json::array();
  json sections = json::array();
  for (const ValueLines& range : value_lines(text)) {
    // Ranges in DEFAULT go straight into `defaults`; each other range joins its section's entry.
    json* keys = &defaults;
    if (range.section != IniDocument::default_section) {
      // A new section entry opens only when a range names a section different from the last
      // range's. So a section without keys never appears, which is why without_expansions() drops
      // empty sections too.
      if (sections.empty() || sections.back()[0] != range.section) {
        sections.push_back({range.section, json::array()});
      }
      // The pointer is used before the next push_back into `sections`, so it never refers to moved
      // storage.
      keys = &sections.back()[1];
    }
    keys->push_back({range.key, value_from_lines(lines, range)});
  }
  return {{"defaults", defaults}, {"sections", sections}};
}

// `read_ours` without the expansions and without sections that hold no key.
json without_expansions(const json& read) {
  // Keeps only [key, stored value] from each row, since value_lines() knows nothing of expansion.
  json defaults = json::array();
  for (const json& row : read["defaults"]) defaults.push_back({row[0], row[1]});
  json sections = json::array();
  for (const json& section : read["sections"]) {
    // Sections with no keys are dropped because value_lines() yields no range that could name
    // them.
    if (section[1].empty()) continue;
    json keys = json::array();
    for (const json& row : section[1]) keys.push_back({row[0], row[1]});
    sections.push_back({section[0], keys});
  }
  return {{"defaults", defaults}, {"sections", sections}};
}

// One file to read: `name` labels a failure report, and `text` holds the file's exact bytes.
struct Case {
  std::string name;
  std::string text;
};

// Lines that a random file seldom holds: the edges of section headers, indentation by every
// kind of white space, comments inside values, delimiters in odd places.
std::vector<Case> chosen_cases() {
  // Only inputs live here; what each should read as comes from configparser at run time.
  return {
      {"HeaderToLastBracket", "[dbA]B]\nid = 1\n"},
      {"HeaderThreeBrackets", "[a]b]c]\nk = 1\n"},
      {"TextAfterLastBracket", "[a]b]trailing\nk = 1\n"},
      {"TextAfterOnlyBracket", "[a] trailing\nk = 1\n"},
      {"EmptyHeader", "[]\nk = 1\n"},
      {"EmptyHeaderAfterSection", "[s]\n[]\n"},
      {"HeaderOfABracket", "[]]\nk = 1\n"},
      {"HeaderStartingWithBracket", "[]x]\nk = 1\n"},
      {"HeaderOfOpeningBracket", "[[]\nk = 1\n"},
      {"UnclosedHeader", "[s\nk = 1\n"},
      {"HeaderLooksLikeKeyLine", "[a] = 1\nk = 2\n"},
      {"HeaderBetweenBracketedValues", "[x] = [y]\nk = 1\n"},
      {"KeyNamedByBrackets", "[s]\n[] = 1\n"},
      {"KeyStartingWithBracket", "[s]\n[a = 1\n"},
      {"HeaderWithBlanksInside", "[ s ]\nk = 1\n"},
      {"IndentedHeader", "  [s]\nk = 1\n"},
      {"HeaderIndentedByFormFeed", "[s]\n\x0c[t]\nk = 1\n"},
      {"DefaultWithTextAfter", "[DEFAULT]x]\nk = 1\n"},
      {"DefaultHeaderTwice", "[DEFAULT]\na = 1\n[s]\n[DEFAULT]\nb = %(a)s\n"},
      {"DefaultThenBracket", "[DEFAULT] ]\nk = 1\n"},
      {"DuplicateSectionByLastBracket", "[a]b]\n[a]b]x\n"},
      {"SectionsDifferingAfterFirstBracket", "[a]b]\nk = 1\n[a]c]\nk = 2\n"},
      {"ContinuationByTab", "[s]\nk = a\n\tb\n"},
      {"ContinuationByNoBreakSpace", "[s]\nk = a\n\xC2\xA0z\n"},
      {"ContinuationByFormFeed", "[s]\nk = a\n\x0cz\n"},
      {"ContinuationByVerticalTab", "[s]\nk = a\n\x0bz\n"},
      {"ContinuationByFileSeparator", "[s]\nk = a\n\x1cz\n"},
      {"ContinuationByNextLine", "[s]\nk = a\n\xC2\x85z\n"},
      {"ContinuationByLineSeparator", "[s]\nk = a\n\xE2\x80\xA8z\n"},
      {"ContinuationByIdeographicSpace", "[s]\nk = a\n\xE3\x80\x80z\n"},
      {"NoBreakSpaceKeyThenBlank", "[s]\n\xC2\xA0k = a\n  b\n c\n"},
      {"WideIndentCountsCharacters", "[s]\n\xE3\x80\x80k = a\n  b\n"},
      {"CommentInsideValue", "[s]\nk = a\n  # note\n  b\n"},
      {"CommentAtKeyIndentInsideValue", "[s]\nk = a\n# note\n  b\n"},
      {"SemicolonCommentInsideValue", "[s]\nk = a\n; note\n\n  b\n"},
      {"BlankWithTabInsideValue", "[s]\nk = a\n\t\n  b\n"},
      {"BlankWithFormFeedInsideValue", "[s]\nk = a\n\x0c\n  b\n\n"},
      {"BlankLinesAfterValue", "[s]\nk = a\n\n\n\nj = b\n"},
      {"ContinuationAfterHeaderIsKeyLine", "[s]\n  k = a\n j = b\n"},
      {"ContinuationOfEmptyValue", "[s]\nk =\n  b\n"},
      {"DeeperKeyLineIsContinuation", "[s]\nk = a\n  j = b\n"},
      {"IndentedHeaderInsideValue", "[s]\nk = a\n  [t]\n"},
      {"ColonBeforeEquals", "[s]\nk : = 1\n"},
      {"EqualsBeforeColon", "[s]\nk = a:b\n"},
      {"OnlyDelimiter", "[s]\n  :x\n"},
      {"EndOfLineCommentIsValue", "[s]\nk = a #b ;c\n"},
      {"CrLineEnds", "[s]\rk = a\r b\r\rj = 1\r"},
      {"CrLfLineEnds", "[s]\r\nk = a\r\n\tb\r\n"},
      {"MixedLineEnds", "[s]\r\nk = a\r b\n\r\nj = 1"},
      {"ByteOrderMark", "\xEF\xBB\xBF[s]\nk = 1\n"},
      {"KeyBeforeSection", "k = 1\n[s]\n"},
      {"LineOfWords", "[s]\nk = 1\nwords\n"},
      {"EmptyKey", "[s]\n = 1\n"},
      {"DuplicateKeyByCase", "[s]\nK = 1\nk = 2\n"},
      {"DuplicateSection", "[s]\n[s]\n"},
      {"LowerDefaultIsSection", "[default]\nk = 1\n"},
      {"ReferenceAcrossDefault", "[DEFAULT]\nroot = C:\n[s]\nk = %(ROOT)s\\x %%\n"},
      {"LonePercent", "[s]\nk = Db%Secret\n"},
      {"ReferenceLoop", "[s]\na = %(b)s\nb = %(a)s\n"},
      {"ReferenceWithBlanks", "[s]\na = 1\nb = %( a )s\n"},
      {"ReferenceOverLineBreak", "[s]\na = %(\n  a)s\n"},
      {"EmptyFile", ""},
      {"OnlyComments", "# a\n; b\n"},
  };
}

// Random files built from the pieces the format gives meaning to, seeded so that every run reads
// the same ones.
class RandomSettings {
 public:
  // Builds 1 to 10 lines. The first is a section header in three runs out of four, and each later
  // line comes from line(). Breaks between lines are "\n" half the time and "\r\n" or "\r" a
  // quarter each, and the last line ends with a break half the time.
  std::string file() {
    std::string text;
    const std::size_t lines = 1 + pick(10);
    for (std::size_t i = 0; i < lines; ++i) {
      text += i == 0 && pick(4) != 0 ? "[" + name() + "]" : line();
      if (i + 1 < lines || pick(2) == 0) text += one_of({"\n", "\n", "\r\n", "\r"});
    }
    return text;
  }

 private:
  // Every caller passes a count of at least one, so the modulo never divides by zero.
  std::size_t pick(std::size_t count) { return engine_() % count; }
  std::string one_of(std::initializer_list<const char*> choices) {
    return *(choices.begin() + pick(choices.size()));
  }
  std::string some(std::size_t most, std::initializer_list<const char*> choices) {
    std::string out;
    // Draws 0 to `most` pieces, so names, keys, values and indents can come out empty; an empty
    // name() gives the header "[]".
    for (std::size_t n = pick(most + 1); n > 0; --n) out += one_of(choices);
    return out;
  }
  std::string indent() {
    // A plain blank is twice as likely as each other piece. The rest are whitespace that
    // str.strip() removes but an ASCII-only strip would keep: tab, no-break space, form feed,
    // vertical tab, file separator and line separator.
    return some(2, {" ", " ", "\t", "\xC2\xA0", "\x0c", "\x0b", "\x1c", "\xE2\x80\xA8"});
  }
  std::string name() { return some(3, {"db", "a", "B", "DEFAULT", "]", "[", " ", "=", "Ä"}); }
  std::string key() { return some(2, {"a", "b", "A", "\xC3\x84", "\xC3\xA4", "[", "]", " "}); }
  std::string value() {
    return some(4, {"v", "%%", "%(a)s", "%(B)s", "%(\xC3\x84)s", "%", "%(", ")s", "#", ";", "=",
                    ":", "[", "]", " ", "\t"});
  }
  std::string line() {
    // Of eight draws: one is an indented header with trailing text, one a comment, and one a line
    // of indent only. Two are a bare value, which is a continuation line or a stray line. Three
    // are key lines, where "=:" tests that the first delimiter wins.
    switch (pick(8)) {
      case 0:
        return indent() + "[" + name() + "]" + some(1, {"x", "]", " ]", " = 1"});
      case 1:
        return indent() + one_of({"#", ";"}) + value();
      case 2:
        return indent();
      case 3:
      case 4:
        return indent() + value();
      default:
        return indent() + key() + one_of({"=", ":", " = ", " : ", "=:"}) + value();
    }
  }

  // A fixed seed makes every run, and both tests, build the same 3000 random files, so a failing
  // "Random<n>" can be rebuilt by its number.
  std::mt19937 engine_{20261215};
};

TEST(ReaderBesideConfigparser, ReadsEveryFileAsTheAgentDoes) {
  std::vector<Case> cases = chosen_cases();
  RandomSettings random;
  // The hand-picked cases come first, so their names and indices stay the same as random files are
  // added.
  for (int n = 0; n < 3000; ++n) cases.push_back({"Random" + std::to_string(n), random.file()});
  std::vector<std::string> texts;
  for (const Case& c : cases) texts.push_back(c.text);

  const std::vector<json> python = read_with_configparser(texts);
  // If python3 could not start or stopped partway, fewer lines come back. This assertion then ends
  // the test before python[n] could be indexed out of range.
  ASSERT_EQ(python.size(), cases.size()) << "python3 did not read every file";
  int failures = 0;
  // Reporting stops after ten mismatches so one broken rule does not flood the output with
  // thousands of failures.
  for (std::size_t n = 0; n < cases.size() && failures < 10; ++n) {
    const json ours = read_ours(cases[n].text);
    if (ours != python[n]) {
      // The hex dump shows the control bytes and invisible whitespace the cases are made of.
      ADD_FAILURE() << cases[n].name << " (hex " << test::to_hex(cases[n].text)
                    << ")\n  configparser: " << python[n].dump()
                    << "\n  ours:         " << ours.dump();
      ++failures;
    }
  }
}

// value_lines() names exactly the lines that the values configparser reads come from.
TEST(ReaderBesideConfigparser, ValueLinesHoldEachValue) {
  // A fresh RandomSettings with the same seed rebuilds the same files as the first test, without
  // running python3.
  std::vector<Case> cases = chosen_cases();
  RandomSettings random;
  for (int n = 0; n < 3000; ++n) cases.push_back({"Random" + std::to_string(n), random.file()});
  int failures = 0;
  for (std::size_t n = 0; n < cases.size() && failures < 10; ++n) {
    const json ours = read_ours(cases[n].text);
    // Files the reader rejects have no values to locate, so they are skipped.
    if (!ours["ok"]) continue;
    const json through_lines = read_through_value_lines(cases[n].text);
    // Both sides leave out expansions and keyless sections, so only keys, stored values and their
    // order are compared.
    if (through_lines != without_expansions(ours)) {
      ADD_FAILURE() << cases[n].name << " (hex " << test::to_hex(cases[n].text)
                    << ")\n  read:        " << without_expansions(ours).dump()
                    << "\n  value lines: " << through_lines.dump();
      ++failures;
    }
  }
}

}  // namespace
}  // namespace vyn::service
