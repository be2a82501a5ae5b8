#!/usr/bin/env bash
# Runs every fuzz target for a fixed time on a copy of its seeds; a crash or hang leaves
# its input in build-fuzz/fuzz/findings/<target>/ and fails the run.
#   fuzz/run.sh <build-dir> [seconds per target]
# FUZZ_RUNS=N runs each target for N executions instead of a fixed time.
set -euo pipefail
build=${1:?build dir}; seconds=${2:-60}
src=$(cd "$(dirname "$0")" && pwd)
status=0
if [ -n "${FUZZ_RUNS:-}" ]; then limit=(-runs="$FUZZ_RUNS"); what="$FUZZ_RUNS runs"
else limit=(-max_total_time="$seconds"); what="$seconds s"; fi
for exe in "$build"/fuzz/fuzz_*; do
    [ -f "$exe" ] && [ -x "$exe" ] || continue
    name=$(basename "$exe"); target=${name#fuzz_}
    corpus="$build/fuzz/corpus/$target"; findings="$build/fuzz/findings/$target"
    mkdir -p "$corpus" "$findings"
    [ -d "$src/seeds/$target" ] && cp -n "$src/seeds/$target"/* "$corpus/" 2>/dev/null || true
    # besides, the sample installation's own scripts and updater settings
    [ "$target" = splitter ] && cp -n "$src"/../demo/scripts/*.sql "$src"/../demo/Scripts/*.sql "$corpus/"
    [ "$target" = ini ] && cp -n "$src"/../demo/root/dbUpd.Ini "$corpus/"
    # the genuine old database files with 1 KB pages
    [ "$target" = oldfile ] && cp -n "$src"/../tests/old-databases/CORE-4732__12692_GOODS.fdb "$src"/../tests/old-databases/archived-cvs-interbase__msg.gdb "$corpus/"
    echo "== $target ($what)"
    if ! ASAN_OPTIONS=${ASAN_OPTIONS:-max_malloc_fill_size=0} "$exe" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="$findings/" "$corpus" 2>"$build/fuzz/$target.log"; then
        echo "   FAILED: see $build/fuzz/$target.log and $findings/"; status=1
    fi
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$build/fuzz/$target.log" | sed 's/^/   /'
done
exit $status
