#!/usr/bin/env bash
# Runs every benchmark program of the build folder given (default: build).
set -euo pipefail
BUILD=${1:-build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
status=0
for prog in "$BUILD"/bench/*_bench; do
  [ -x "$prog" ] || continue
  echo "== $(basename "$prog")"
  "$prog" || status=1
done
# Remote access (Tango clients in Python against the program in its test harness).
here=$(cd "$(dirname "$0")" && pwd)
if [ -x "$BUILD/tests/remote/remote_harness" ] && /usr/bin/python3 -c "import tango" 2>/dev/null; then
  echo "== remote_startup_bench"
  /usr/bin/python3 "$here/remote_startup_bench.py" --program "$BUILD/lenzo2" || status=1
  echo "== remote_load_bench"
  /usr/bin/python3 "$here/remote_load_bench.py" --harness "$BUILD/tests/remote/remote_harness" || status=1
fi
exit $status
