#!/usr/bin/env bash
# One fuzz target for a while: new inputs go to a scratch folder, never into the seeds.
# Prints the number of runs and any finding (kept in OW_FUZZ_FINDINGS, default
# /tmp/ow-fuzz-findings); fails when the target found something.
# Usage: run_fuzz.sh TARGET SEED_DIR SECONDS [libFuzzer options...]
set -uo pipefail
target=$(realpath "$1") seeds=$(realpath "$2") seconds=$3
shift 3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
mkdir corpus
"$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "$@" corpus "$seeds" > log 2>&1
rc=$?
grep -E 'stat::number_of_executed_units|ERROR|SUMMARY|runtime error|Test unit written' log
if [ $rc -ne 0 ]; then
  tail -n 60 log
  keep=${OW_FUZZ_FINDINGS:-/tmp/ow-fuzz-findings}
  mkdir -p "$keep"
  for f in crash-* leak-* timeout-* oom-*; do
    [ -e "$f" ] && cp "$f" "$keep/$(basename "$target")-$f" && echo "finding kept: $keep/$(basename "$target")-$f"
  done
fi
echo "$(basename "$target"): exit $rc"
exit $rc
