#!/usr/bin/env bash
# Builds the Debian package: a Release build of the program alone in build-deb/, packed by CPack,
# its desktop entry and software-centre entry validated and the package checked by lintian, which
# must report no error. Prints the package's path last.
#   tools/make-deb.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(realpath -m "${1:-$root/build-deb}")

packages=(
  cmake g++ make pkg-config qt6-base-dev libgl-dev unixodbc-dev libsqlite3-dev qtkeychain-qt6-dev
  dpkg-dev      # dpkg-shlibdeps works out the package's dependencies; dpkg-buildflags
  fakeroot      # lintian unpacks as root would
  lintian
  appstream     # appstreamcli
  desktop-file-utils
)
bash "$(dirname "$0")/apt-install.sh" "${packages[@]}"

# Debian's hardening flags (fortified functions, stack protector, relocations read-only and bound at
# start), as a package built by Debian's own tools gets them; the preprocessor's go with the
# compiler's, since CMake reads no CPPFLAGS.
# Given on the command line, not in CXXFLAGS, which CMake reads only into a new tree.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# No tests in this tree, and packing builds nothing more than the program built here.
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target orvane

desktop-file-validate "$root/app/resources/orvane.desktop"
appstreamcli validate --no-net "$root"/packaging/*.metainfo.xml

rm -f "$dir"/orvane_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
debs=("$dir"/orvane_*_amd64.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "cpack made no package in $dir" >&2; exit 1; }

# Errors fail the package; warnings and notes are shown for whoever reads the log.
lintian --fail-on error "$deb"
echo "$deb"
