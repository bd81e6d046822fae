#include <cmath>

#include "remote/status_refresher.h"
#include "tools/command.h"

namespace vyn::tools {
namespace {

using remote::StatusTexts;

void print_rows(std::ostream& out, const StatusTexts& texts) {
  out << "Server Connection: " << texts.connected << "\n"
      << "Agent Run Time: " << texts.runtime << "\n"
      << "Quantity Reconnects: " << texts.reconnects << "\n"
      << "Network: " << texts.network << "\n";
}

// JSON numbers have no size limit, so an int of any size is written exactly; a float as Python
// writes it (null for what JSON cannot hold: nan and the infinities).
std::string json_of(const remote::Figure& figure) {
  if (const auto* flag = std::get_if<bool>(&figure)) return *flag ? "true" : "false";
  if (const auto* value = std::get_if<double>(&figure)) {
    return std::isfinite(*value) ? remote::float_repr(*value) : "null";
  }
  return remote::format_count(figure);
}

}  // namespace

// One refresh cycle of the status panel, against the agent's status server.
int run_status(CommandContext& context) {
  context.args.expect(0, "status [--json]");
  const service::Config config(context.location);
  remote::StatusRefresher refresher(remote::status_settings_of(config),
                                    [](remote::StatusLabel, const std::string&) {});
  const remote::CycleResult result = refresher.refresh_status();
  refresher.close();
  if (!result.figures) {
    print_rows(context.out, result.texts);
    context.err << "no status from the agent: " << result.reason << "\n";
    return 1;
  }
  if (context.args.has("--json")) {
    const auto& figures = *result.figures;
    context.out << "{\n  \"connected_time\": " << json_of(figures.connected_time)
                << ",\n  \"run_time\": " << json_of(figures.run_time)
                << ",\n  \"qty_reconnects\": " << json_of(figures.qty_reconnects)
                << ",\n  \"network\": {\n    \"bytes_sent\": " << json_of(figures.bytes_sent)
                << ",\n    \"bytes_recd\": " << json_of(figures.bytes_recd) << "\n  }\n}\n";
  } else {
    print_rows(context.out, result.texts);
  }
  return 0;
}

}  // namespace vyn::tools
