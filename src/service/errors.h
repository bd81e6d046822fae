#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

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
  // A message that names no file (a caller may put the file's name in front).
  explicit SettingsError(const std::string& message) : std::runtime_error(message) {}
  // A problem of the file at `path`: "path: problem".
  SettingsError(std::string path, const std::string& problem)
      : std::runtime_error(path + ": " + problem), path_(std::move(path)) {}
  // A message that names the file at `path` itself, in its own words.
  struct Naming {
    std::string path;
  };
  SettingsError(const std::string& message, Naming naming)
      : std::runtime_error(message), path_(std::move(naming.path)) {}

  // The file the message names; empty when it names none.
  const std::string& path() const noexcept { return path_; }

 private:
  std::string path_;
};

// The settings file does not follow the format; the whole read fails.
class IniFormatError : public SettingsError {
 public:
  IniFormatError(std::string source, std::size_t line, const std::string& problem)
      : SettingsError(source + ":" + std::to_string(line) + ": " + problem, Naming{source}),
        source_(std::move(source)),
        line_(line),
        problem_(problem) {}
  const std::string& source() const noexcept { return source_; }
  std::size_t line() const noexcept { return line_; }
  // The message without the file and line.
  const std::string& problem() const noexcept { return problem_; }

 private:
  std::string source_;
  std::size_t line_;
  std::string problem_;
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
                 const std::string& problem, std::optional<std::string> missing_reference = {})
      : SettingsError(summary(section, key, source) + ": " + problem, Naming{source}),
        summary_(summary(section, key, source)),
        missing_reference_(std::move(missing_reference)) {}
  // The message without the problem.
  const std::string& summary() const noexcept { return summary_; }
  // The name of the key a reference asks for that neither the section nor DEFAULT holds. It is
  // part of the value: a message may quote it only where it may quote the value.
  const std::optional<std::string>& missing_reference() const noexcept {
    return missing_reference_;
  }
  // The message with the missing reference named, for a value that is no secret.
  std::string with_reference() const {
    return missing_reference_ ? std::string(what()) + ": " + quoted_name(*missing_reference_)
                              : what();
  }

 private:
  static std::string summary(const std::string& section, const std::string& key,
                             const std::string& source) {
    return "cannot expand " + quoted_name(key) + " in section " + quoted_name(section) +
           (source.empty() ? "" : " of " + source);
  }
  std::string summary_;
  std::optional<std::string> missing_reference_;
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
