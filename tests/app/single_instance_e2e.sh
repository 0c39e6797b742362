#!/usr/bin/env bash
# The program itself, twice on one settings folder: the second start hands over to the first
# and ends; when the first is killed (its socket file stays behind) the next start runs anyway,
# and a start after that hands over to it.
#
#   tests/app/single_instance_e2e.sh PROGRAM
set -euo pipefail
prog=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/throwaway-profile.sh"

# The programs started here must not carry the build lock that the test run holds: one left
# behind would keep every build on the machine waiting.
for f in /proc/$$/fd/*; do
  [ "$(readlink "$f" 2>/dev/null)" = /tmp/lenzo2-build.lock ] && eval "exec ${f##*/}>&-"
done

root=$(mktemp -d /tmp/lenzo2-test-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
throwaway_profile "$root"
export QT_QPA_PLATFORM=offscreen
"$prog" --write-demo-config "${LENZO2_SETTINGS_DIR}Psu2Config.pscx"
sock="${LENZO2_SETTINGS_DIR}lenzo2-instance.socket"

fail() { echo "FAIL: $*" >&2; for f in "$root"/*.err; do echo "--- $f" >&2; cat "$f" >&2; done; exit 1; }
# Starts the program in the background; its id goes into $started.
start() { "$prog" 2>"$root/$1.err" & started=$!; pids+=("$started"); }
wait_listening() {
  for _ in $(seq 100); do
    [ -S "$sock" ] && return 0
    kill -0 "$1" 2>/dev/null || fail "the program ended instead of running"
    sleep 0.1
  done
  fail "no socket at $sock"
}
# A later start: must end by itself, successfully, saying where it handed over.
hand_over() {
  local rc=0
  timeout 20 "$prog" 2>"$root/$1.err" || rc=$?
  [ "$rc" -eq 0 ] || fail "$1 start ended with $rc"
  grep -q "already running with the settings folder $LENZO2_SETTINGS_DIR; brought it to the front" "$root/$1.err" ||
    fail "$1 start did not hand over"
}

start first; first=$started
wait_listening "$first"
hand_over second
kill -0 "$first" 2>/dev/null || fail "the first program ended when the second started"

kill -9 "$first"
wait "$first" 2>/dev/null || true
[ -S "$sock" ] || fail "a killed program was expected to leave its socket file"

start third; third=$started
sleep 3
kill -0 "$third" 2>/dev/null || fail "the start after a killed program did not keep running"
hand_over fourth
kill -0 "$third" 2>/dev/null || fail "the running program ended when the fourth start came"
echo "single instance: second start handed over, stale socket replaced"
