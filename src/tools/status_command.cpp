#include <nlohmann/json.hpp>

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

nlohmann::ordered_json json_of(const remote::Figure& figure) {
  return std::visit([](auto value) { return nlohmann::ordered_json(value); }, figure);
}

}  // namespace

// One refresh cycle of the status panel, against the agent's status server.
int run_status(CommandContext& context) {
  context.args.expect(0, "status [--json]");
  const service::Config config(context.location);
  remote::StatusRefresher refresher(config, [](remote::StatusLabel, const std::string&) {});
  const remote::CycleResult result = refresher.refresh_status();
  refresher.close();
  if (!result.figures) {
    print_rows(context.out, result.texts);
    context.err << "no status from the agent: " << result.reason << "\n";
    return 1;
  }
  if (context.args.has("--json")) {
    const auto& figures = *result.figures;
    const nlohmann::ordered_json record{{"connected_time", json_of(figures.connected_time)},
                                        {"run_time", json_of(figures.run_time)},
                                        {"qty_reconnects", json_of(figures.qty_reconnects)},
                                        {"network",
                                         {{"bytes_sent", json_of(figures.bytes_sent)},
                                          {"bytes_recd", json_of(figures.bytes_recd)}}}};
    context.out << record.dump(2) << "\n";
  } else {
    print_rows(context.out, result.texts);
  }
  return 0;
}

}  // namespace vyn::tools
