/*
 * Finds a regular expression in log lines by decoding each line's bytes into UTF-16 text, matching
 * that text, and mapping the matched units back to byte offsets in the line. make() compiles the
 * pattern with Unicode properties, and ignores case unless asked to match it. It returns either a
 * shared matcher or a translated error text. find() first calls decode(), which keeps the last
 * decoded line, so repeated searches within one line skip decoding it again.
 */
#include "config_app/regex_matcher.h"

#include <QCoreApplication>
#include <algorithm>

namespace vyn::app {

RegexMatcher::Made RegexMatcher::make(const QString& pattern, bool match_case,
                                      logs::Encoding encoding) {
  QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
  if (!match_case) options |= QRegularExpression::CaseInsensitiveOption;
  QRegularExpression expression(pattern, options);
  if (!expression.isValid()) {
    // The offset counts from zero and the message counts from one: an error at offset 0 reads "at
    // character 1".
    return {nullptr, QCoreApplication::translate("RegexMatcher",
                                                 "Not a regular expression: %1 "
                                                 "(at character %2).")
                         .arg(expression.errorString())
                         .arg(expression.patternErrorOffset() + 1)};
  }
  // Compiles the pattern now, not on the first match.
  expression.optimize();
  return {std::shared_ptr<const RegexMatcher>(new RegexMatcher(std::move(expression), encoding)),
          {}};
}

std::unique_ptr<logs::LineMatcher> RegexMatcher::copy() const {
  // The copy keeps only the compiled expression and the encoding, so its decode cache starts empty
  // and is its own.
  return std::unique_ptr<logs::LineMatcher>(new RegexMatcher(expression_, decoder_.encoding()));
}

void RegexMatcher::decode(std::string_view line) const {
  // any_decoded_ tells a cached line apart from the state before any decoding.
  if (any_decoded_ && line == decoded_) return;
  decoded_.assign(line);
  any_decoded_ = true;
  text_.clear();
  offsets_.clear();
  for (std::size_t at = 0; at < line.size();) {
    const logs::Char c = decoder_.next(line, at);
    // A code point below 0x10000 takes one unit. A higher one takes a surrogate pair, and both
    // units get the byte offset where the character starts. So a 4-byte character at byte 3 adds
    // offsets 3, 3, and the next character's offset is 7.
    if (c.code < 0x10000) {
      text_.append(QChar(static_cast<char16_t>(c.code)));
      offsets_.push_back(at);
    } else {
      text_.append(QChar::highSurrogate(c.code));
      text_.append(QChar::lowSurrogate(c.code));
      offsets_.push_back(at);
      offsets_.push_back(at);
    }
    at += c.length;
  }
  // The end entry lets a match ending at the text's end map to line.size().
  offsets_.push_back(line.size());
}

std::optional<logs::Match> RegexMatcher::find(std::string_view line, std::size_t from) const {
  decode(line);
  // The first unit at or after `from`.
  const auto unit = static_cast<qsizetype>(
      std::lower_bound(offsets_.begin(), offsets_.end(), from) - offsets_.begin());
  const QRegularExpressionMatch match = expression_.match(text_, unit);
  if (!match.hasMatch()) return std::nullopt;
  const auto begin = static_cast<std::size_t>(match.capturedStart());
  const auto end = static_cast<std::size_t>(match.capturedEnd());
  // The match's byte length is the difference between the two mapped offsets.
  return logs::Match{offsets_[begin], offsets_[end] - offsets_[begin]};
}

}  // namespace vyn::app
