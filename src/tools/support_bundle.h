#pragma once

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/system_info.h"
#include "tools/secret_scrubber.h"

namespace vyn::tools {

// The parts of a support bundle as they are gathered, and the ZIP archive made of them with
// its manifest.json (every entry with its size and SHA-256, every part that could not be
// gathered with the reason). Each part is scrubbed of the secret values known when it is added
// (SecretScrubber).
class SupportBundle {
 public:
  struct Missing {
    std::string name;
    std::string reason;
  };

  void add_secrets(const std::vector<std::string>& values);
  // `note` says what a part holds when its name alone does not (a log's last bytes, say).
  void add(const std::string& name, std::string content, const std::string& note = {});
  void not_gathered(const std::string& name, const std::string& reason);

  const std::vector<Missing>& missing() const { return missing_; }
  std::string archive(const platform::LocalTime& created) const;

 private:
  struct Part {
    std::string name;
    std::string content;
    std::string note;
  };

  std::vector<std::string> secrets_;
  SecretScrubber scrubber_;
  std::vector<Part> parts_;
  std::vector<Missing> missing_;
};

// The text of a log's last bytes from the first line that starts within them; `note` tells
// what was left out.
std::string log_tail_text(const platform::FileTail& tail, std::string& note);

}  // namespace vyn::tools
