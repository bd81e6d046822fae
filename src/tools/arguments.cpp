/*
 * Splits one command line into positional words, flags and valued options in a single pass. expect
 * then checks the number of positional words.
 */
#include "tools/arguments.h"

namespace vyn::tools {

Arguments::Arguments(const std::vector<std::string>& words, const std::set<std::string>& valued) {
  bool options_ended = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Words shorter than two characters or not starting with "--" are positional, so "-" and "-x"
    // are kept as words.
    if (options_ended || word.size() < 2 || word.rfind("--", 0) != 0) {
      positional_.push_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    options_.push_back(word);
    if (valued.count(word) != 0) {
      if (i + 1 >= words.size()) throw UsageError(word + " needs a value");
      // The next word is consumed even if it starts with "--": given ["--path", "--force"], the
      // value is "--force". A repeated option keeps its last value.
      values_[word] = words[++i];
    } else {
      // An unknown option is kept as a flag: the command it is given to refuses it by name.
      flags_.insert(word);
    }
  }
}

std::optional<std::string> Arguments::value(const std::string& option) const {
  const auto it = values_.find(option);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

const std::vector<std::string>& Arguments::expect(std::size_t count,
                                                  const std::string& usage) const {
  // count + 1 because positional_[0] is the command word itself, and the returned vector includes
  // it.
  if (positional_.size() != count + 1) throw UsageError("usage: vynconfig " + usage);
  return positional_;
}

}  // namespace vyn::tools
