// Settings file throughput on generated files of 1, 200 and 10,000 agent sections: a real
// config.ini (about 500 bytes), a large real one (about 100 KB) and a stress case (about 5 MB).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>

#include "service/ini_document.h"

namespace {

using vyn::service::IniDocument;

// Builds a DEFAULT section followed by `sections` agent sections, all with CRLF line ends; Arg(1)
// gives the DEFAULT block plus one section of eleven lines and a blank line.
std::string make_file(int sections) {
  std::string out =
      "[DEFAULT]\r\nroot = C:\\ProgramData\\Vynmark\\Agent\r\nstatus_port = 9854\r\n\r\n";
  for (int i = 0; i < sections; ++i) {
    const std::string n = std::to_string(i);
    out += "[dbAgent" + n + "]\r\n";
    out += "id = " + n + "\r\n";
    out += "password = key-" + n + "-0123456789abcdef0123456789abcdef\r\n";
    out += "db_host = sql-" + n + ".branch.example.local\r\n";
    out += "db_database = Retail_" + n + "_Production\r\n";
    out += "db_user = vyn_agent_" + n + "\r\n";
    out += "db_password = p@ss-" + n + "-with-%%-escaped-and-long-enough\r\n";
    // References root from DEFAULT, so expanding this value has real substitution work to do.
    out += "log_folder = %(root)s\\logs\\agent" + n + "\r\n";
    out += "notes = first line of a longer note for agent " + n + "\r\n";
    // Tab-led lines continue the notes value, so the reader's continuation handling is timed too.
    out += "\tsecond line of the note, continued with a tab\r\n";
    out += "\tthird line, so that continuation lines are measured too\r\n";
    out += "\r\n";
  }
  return out;
}

// The file of `state.range(0)` sections, made once per size.
const std::string& file_of(const benchmark::State& state) {
  // A static cache keyed by the benchmark argument, so each size is generated only once; an empty
  // entry means it is not built yet, and make_file never returns empty because the DEFAULT header
  // is always written.
  static std::map<std::int64_t, std::string> files;
  auto& text = files[state.range(0)];
  if (text.empty()) text = make_file(static_cast<int>(state.range(0)));
  return text;
}

void BM_Read(benchmark::State& state) {
  const std::string& text = file_of(state);
  for (auto _ : state) {
    // A fresh document on each iteration, so every read starts from an empty state.
    IniDocument document;
    document.read(text, "bench.ini");
    benchmark::DoNotOptimize(document);
  }
  // Throughput counts the input file's bytes for every iteration.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_of(state).size()));
}

void BM_ExpandEveryValue(benchmark::State& state) {
  IniDocument document;
  document.read(file_of(state), "bench.ini");
  // Sections are listed once, outside the timed loop.
  const auto sections = document.sections();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const std::string& section : sections) {
      for (const auto& [key, raw] : *document.own_keys(section)) {
        // get returns the expanded value; summing the sizes into a value passed to DoNotOptimize
        // keeps the calls from being optimised away.
        total += document.get(section, key).size();
      }
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_of(state).size()));
}

void BM_Write(benchmark::State& state) {
  IniDocument document;
  document.read(file_of(state), "bench.ini");
  for (auto _ : state) {
    std::string text = document.write();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_of(state).size()));
}

BENCHMARK(BM_Read)->Arg(1)->Arg(200)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpandEveryValue)->Arg(1)->Arg(200)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Write)->Arg(1)->Arg(200)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
