#!/usr/bin/env bash
# Builds Quorin (Release) and starts it. The embedded SQLite database is the default.
source "$(dirname "$0")/scripts/common.sh"
install_packages
BUILD="$ROOT/build/release"
configure "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQUORIN_TESTS=OFF
cmake --build "$BUILD" -j"$(njobs)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display is available. Start Quorin under a virtual display instead:"
  echo "  xvfb-run -a $BUILD/bin/quorin"
  exit 1
fi
exec "$BUILD/bin/quorin"
