#!/bin/sh
# Runs a cross-built Windows program under Wine, quietly and without a display.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
exec wine "$@"
