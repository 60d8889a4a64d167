#!/usr/bin/env bash
# Builds the Debian package quillmoth_<version>_<architecture>.deb into dist/ (from build-pkg/,
# configured for /usr without the tests; binaries stripped) and checks it with lintian: an error
# fails the script.
#
#   scripts/package.sh [--no-lint] [CMAKE ARGUMENTS…]
#
# Extra arguments go to cmake's configure step: CI passes its own (-DQUILLMOTH_WERROR=ON), so
# the package's compilations come from ccache after the test build.
# Then: sudo apt install ./dist/quillmoth_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
lint=1
if [ "${1:-}" = --no-lint ]; then lint=0; shift; fi
dir="${QUILLMOTH_PKG_BUILD:-build-pkg}"

# The packaging tools (cpack comes with cmake): dpkg-shlibdeps and lintian.
need=(dpkg-dev)
((lint)) && need+=(lintian)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The changelog's date, and so the package, depend on the sources only.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH
scripts/build.sh "$dir" -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF -DQUILLMOTH_DEB=ON "$@"
rm -f "$dir"/quillmoth_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
mkdir -p dist
deb=$(cd "$dir" && ls quillmoth_*.deb)
rm -f dist/quillmoth_*.deb
mv "$dir/$deb" dist/
echo "package: dist/$deb"
if ((lint)); then
  # Errors fail; warnings are shown.
  lintian --fail-on error "dist/$deb"
fi
