#!/usr/bin/env bash
# Installs what is missing, builds the program twice (plain, with compiler extensions rejected, and
# with AddressSanitizer and UndefinedBehaviorSanitizer), starts a throw-away PostgreSQL server and
# runs every test in both (the window suites' second run on Xvfb, label x11, in the plain build
# only: the X libraries' own allocations are not ours to check); then fuzzes each parser of outside
# text for a bounded time (tools/run-fuzz.sh), and builds and checks the Debian package
# (tools/make-deb.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/install-deps.sh
status=0
bash tools/check-format.sh || status=1
bash tools/build.sh build -DORVANE_WERROR=ON -DORVANE_PEDANTIC=ON
bash tools/build.sh build-asan -DORVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DORVANE_WERROR=ON

source tools/test-postgres.sh

export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure || status=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -LE x11 || status=1
bash tools/run-fuzz.sh || status=1
# The Debian package: built from a Release tree of its own, and checked by lintian.
bash tools/make-deb.sh || status=1
exit $status
