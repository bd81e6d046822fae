#!/bin/sh
# A service program for the simulated service manager: runs until SIGTERM.
#   demo_service.sh [DIR]
# With DIR it writes its pid to DIR/pid, and on SIGTERM it ends only once DIR/hold is gone, so
# a test can look at the stop while it is pending.
dir=${1:-}
[ -n "$dir" ] && echo $$ > "$dir/pid"
stop() {
  if [ -n "$dir" ]; then
    while [ -e "$dir/hold" ]; do sleep 0.02; done
  fi
  exit 0
}
trap stop TERM
while :; do
  sleep 1 &
  wait $!
done
