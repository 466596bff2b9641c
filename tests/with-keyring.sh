#!/usr/bin/env bash
# Runs a test with a Secret Service of its own: a private session bus, and GNOME's keyring daemon on it
# with its login keyring in a scratch home, unlocked with a known password. The user's own bus and
# keyring are never reached; the bus, the daemon and the home go when the test ends.
set -euo pipefail
if [ -z "${ORVANE_PRIVATE_BUS:-}" ]; then
  exec dbus-run-session -- env ORVANE_PRIVATE_BUS=1 bash "$0" "$@"
fi
home=$(mktemp -d /tmp/orvane-keyring.XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/share XDG_RUNTIME_DIR=$home/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
# No display: nothing may start a bus of its own, or a prompt.
unset DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP KDE_SESSION_VERSION
printf 'orvane-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
export ORVANE_TEST_KEYRING=running
"$@"
