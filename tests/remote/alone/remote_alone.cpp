// A program linked with vyn_remote alone: it links only when the library names every library it
// calls (the status log writes to the program log).
#include "remote/status_log.h"
#include "remote/status_refresher.h"

int main() {
  vyn::remote::StatusLog log;
  log.saw(vyn::remote::CycleResult{}, false);
  return 0;
}
