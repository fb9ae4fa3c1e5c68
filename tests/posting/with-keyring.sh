#!/bin/sh
# Runs a test program inside a D-Bus session of its own with an unlocked gnome-keyring-daemon, the
# desktop's Secret Service, in a throw-away home folder. TOLVO_KEYRING tells the tests it is there.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" dbus-run-session -- sh -c '
  printf "tolvo-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  export TOLVO_KEYRING=1
  exec "$@"' sh "$@"
