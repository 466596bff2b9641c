#!/usr/bin/env bash
# Installs what is missing, builds, writes the demo company database and opens Orvane on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/install-deps.sh
# Only what it runs: a first start should not wait for the test suites to build.
ORVANE_TARGETS="orvane orvane-demo-db" bash tools/build.sh build

demo="$root/build/demo"
mkdir -p "$demo/config/Orvane"
[ -f "$demo/orvane-demo.sqlite" ] || build/tools/orvane-demo-db --sqlite "$demo/orvane-demo.sqlite"
printf '[Database]\nBackend=sqlite\nFile=%s\n' "$demo/orvane-demo.sqlite" >"$demo/config/Orvane/orvane.ini"
# Whatever the umask: the program refuses settings that others can change.
chmod go-w "$demo/config/Orvane" "$demo/config/Orvane/orvane.ini"

# The demo has its own configuration folder, so a real one in ~/.config is never touched.
XDG_CONFIG_HOME="$demo/config" exec build/app/orvane
