#!/usr/bin/env bash
# Builds Quorin (Release), installs it into its program folder and starts it there. The embedded
# SQLite database is the default; it lives in the program folder's Data/ folder, outside the build
# tree, so removing build/ never touches the question bank.
source "$(dirname "$0")/scripts/common.sh"
install_packages
BUILD="$ROOT/build/release"
PROGRAM_FOLDER="${QUORIN_HOME:-$HOME/Quorin}"
configure "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQUORIN_TESTS=OFF -DQUORIN_BENCH=OFF
cmake --build "$BUILD" -j"$(njobs)"
cmake --install "$BUILD" --prefix "$PROGRAM_FOLDER" >/dev/null
echo "Quorin is installed in $PROGRAM_FOLDER (database: $PROGRAM_FOLDER/Data)."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display is available. Start Quorin under a virtual display instead:"
  echo "  xvfb-run -a $PROGRAM_FOLDER/quorin"
  exit 1
fi
exec "$PROGRAM_FOLDER/quorin"
