#!/usr/bin/env bash
# Runs a test with a Secret Service of its own: a private session bus, and GNOME's keyring daemon on it
# with its login keyring in a scratch home, unlocked with a known password. The user's own bus and
# keyring are never reached; the daemon, the bus and the home go when the test ends or is stopped.
set -euo pipefail
home=$(mktemp -d /tmp/orvane-keyring.XXXXXX)
export HOME=$home XDG_DATA_HOME=$home/share XDG_RUNTIME_DIR=$home/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
# No display: nothing may start a bus of its own, or show a prompt.
unset DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP KDE_SESSION_VERSION

bus=()
mapfile -t bus < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=${bus[0]}
bus_pid=${bus[1]}
child=
stop() {
  if [ -n "$child" ]; then kill "$child" 2>/dev/null || true; fi
  # The daemon, found by the name it holds on the bus, then the bus itself.
  local keyring
  keyring=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null |
    awk '{print $2}') || true
  if [ -n "$keyring" ]; then kill "$keyring" 2>/dev/null || true; fi
  kill "$bus_pid" 2>/dev/null || true
  rm -rf "$home"
}
trap stop EXIT
trap 'exit 143' TERM INT

printf 'orvane-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
export ORVANE_TEST_KEYRING=running
# In the background, so that a stop reaches the trap at once rather than after the test.
"$@" &
child=$!
wait $child
