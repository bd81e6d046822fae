/*
 * Runs the shared line grouper over settings text and records, for each key line, its section, its
 * key in lower case and the span of lines its value covers.
 */
#include "service/ini_lines.h"

#include "service/ini_line_reader.h"
#include "service/text.h"

namespace vyn::service {
namespace {

class ValueLineRecorder final : public IniLineVisitor {
 public:
  std::vector<ValueLines> values;

 private:
  void section(std::string_view name, std::size_t) override { section_ = name; }
  void key(std::string_view key, std::string_view, std::size_t line) override {
    values.push_back({section_, text::to_lower(key), line, line});
  }
  void continuation(std::string_view, std::size_t, std::size_t line) override {
    // The grouper calls continuation only while a value is open, and only a key call opens one, so
    // values is never empty here.
    values.back().last_line = line;
  }
  void error(const std::string&, std::size_t) override {}

  std::string section_;
};

}  // namespace

std::vector<ValueLines> value_lines(std::string_view text) {
  ValueLineRecorder recorder;
  read_ini_lines(text, recorder);
  return std::move(recorder.values);
}

}  // namespace vyn::service
