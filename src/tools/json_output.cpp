#include "tools/json_output.h"

namespace vyn::tools {

std::string json_text(const Json& value) {
  // dump() without indentation writes "a":1,"b":2; the readable separators cost nothing to read.
  std::string text;
  const std::string compact = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  text.reserve(compact.size() + compact.size() / 8);
  bool in_string = false;
  bool escaped = false;
  for (const char c : compact) {
    text += c;
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == ':' || c == ',') {
      text += ' ';
    }
  }
  return text;
}

void write_json_line(std::ostream& out, const Json& object) {
  std::string line = json_text(object);
  line += '\n';
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  out.flush();
}

Json failure_object(const std::string& message, const std::string& path) {
  return {{"failed", true}, {"msg", message}, {"path", path}};
}

}  // namespace vyn::tools
