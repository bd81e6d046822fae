/*
 * Implements WService on top of ServiceManagerApi. The constructor opens the manager, finds the
 * short and display names by a case-insensitive search and opens the service handle. After that,
 * each control or query call goes straight to the api and keeps its latest status record in stat_.
 * Status words map to states through one table tested in order, and start types map to numbers
 * through their position in another. Flag bits become printed sentences through two more tables,
 * and each sentence is both written and logged.
 */
#include "control/service_manager.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "control/errors.h"
#include "control/name_case.h"
#include "diagnostics/program_log.h"

namespace vyn::control {
namespace {

namespace scm = platform::scm;

struct FlagLine {
  std::uint32_t bit;
  const char* after_name;  // the line is "The " + display name + this
};

// Each set bit of the service type gives one sentence, in this table's order; bits not listed
// print nothing.
constexpr std::array<FlagLine, 3> type_lines{{
    {scm::win32_own_process, " service runs in its own process."},
    {scm::win32_share_process, " service shares a process with other services."},
    {scm::interactive_process, " service can interact with the desktop."},
}};

constexpr std::array<FlagLine, 3> control_lines{{
    {scm::accept_pause_continue, " service can be paused."},
    {scm::accept_stop, " service can be stopped."},
    {scm::accept_shutdown, " service can be shutdown."},
}};

void write_flag_lines(platform::ServiceManagerApi& api, const std::string& display_name,
                      std::uint32_t bits, const std::array<FlagLine, 3>& lines) {
  for (const auto& line : lines) {
    if ((bits & line.bit) != 0) {
      api.write_line("The " + display_name + line.after_name);
      diagnostics::log_info("The " + display_name + line.after_name);
    }
  }
}

// Index = start type number.
constexpr std::array<std::string_view, 5> startup_words{"boot", "system", "automatic", "manual",
                                                        "disabled"};

struct WordState {
  std::string_view word;
  std::uint32_t state;
};

// In the order the wanted word is tested.
constexpr std::array<WordState, 4> wanted_states{{
    {status_word::stopped, scm::stopped},
    {status_word::stopping, scm::stop_pending},
    {status_word::running, scm::running},
    {status_word::starting, scm::start_pending},
}};

std::string ascii_case(std::string_view text, bool upper) {
  std::string out(text);
  // Only ASCII letters change; every other byte, UTF-8 sequences included, is copied unchanged.
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  return out;
}

// Whole seconds of a timeout, cut off towards zero (and kept within a sane range).
long long whole_seconds(double timeout) {
  // NaN counts as zero seconds. Clamping before the cast keeps infinities and huge values within
  // long long. Example: 2.9 gives 2, and -0.5 gives 0.
  if (std::isnan(timeout)) return 0;
  return static_cast<long long>(std::trunc(std::clamp(timeout, -1e9, 1e9)));
}

}  // namespace

WService::WService(std::shared_ptr<platform::ServiceManagerApi> api, std::string service,
                   std::optional<std::string> machinename, std::optional<std::string> dbname)
    : api_(std::move(api)), userv_(std::move(service)) {
  scmhandle_ = api_->open_sc_manager(machinename, dbname);
  std::tie(sserv_, lserv_) = getname();
  // getname answers two empty texts when nothing matches, and the not-found line has already been
  // written by then.
  if (sserv_.empty()) throw ServiceNotFoundError(userv_);
  handle_ = api_->open_service(*scmhandle_, sserv_);
  sccss_ = "SYSTEM\\CurrentControlSet\\Services\\";
}

void WService::start() { api_->start_service(*handle_); }

void WService::stop() { stat_ = api_->control_service(*handle_, scm::control_stop); }

void WService::restart() {
  stop();
  fetchstatus(status_word::stopped);
  start();
}

void WService::pause() { stat_ = api_->control_service(*handle_, scm::control_pause); }

void WService::resume() { stat_ = api_->control_service(*handle_, scm::control_continue); }

std::optional<std::string> WService::status() {
  stat_ = api_->query_service_status(*handle_);
  for (const auto& [word, state] : wanted_states) {
    // A state outside the table, such as paused, leaves the loop with no word.
    if (stat_.current_state == state) return std::string(word);
  }
  return std::nullopt;
}

std::optional<std::string> WService::fetchstatus(std::string_view fstatus,
                                                 std::optional<double> timeout) {
  // The word is upper-cased before the lookup, so "running" finds RUNNING. fstatus_ keeps the
  // upper-cased word even when it matches nothing.
  fstatus_ = ascii_case(fstatus, true);
  const auto wanted = std::find_if(wanted_states.begin(), wanted_states.end(),
                                   [&](const WordState& entry) { return entry.word == fstatus_; });
  if (wanted == wanted_states.end()) return std::nullopt;

  // One tick is half a second. Without a timeout the default limit bounds the wait, and running
  // out of it is an error rather than an answer.
  long long ticks = 2 * (timeout ? whole_seconds(*timeout) : default_wait_limit.count());
  for (;;) {
    stat_ = api_->query_service_status(*handle_);
    if (stat_.current_state == wanted->state) {
      // fstate_ records the last word that was waited for and reached; a failed wait leaves it
      // unchanged.
      fstate_ = fstatus_;
      return std::nullopt;
    }
    api_->sleep_half_second();
    if (ticks > 1) {
      --ticks;
      continue;
    }
    // Success and a word outside the table both answer none, so only this text marks a timeout.
    if (timeout) return "TIMEDOUT";
    throw ServiceTimeoutError(sserv_, fstatus_, default_wait_limit.count());
  }
}

void WService::infotype() {
  stat_ = api_->query_service_status(*handle_);
  write_flag_lines(*api_, lserv_, stat_.service_type, type_lines);
}

void WService::infoctrl() {
  stat_ = api_->query_service_status(*handle_);
  write_flag_lines(*api_, lserv_, stat_.controls_accepted, control_lines);
}

std::optional<std::string> WService::infostartup() {
  auto isuphandle = api_->reg_open_key(sccss_ + sserv_);
  isuptype_ = api_->reg_query_dword(*isuphandle, "Start");
  // The key is closed before the number is looked up, and any number past the table's last index
  // gives none.
  api_->reg_close_key(std::move(isuphandle));
  if (isuptype_ < startup_words.size()) return std::string(startup_words[isuptype_]);
  return std::nullopt;
}

void WService::setstartup(std::string_view startuptype) {
  startuptype_ = ascii_case(startuptype, false);
  // The position in startup_words is the number written, so the table's order must match the
  // service manager's start type numbers.
  const auto word = std::find(startup_words.begin(), startup_words.end(), startuptype_);
  if (word == startup_words.end()) throw StartupTypeError(std::string(startuptype));
  suptype_ = static_cast<std::uint32_t>(word - startup_words.begin());
  platform::ServiceConfigChange change;  // everything else stays: SERVICE_NO_CHANGE or none
  change.start_type = suptype_;
  change.display_name = lserv_;
  api_->change_service_config(*handle_, change);
}

std::pair<std::string, std::string> WService::getname() {
  snames_ = api_->enum_services_status(*scmhandle_);
  for (const auto& entry : snames_) {
    // The first entry whose short or display name matches wins, in the order enum_services_status
    // returns them.
    if (same_name_ignoring_case(entry.service_name, userv_) ||
        same_name_ignoring_case(entry.display_name, userv_)) {
      return {entry.service_name, entry.display_name};
    }
  }
  api_->write_line("Error: The " + userv_ + " service doesn't seem to exist.");
  diagnostics::log_warning("Error: The " + userv_ + " service doesn't seem to exist.");
  return {};
}

}  // namespace vyn::control
