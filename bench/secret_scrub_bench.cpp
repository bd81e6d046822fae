// The support bundle's scrub of secrets from a log's last 5 MB: a log of agent lines that quote
// the secrets often, one made of a million of them, and one that quotes none; beside it the
// repeated find-and-replace that the scrub used to be, on the first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/secret_scrubber.h"

namespace {

using vyn::tools::SecretScrubber;

constexpr std::size_t log_size = 5 * 1024 * 1024;

// What a bundle looks for in a settings file of a few agents: keys, passwords, a connection
// string built from one, a password over two lines.
const std::vector<std::string>& secrets() {
  static const std::vector<std::string> values = [] {
    std::vector<std::string> out{"Status-Key-5150", "Proxy-Pass-3030",
                                 "First-Line-4545\nSecond-Line-5656", "Z\xC3\xBCrich-2024"};
    for (int i = 0; i < 8; ++i) {
      const std::string n = std::to_string(i);
      out.push_back("Agent-Key-77" + n);
      out.push_back("Db-Pass;word{4" + n + "}");
      out.push_back("Driver=x;PWD=Db-Pass;word{4" + n + "}");
    }
    return out;
  }();
  return values;
}

std::string log_of(const std::string& line_before, bool quote) {
  std::string text;
  text.reserve(log_size + 200);
  for (std::size_t i = 0; text.size() < log_size; ++i) {
    text += line_before;
    if (quote) text += secrets()[i % secrets().size()];
    text += "\r\n";
  }
  text.resize(log_size);
  return text;
}

// Every line quotes a secret: some 60,000 matches.
const std::string& quoting_log() {
  static const std::string text =
      log_of("2026-12-15 09:00:01 DEBUG   [agent] connecting to the database with ", true);
  return text;
}

// A million matches: nothing but a short secret, over and over.
const std::string& million_log() {
  static const std::string text = [] {
    std::string out;
    for (int i = 0; i < 1000000; ++i) out += "Pw-1\n";
    return out;
  }();
  return text;
}

const std::string& quiet_log() {
  static const std::string text = log_of(
      "2026-12-15 09:00:00 INFO    [agent] cycle: synchronised 250 rows from Products", false);
  return text;
}

void scrub(benchmark::State& state, const std::string& text,
           const std::vector<std::string>& values) {
  const SecretScrubber scrubber(values);
  for (auto _ : state) {
    const std::string out = scrubber.scrub(text);
    benchmark::DoNotOptimize(out);
  }
  const std::string out = scrubber.scrub(text);
  state.counters["needles"] = static_cast<double>(scrubber.needle_count());
  state.counters["replaced"] = static_cast<double>(std::count(out.begin(), out.end(), '*') / 8);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ScrubQuotingLog(benchmark::State& state) { scrub(state, quoting_log(), secrets()); }
void BM_ScrubMillionMatches(benchmark::State& state) { scrub(state, million_log(), {"Pw-1"}); }
void BM_ScrubQuietLog(benchmark::State& state) { scrub(state, quiet_log(), secrets()); }

// The needles of every secret in UTF-8 and in each ANSI code page, and the automaton.
void BM_BuildScrubber(benchmark::State& state) {
  for (auto _ : state) {
    const SecretScrubber scrubber(secrets());
    benchmark::DoNotOptimize(scrubber);
  }
}

// Before: each secret, longest first, found and replaced in place, moving the rest of the text
// each time.
void BM_FindReplaceBefore(benchmark::State& state) {
  std::vector<std::string> longest_first = secrets();
  std::sort(longest_first.begin(), longest_first.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (auto _ : state) {
    std::string text = quoting_log();
    for (const std::string& secret : longest_first) {
      for (std::size_t at = text.find(secret); at != std::string::npos;
           at = text.find(secret, at + 8)) {
        text.replace(at, secret.size(), "********");
      }
    }
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * quoting_log().size()));
}

}  // namespace

BENCHMARK(BM_ScrubQuotingLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrubMillionMatches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrubQuietLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildScrubber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindReplaceBefore)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
