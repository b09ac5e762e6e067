#!/usr/bin/env bash
# Builds the test configuration (AddressSanitizer + UndefinedBehaviorSanitizer), starts a throwaway
# PostgreSQL server on loopback, runs every test on both engines, and stops the server again.
source "$(dirname "$0")/scripts/common.sh"
install_packages
BUILD="$ROOT/build/test"
configure "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DQUORIN_SANITIZE=ON -DQUORIN_BENCH=OFF
cmake --build "$BUILD" -j"$(njobs)"
export QT_QPA_PLATFORM=offscreen
cd "$BUILD"
# Every program runs once: a test that fails once is a fault to find.
"$ROOT/scripts/with-test-pg.sh" ctest --output-on-failure -j"$(njobs)" "$@"
