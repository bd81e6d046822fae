#include "tools/json_output.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vyn::tools {
namespace {

// One line as Python's json.dumps writes it: a blank after each ':' and ',' between members,
// never inside a string (whatever it holds: quotes, backslashes, the separators themselves).
TEST(JsonText, SeparatesMembersAsPythonDoesAndLeavesStringsAlone) {
  struct Case {
    Json value;
    std::string text;
  };
  for (const Case& c :
       std::vector<Case>{{Json{{"a", 1}, {"b", {true, nullptr}}}, R"({"a": 1, "b": [true, null]})"},
                         {Json{{"k:,", "v, w: x"}}, R"({"k:,": "v, w: x"})"},
                         {Json{{"q", "say \"a,b\": \\"}, {"n", "\n\x01"}},
                          R"({"q": "say \"a,b\": \\", "n": "\n\u0001"})"},
                         {Json{{"end\\", "\\"}, {"x", 2}}, R"({"end\\": "\\", "x": 2})"},
                         {Json::object(), "{}"},
                         {Json{{"bad", std::string("\xFF")}}, "{\"bad\": \"\xEF\xBF\xBD\"}"}}) {
    EXPECT_EQ(json_text(c.value), c.text);
    EXPECT_EQ(Json::parse(json_text(c.value)),
              Json::parse(c.value.dump(-1, ' ', false, Json::error_handler_t::replace)));
  }
}

TEST(JsonText, WritesOneLineAndFlushes) {
  std::ostringstream out;
  write_json_line(out, failure_object("no: it failed", "C:\\x.ini"));
  EXPECT_EQ(out.str(), R"({"failed": true, "msg": "no: it failed", "path": "C:\\x.ini"})"
                       "\n");
}

}  // namespace
}  // namespace vyn::tools
