#pragma once

#include <QRegularExpression>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "logs/char_decoder.h"
#include "logs/line_matcher.h"

namespace vyn::app {

// A regular expression matched within the log's lines by Qt's engine (PCRE2): each line is
// decoded, matched, and the match's place mapped back to the line's bytes. Case is ignored for
// every letter of Unicode unless asked to match it, as for plain text.
class RegexMatcher : public logs::LineMatcher {
 public:
  struct Made {
    std::shared_ptr<const RegexMatcher> matcher;
    QString error;  // what is wrong with the expression, and where
  };
  static Made make(const QString& pattern, bool match_case, logs::Encoding encoding);

  std::optional<logs::Match> find(std::string_view line, std::size_t from) const override;
  std::unique_ptr<logs::LineMatcher> copy() const override;

 private:
  RegexMatcher(QRegularExpression expression, logs::Encoding encoding)
      : expression_(std::move(expression)), decoder_(encoding) {}
  void decode(std::string_view line) const;

  QRegularExpression expression_;
  logs::CharDecoder decoder_;
  // The line decoded last (matched again and again when searching backward), with the byte
  // offset of each of its UTF-16 units and of its end.
  mutable std::string decoded_;
  mutable bool any_decoded_ = false;
  mutable QString text_;
  mutable std::vector<std::size_t> offsets_;
};

}  // namespace vyn::app
