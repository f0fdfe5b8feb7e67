# For the benchmark scripts (sourced, with $bin set): stop_server ends the
# resident converter server of this user's runtime folder, whichever build
# started it (each speaks the protocol of drennet /status), and returns once
# it has gone.
stop_server() {
  local pid
  pid=$("$bin/drennet" /status | sed -n 's/^drennet-server \([0-9]*\):.*/\1/p')
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  while [ "$("$bin/drennet" /status)" != "no converter running" ]; do sleep 0.05; done
}
