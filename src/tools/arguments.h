#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vyn::tools {

// A command line that does not fit the command; exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Positional words and --options of one command line. Options may stand anywhere; an option
// that takes a value takes the next word; after "--" every word is positional.
class Arguments {
 public:
  // `valued` names the options that take a value; every other option is a flag.
  Arguments(const std::vector<std::string>& words, const std::set<std::string>& valued);

  const std::vector<std::string>& positional() const { return positional_; }
  bool has(const std::string& flag) const { return flags_.count(flag) != 0; }
  std::optional<std::string> value(const std::string& option) const;
  // Every option given, known or not, in the order given (for a command to refuse).
  const std::vector<std::string>& options() const { return options_; }
  // The positional words after the command, exactly `count` of them, or a UsageError.
  const std::vector<std::string>& expect(std::size_t count, const std::string& usage) const;

 private:
  std::vector<std::string> positional_;
  std::set<std::string> flags_;
  std::map<std::string, std::string> values_;
  std::vector<std::string> options_;
};

}  // namespace vyn::tools
