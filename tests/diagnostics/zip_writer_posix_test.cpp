// ZIP archives read back by Python's zipfile and `unzip -t`, which know nothing of our writer.
#include "diagnostics/zip_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/crypto.h"
#include "support/temp_dir.h"

namespace vyn::diagnostics {
namespace {

// Every entry of the archive as "name sha256" lines, as Python reads them (after checking
// every entry's CRC).
std::string python_listing(const std::string& archive) {
  const std::string command =
      "python3 -c 'import hashlib, sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist():\n"
      "    assert i.flag_bits & 0x800\n"
      "    print(i.filename, hashlib.sha256(z.read(i)).hexdigest(), i.date_time[:3])\n' " +
      archive;
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "cannot run python3";
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    output.append(buffer, got);
  }
  const int status = ::pclose(pipe);
  return status == 0 ? output : output + "python3 failed";
}

TEST(ZipWriter, WritesWhatZipReadersReadBack) {
  std::string noise(4096, '\0');
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());
  std::string text;
  for (int i = 0; i < 5000; ++i)
    text += "2026-12-15 09:00:00 INFO line " + std::to_string(i) + "\n";
  const std::vector<std::pair<std::string, std::string>> entries{
      {"empty.txt", ""},         // nothing to compress
      {"noise.bin", noise},      // larger deflated: stored
      {"logs/agent.log", text},  // deflated
      {"\xc3\x9c"
       "bersicht.txt",
       "\xc3\xa4"},  // UTF-8 name
  };
  ZipWriter zip({2026, 12, 15, 9, 30, 59});
  std::string expected;
  for (const auto& [name, content] : entries) {
    zip.add(name, content);
    expected +=
        name + " " + platform::crypto::hex(platform::crypto::sha256(content)) + " (2026, 12, 15)\n";
  }
  const test::TempDir dir;
  const std::string archive = dir.write("out.zip", zip.finish());
  EXPECT_EQ(python_listing(archive), expected);
  EXPECT_EQ(std::system(("unzip -tq " + archive + " >/dev/null").c_str()), 0);
}

TEST(ZipWriter, RefusesAnEmptyOrRepeatedName) {
  ZipWriter zip({2026, 1, 1, 0, 0, 0});
  zip.add("a.txt", "1");
  EXPECT_THROW(zip.add("a.txt", "2"), std::invalid_argument);
  EXPECT_THROW(zip.add("", "3"), std::invalid_argument);
}

}  // namespace
}  // namespace vyn::diagnostics
