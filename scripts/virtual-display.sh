#!/usr/bin/env bash
# Runs a command on a virtual display of its own (Xvfb, with an authority file of its own), as xvfb-run does,
# but learns that the server is ready from the display number the server writes into a pipe once it takes
# connections. xvfb-run waits for the server's ready signal with `wait`: a signal that comes before the script
# has reached its `wait` is handled at once, and the script then waits for the server's end, for ever.
#
#   scripts/virtual-display.sh [-n FIRST_DISPLAY] [-s "SERVER ARGUMENTS"] command [argument...]
#
# The display is the first one from FIRST_DISPLAY (default 99) that no server holds; one that another server
# takes at the same moment is passed over for the next.
set -uo pipefail
display=99
server_args="-screen 0 1280x1024x24"
while (($#)); do
  case $1 in
    -n) display=$2; shift 2 ;;
    -s) server_args=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if (($# == 0)); then
  echo "usage: scripts/virtual-display.sh [-n FIRST_DISPLAY] [-s \"SERVER ARGUMENTS\"] command [argument...]" >&2
  exit 2
fi

folder=$(mktemp -d "${TMPDIR:-/tmp}/corv-display.XXXXXX") || exit 1
server=
finish() {
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$folder"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

export XAUTHORITY=$folder/Xauthority
cookie=$(mcookie) || exit 1
mkfifo "$folder/ready" || exit 1
for ((tries = 0; tries < 50; tries++)); do
  while [[ -e /tmp/.X$display-lock ]]; do
    display=$((display + 1))
  done
  xauth -q add ":$display" . "$cookie" >>"$folder/server.log" 2>&1
  # The server writes its display number into the pipe once it takes connections; one that cannot start ends
  # and closes the pipe unwritten.
  # shellcheck disable=SC2086  # the server's arguments are words, as xvfb-run takes them
  Xvfb ":$display" $server_args -nolisten tcp -auth "$XAUTHORITY" -displayfd 3 3>"$folder/ready" \
    >>"$folder/server.log" 2>&1 &
  server=$!
  shown=
  read -r shown <"$folder/ready"
  if [[ $shown == "$display" ]]; then
    break
  fi
  wait "$server" 2>/dev/null
  server=
  display=$((display + 1))
done
if [[ -z $server ]]; then
  echo "virtual-display: no virtual display could be started:" >&2
  cat "$folder/server.log" >&2
  exit 1
fi

DISPLAY=:$display "$@"
