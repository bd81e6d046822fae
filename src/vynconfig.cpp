/*
 * Runs the headless settings tool with the command line minus the program name. Standard output
 * turns UTF-8 only when the tool reports JSON results. After flushing, a run that succeeded but
 * had characters written as '?' under the console code page exits with 1 and says why.
 */
#include "tools/vynconfig.h"

#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/standard_stream.h"

int main(int argc, char** argv) {
  using vyn::platform::StandardStream;
  using vyn::platform::StandardStreamId;
  std::vector<std::string> args = vyn::platform::command_line_arguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());
  StandardStream out(StandardStreamId::output);
  StandardStream err(StandardStreamId::error);
  int status = vyn::tools::run_vynconfig(
      args, out, err, [&out] { out.set_encoding(vyn::platform::StreamEncoding::utf8); });
  out.flush();
  // A script must not take a '?' for the character it stands for.
  if (status == 0 && out.substituted()) {
    err << "vynconfig: the output holds characters that code page " << out.code_page()
        << " cannot show; they were written as '?'. Use --json (UTF-8), or a console code page "
           "that holds them (chcp)\n";
    status = 1;
  }
  return status;
}
