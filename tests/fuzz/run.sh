#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a while and prints one line per target:
# executions, seconds, coverage (edges) and features, and whether it found anything.
# Usage: run.sh BUILD_DIR SECONDS   (FUZZ_TARGETS="xmlstore config" runs only those)
# Seeds come from tests/fuzz/corpus/<name>/ (read only); what a run adds is kept in
# BUILD_DIR/fuzz-corpus/<name>/, findings in BUILD_DIR/fuzz-artifacts/.
set -u
build=${1:-build-fuzz}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
# Fuzzers run at low priority and never under the build lock: a long run would hold every
# other build of the machine back.
mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"
failed=0
printf '%-18s %12s %8s %8s %8s  %s\n' target executions seconds cov ft result
for bin in "$build"/tests/fuzz/fuzz_*; do
  [ -f "$bin" ] && [ -x "$bin" ] || continue
  name=$(basename "$bin"); name=${name#fuzz_}
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  work="$build/fuzz-corpus/$name"; mkdir -p "$work"
  dict=(); [ -f "$here/$name.dict" ] && dict=(-dict="$here/$name.dict")
  log="$build/fuzz-logs/$name.log"
  start=$(date +%s)
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    nice -n 19 "$bin" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
    "${dict[@]}" -artifact_prefix="$build/fuzz-artifacts/$name-" "$work" "$here/corpus/$name" >"$log" 2>&1
  rc=$?
  took=$(( $(date +%s) - start ))
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  result=none
  if [ $rc -ne 0 ]; then result="FOUND (see $log)"; failed=1; fi
  printf '%-18s %12s %8s %8s %8s  %s\n' "$name" "${execs:-?}" "$took" "${cov:-?}" "${ft:-?}" "$result"
done
exit $failed
