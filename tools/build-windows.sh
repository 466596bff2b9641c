#!/usr/bin/env bash
# Builds Orvane for 64-bit Windows on Debian, with MinGW-w64, against Qt Base built from Debian's own
# source of the Qt the host has (its moc, rcc and uic do the host's part), SQLite from Debian's source
# too, and the system's odbc32. (The password goes to Windows' Credential Manager through Windows' own
# calls: QtKeychain's source is not on Debian's mirror here.)
#
#   tools/build-windows.sh            the program, the demo generator and the suites
#   tools/build-windows.sh --test     ... then every suite under Wine (offscreen)
#   tools/build-windows.sh --package  ... then the installer, Orvane-<version>-win64.exe (NSIS)
#
# Qt and the libraries are built once into a cache folder (ORVANE_WINDOWS_CACHE, by default
# ~/.cache/orvane-windows), an hour on two cores; later runs only build Orvane's own tree
# (ORVANE_WINDOWS_BUILD, by default build-windows beside the sources).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${ORVANE_WINDOWS_CACHE:-$HOME/.cache/orvane-windows}
build=${ORVANE_WINDOWS_BUILD:-$root/build-windows}
toolchain=$root/tools/windows/mingw-w64.cmake
prefix=$cache/prefix
jobs=$(nproc)
run_tests=0
make_package=0
for arg in "$@"; do
  case $arg in
  --test) run_tests=1 ;;
  --package) make_package=1 ;;
  *)
    echo "usage: $0 [--test] [--package]" >&2
    exit 2
    ;;
  esac
done
started=$(date +%s)
step() { printf '== %s (%ds)\n' "$1" $(($(date +%s) - started)); }

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# The host's Qt (its tools, and the version whose source is built), MinGW, Wine, NSIS.
bash "$root/tools/install-deps.sh"
packages=(g++-mingw-w64-x86-64-posix wine nsis ninja-build dpkg-dev xz-utils tcl qt6-translations-l10n)
bash "$root/tools/apt-install.sh" "${packages[@]}"

mkdir -p "$cache/src"

# Debian's sources of the very versions installed, through apt's deb-src lines for the same suites.
fetch_source() { # package, binary package whose version to match
  local version
  version=$(dpkg-query -W -f='${source:Version}' "$2")
  if ! ls "$cache/src/$1_"*.orig.tar.* >/dev/null 2>&1; then
    if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
      step "adding deb-src lines to apt's sources"
      for f in /etc/apt/sources.list.d/*.sources; do
        sed 's/^Types: deb$/Types: deb-src/' "$f" | "${sudo[@]}" tee "/etc/apt/sources.list.d/orvane-src-$(basename "$f")" >/dev/null
      done
      "${sudo[@]}" apt-get update -qq
    fi
    step "fetching the source of $1 $version"
    (cd "$cache/src" && apt-get source --download-only -qq "$1=$version")
  fi
}
unpack() { # package, folder
  if [ ! -d "$cache/$2" ]; then
    mkdir -p "$cache/$2.tmp"
    tar -xf "$(ls "$cache/src/$1_"*.orig.tar.* | head -n1)" -C "$cache/$2.tmp" --strip-components=1
    mv "$cache/$2.tmp" "$cache/$2"
  fi
}

cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix"
  -DCMAKE_INSTALL_PREFIX="$prefix" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)

# Qt Base: what Orvane uses (Core, Gui, Widgets, Network, PrintSupport, Test) and the Windows plugins.
# The +dfsg tarball lacks the tablet headers (wintab), hence no tablet events; OpenGL stays on, as the
# Windows platform plugin needs it to compile ("dynamic OpenGL": nothing to install).
if [ ! -f "$prefix/.qtbase-done" ]; then
  fetch_source qt6-base libqt6core6
  unpack qt6-base qtbase-src
  step "building Qt Base for Windows (the long part)"
  cmake -S "$cache/qtbase-src" -B "$cache/qtbase-build" "${cross[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_openssl=OFF -DFEATURE_concurrent=OFF >"$cache/qtbase-configure.log"
  cmake --build "$cache/qtbase-build" -j"$jobs"
  cmake --install "$cache/qtbase-build" >/dev/null
  touch "$prefix/.qtbase-done"
fi

# SQLite: Debian's tree makes the one-file amalgamation (its generators run on the host), compiled
# here into a DLL with its import library, found by CMake's FindSQLite3 in the prefix.
if [ ! -f "$prefix/.sqlite-done" ]; then
  fetch_source sqlite3 libsqlite3-dev
  unpack sqlite3 sqlite-src
  step "building SQLite for Windows"
  mkdir -p "$cache/sqlite-build" "$prefix/bin" "$prefix/lib" "$prefix/include"
  (cd "$cache/sqlite-build" && "$cache/sqlite-src/configure" --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
  x86_64-w64-mingw32-gcc-posix -O2 -shared -DSQLITE_API='__declspec(dllexport)' -DSQLITE_THREADSAFE=1 \
    "$cache/sqlite-build/sqlite3.c" -o "$prefix/bin/libsqlite3-0.dll" \
    -Wl,--out-implib,"$prefix/lib/libsqlite3.dll.a"
  cp "$cache/sqlite-build/sqlite3.h" "$prefix/include/"
  touch "$prefix/.sqlite-done"
fi

# Qt's own texts in the user's language: Qt Base's source has no catalogues; the host's are the same
# Qt's, and platform-neutral. Where the Windows Qt looks for them, for the suites (the installer takes
# its own copy).
mkdir -p "$prefix/translations"
cp /usr/share/qt6/translations/qtbase_*.qm "$prefix/translations/"

step "building Orvane for Windows in $build"
# The suites may write to the Credential Manager: theirs is the Wine prefix of the run's own.
cmake -S "$root" -B "$build" "${cross[@]}" -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON \
  -DORVANE_TEST_OWN_CREDENTIALS=ON >/dev/null
cmake --build "$build" -j"$jobs"
step "built"

# Wine finds the DLLs through WINEPATH: Qt's, the libraries', MinGW's own runtime.
mingw_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
export WINEPATH="Z:$prefix/bin;Z:$mingw_runtime;Z:/usr/x86_64-w64-mingw32/lib"
export WINEDEBUG=-all
export QT_PLUGIN_PATH="Z:$prefix/plugins"

status=0
if ((run_tests)); then
  # A Windows of the run's own: its profile (settings, Credential Manager) is no one else's. Files made
  # under a umask of 077 are the user's alone, as a Windows profile's are; Wine shows a Unix file's
  # group and other bits as entries of its access list.
  export WINEPREFIX=$build/wine-tests
  umask 077
  if [ ! -d "$WINEPREFIX" ]; then
    step "making a Wine prefix for the suites"
    wineboot --init >/dev/null 2>&1
    wineserver --wait
  fi
  source "$root/tools/test-postgres.sh"
  step "running the suites under Wine"
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --timeout 900 || status=1
  step "suites done"
fi
if ((make_package)); then
  step "making the installer"
  (cd "$build" && cpack -G NSIS)
  step "installer made: $(ls "$build"/Orvane-*-win64.exe)"
fi
exit $status
