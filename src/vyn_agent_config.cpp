// The Ansible module vyn_agent_config (a binary module): one argument, the path of the file
// that holds its arguments as JSON; one JSON object on standard output.
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/standard_stream.h"
#include "tools/ansible_module.h"

int main(int argc, char** argv) {
  using vyn::platform::StandardStream;
  std::vector<std::string> args = vyn::platform::command_line_arguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());
  StandardStream out(vyn::platform::StandardStreamId::output);
  out.set_encoding(vyn::platform::StreamEncoding::utf8);
  const int status = vyn::tools::run_ansible_module(args, out);
  out.flush();
  return status;
}
