#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/program_log.h"
#include "support/temp_dir.h"

namespace vyn::test {

inline std::string path_text(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return {text.begin(), text.end()};
}

// The program log opened in a fresh folder for one test, closed again afterwards.
class ProgramLogTest : public testing::Test {
 protected:
  ProgramLogTest() {
    const auto failure = diagnostics::open_program_log(path_text(folder.path()));
    EXPECT_FALSE(failure) << *failure;
  }
  ~ProgramLogTest() override { diagnostics::close_program_log(); }

  std::string log_text() const { return folder.read(diagnostics::program_log_name); }

  // The log's lines without their line ends.
  std::vector<std::string> log_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(log_text());
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  TempDir folder;
};

}  // namespace vyn::test
