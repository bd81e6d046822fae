// The configuration manager's entry.
#include "config_app/launcher.h"

int main(int argc, char** argv) { return vyn::app::launch(argc, argv); }
