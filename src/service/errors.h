#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace vyn::service {

// A name (section, key) or value as a message quotes it: in single quotes, its control
// characters and line breaks written out, so that no name can forge a line of a log or of a
// script's output.
inline std::string quoted_name(std::string_view name) {
  return "'" + platform::utf8::escape_controls(name) + "'";
}

// Every failure of the settings: the message says what is wrong and where.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The settings file does not follow the format; the whole read fails.
class IniFormatError : public SettingsError {
 public:
  IniFormatError(std::string source, std::size_t line, const std::string& problem)
      : SettingsError(source + ":" + std::to_string(line) + ": " + problem),
        source_(std::move(source)),
        line_(line) {}
  const std::string& source() const noexcept { return source_; }
  std::size_t line() const noexcept { return line_; }

 private:
  std::string source_;
  std::size_t line_;
};

class MissingSectionError : public SettingsError {
 public:
  explicit MissingSectionError(const std::string& section)
      : SettingsError("no section " + quoted_name(section)) {}
};

class MissingKeyError : public SettingsError {
 public:
  MissingKeyError(const std::string& section, const std::string& key)
      : SettingsError("no key " + quoted_name(key) + " in section " + quoted_name(section)) {}
};

// A value that holds a '%' the expansion cannot read, a missing reference, or a loop. The
// message names the key, its section and the file the document was read from (when it was), and
// quotes nothing of the value: a password with a '%' in it is no rare thing.
class ExpansionError : public SettingsError {
 public:
  ExpansionError(const std::string& section, const std::string& key, const std::string& source,
                 const std::string& problem)
      : SettingsError(summary(section, key, source) + ": " + problem),
        summary_(summary(section, key, source)) {}
  // The message without the problem.
  const std::string& summary() const noexcept { return summary_; }

 private:
  static std::string summary(const std::string& section, const std::string& key,
                             const std::string& source) {
    return "cannot expand " + quoted_name(key) + " in section " + quoted_name(section) +
           (source.empty() ? "" : " of " + source);
  }
  std::string summary_;
};

// A value that is present but not of its setting's kind. The message quotes the value unless it
// is a secret (nothing then).
class ConversionError : public SettingsError {
 public:
  ConversionError(const std::string& section, const std::string& key,
                  const std::optional<std::string>& value, const std::string& kind)
      : ConversionError(section, key, value, Problem{"is not " + kind}) {}

 protected:
  struct Problem {
    std::string text;
  };
  ConversionError(const std::string& section, const std::string& key,
                  const std::optional<std::string>& value, const Problem& problem)
      : SettingsError(quoted_name(key) + " in section " + quoted_name(section) + " " +
                      problem.text +
                      (value ? ": " + quoted_name(*value) : " (the value is secret)")) {}
};

// A whole number that does not fit in 64 bits.
class OutOfRangeError : public ConversionError {
 public:
  OutOfRangeError(const std::string& section, const std::string& key,
                  const std::optional<std::string>& value)
      : ConversionError(section, key, value,
                        Problem{"is out of range (a whole number from -9223372036854775808 to "
                                "9223372036854775807)"}) {}
};

// The document refuses a change (a value with a lone '%', a section that exists already, ...).
class RefusedChangeError : public SettingsError {
 public:
  using SettingsError::SettingsError;
};

}  // namespace vyn::service
