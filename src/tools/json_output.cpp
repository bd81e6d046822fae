#include "tools/json_output.h"

namespace vyn::tools {

std::string json_text(const Json& value) {
  // dump() without indentation writes "a":1,"b":2; a blank goes after each ':' and ',' outside
  // the strings, copied in runs (a dump may be many megabytes).
  const std::string compact = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string text;
  text.reserve(compact.size() + compact.size() / 8);
  std::size_t run = 0;
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    if (c == '"') {
      // To the closing quote: past every escaped character.
      for (i = compact.find_first_of("\\\"", i + 1); compact[i] == '\\';
           i = compact.find_first_of("\\\"", i + 2)) {
      }
    } else if (c == ':' || c == ',') {
      text.append(compact, run, i + 1 - run);
      text += ' ';
      run = i + 1;
    }
  }
  text.append(compact, run, std::string::npos);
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
