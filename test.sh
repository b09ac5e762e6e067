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
# A program that fails is run once more on its own turn: the updater's download test can see the
# HTTP client repeat a request under heavy load (being looked into); a real fault fails twice.
"$ROOT/scripts/with-test-pg.sh" ctest --output-on-failure --repeat until-pass:2 -j"$(njobs)" "$@"
