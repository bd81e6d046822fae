// Each vynconfig command on a 1.7 kB settings file of nested references (eight to the level
// below, nine levels, over a 1,000-byte value: about 134 GB expanded): its time and the
// process's peak memory after it.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/vynconfig.h"

namespace {

// l0 holds 1,000 bytes, and each level names the level below eight times, so l9 expands to 8^9 =
// 134,217,728 copies of l0, about 134 GB plus separators, from a file of only about 1.7 kB.
std::string nested_file() {
  std::string text =
      "[dbStore]\nid = 42\npassword = agentkey\ndb_host = sql01\ndb_database = db\n"
      "db_user = u\ndb_password = dbsecret\n\n[nest]\nl0 = " +
      std::string(1000, 'x') + "\n";
  for (int level = 1; level <= 9; ++level) {
    text += "l" + std::to_string(level) + " =";
    for (int i = 0; i < 8; ++i) text += " %(l" + std::to_string(level - 1) + ")s";
    text += "\n";
  }
  return text;
}

// ru_maxrss is the peak resident size in KiB on Linux; it only ever grows, so each printed figure
// is the largest reached so far.
long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  // The process id in the folder name keeps concurrent runs from sharing a file.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("nested_references_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "config.ini").string();
  const std::string text = nested_file();
  std::ofstream(path, std::ios::binary) << text;
  std::printf("settings file: %zu bytes\npeak memory before: %ld KiB\n", text.size(), peak_kib());

  const std::vector<std::vector<std::string>> commands{
      {"check"}, {"dump", "--json"}, {"get", "nest", "l9"}, {"set", "dbStore", "db_host", "sql02"}};
  for (const auto& command : commands) {
    // Each command is run against the generated file by putting --file and its path in front of
    // it.
    std::vector<std::string> args{"--file", path};
    args.insert(args.end(), command.begin(), command.end());
    std::ostringstream out;
    std::ostringstream err;
    const auto start = std::chrono::steady_clock::now();
    const int status = vyn::tools::run_vynconfig(args, out, err);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::string name;
    for (const auto& word : command) name += (name.empty() ? "" : " ") + word;
    // The output size is the bytes written to both streams together.
    std::printf("%-28s exit %d  %8.2f ms  output %6zu bytes  peak memory %ld KiB\n", name.c_str(),
                status, took.count(), out.str().size() + err.str().size(), peak_kib());
  }
  std::filesystem::remove_all(folder);
  return 0;
}
