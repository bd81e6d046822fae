// Settings file throughput on a generated file of 10,000 agent sections (about 5 MB).
#include <benchmark/benchmark.h>

#include <string>

#include "service/ini_document.h"

namespace {

using vyn::service::IniDocument;

const std::string& large_file() {
  static const std::string text = [] {
    std::string out =
        "[DEFAULT]\r\nroot = C:\\ProgramData\\Vynmark\\Agent\r\nstatus_port = 9854\r\n\r\n";
    for (int i = 0; i < 10000; ++i) {
      const std::string n = std::to_string(i);
      out += "[dbAgent" + n + "]\r\n";
      out += "id = " + n + "\r\n";
      out += "password = key-" + n + "-0123456789abcdef0123456789abcdef\r\n";
      out += "db_host = sql-" + n + ".branch.example.local\r\n";
      out += "db_database = Retail_" + n + "_Production\r\n";
      out += "db_user = vyn_agent_" + n + "\r\n";
      out += "db_password = p@ss-" + n + "-with-%%-escaped-and-long-enough\r\n";
      out += "log_folder = %(root)s\\logs\\agent" + n + "\r\n";
      out += "notes = first line of a longer note for agent " + n + "\r\n";
      out += "\tsecond line of the note, continued with a tab\r\n";
      out += "\tthird line, so that continuation lines are measured too\r\n";
      out += "\r\n";
    }
    return out;
  }();
  return text;
}

void BM_Read(benchmark::State& state) {
  for (auto _ : state) {
    IniDocument document;
    document.read(large_file(), "bench.ini");
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * large_file().size()));
}

void BM_ExpandEveryValue(benchmark::State& state) {
  IniDocument document;
  document.read(large_file(), "bench.ini");
  const auto sections = document.sections();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const std::string& section : sections) {
      for (const auto& [key, raw] : *document.own_keys(section)) {
        total += document.get(section, key).size();
      }
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * large_file().size()));
}

void BM_Write(benchmark::State& state) {
  IniDocument document;
  document.read(large_file(), "bench.ini");
  for (auto _ : state) {
    std::string text = document.write();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * large_file().size()));
}

BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandEveryValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
