#!/usr/bin/env bash
# Installs what Orvane needs to build, run and test on Debian 12 or Ubuntu; packages already
# present are left alone, so a second run costs nothing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # Qt's own texts (print preview, file dialogs, standard buttons) in the user's language; the
  # window suite checks that the program loads them
  qt6-translations-l10n
  unixodbc-dev odbcinst tdsodbc odbc-postgresql
  libsqlite3-dev
  # the password in the system's keychain (QtKeychain); its tests run GNOME's keyring daemon on a
  # private session bus (dbus-run-session) and look at what it holds with secret-tool
  qtkeychain-qt6-dev gnome-keyring dbus-daemon libsecret-tools
  postgresql
  # the encryption tests: certificates for the test servers, and the SQL Server stand-in
  openssl python3
  xvfb xauth
  xdotool # the x11 runs type keys through the X server, as a person would
  poppler-utils # pdftotext and pdfinfo: the export tests read the PDFs the program writes
  fonts-wine # a free Tahoma with the same metrics, for the window's pixel layout
  # tools/run-fuzz.sh: clang, and libFuzzer with clang's sanitizer runtimes (libclang_rt.fuzzer and
  # friends), which Debian 12 ships apart from the compiler.
  clang libclang-rt-14-dev
  clang-format # tools/check-format.sh
)

bash "$(dirname "$0")/apt-install.sh" "${packages[@]}"

# The driver packages register themselves with the driver manager; make sure they did.
if ! odbcinst -q -d 2>/dev/null | grep -q '^\[PostgreSQL Unicode\]'; then
  echo "The PostgreSQL ODBC driver is not registered in $(odbcinst -j | sed -n 's/^DRIVERS\.*: //p')" >&2
  exit 1
fi
