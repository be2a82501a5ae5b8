#!/usr/bin/env bash
# The lift beside `gbak -b | gbak -c` of the same database, in turn, PAIRS times each: the
# old main database of bench/installation's filled installation (an ODS 12 stand-in, read
# through the engine here instead of the page reader). Prints the medians (wall and CPU) and
# the peak memory of each.
#
#   bench/lift/run.sh <build-bin-dir> [ROWS] [PAIRS]     default 200000 5
#
# Uses the installation that bench/installation/run.sh keeps in $OV_BENCH_DIR/<ROWS>, made by
# bench/installation/prepare.sh when it is missing.
set -euo pipefail
bin=$(cd "${1:?build bin dir}" && pwd)
rows=${2:-200000}
pairs=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
dir=${OV_BENCH_DIR:-/tmp/ov-bench-install}/$rows
inst=$dir/inst
fbhome=${OV_FB_HOME:-/usr/lib/x86_64-linux-gnu/firebird/3.0}

"$src/bench/installation/prepare.sh" "$bin" "$rows" "$dir"
old=$inst/db/ov.fdb
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

measure() {  # "<wall> <cpu> <max-rss-kb>"
    local tf; tf=$(mktemp)
    /usr/bin/time -o "$tf" -f '%e %U %S %M' "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    tail -n 1 "$tf" | awk '{ print $1, $2 + $3, $4 }'; rm -f "$tf"
}
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

: >"$work/lift"; : >"$work/pipe"
for _ in $(seq "$pairs"); do
    rm -f "$work/lifted.fdb"
    FIREBIRD=$fbhome measure "$bin/bench_lift" "$old" "$work/lifted.fdb" >>"$work/lift"
    rm -f "$work/gbak.fdb"
    measure sh -c "FIREBIRD='$fbhome' gbak -b -user SYSDBA '$old' stdout | \
        FIREBIRD='$fbhome' gbak -c -user SYSDBA stdin '$work/gbak.fdb'" >>"$work/pipe"
done
lw=$(cut -d' ' -f1 "$work/lift" | median); lc=$(cut -d' ' -f2 "$work/lift" | median)
pw=$(cut -d' ' -f1 "$work/pipe" | median); pc=$(cut -d' ' -f2 "$work/pipe" | median)
lm=$(cut -d' ' -f3 "$work/lift" | sort -n | tail -1)
echo "old database: $(du -h "$old" | cut -f1), $pairs pairs, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "lift:             wall $lw s, CPU $lc s, peak $((lm / 1024)) MB (the engine's restore included)"
echo "gbak -b | gbak -c: wall $pw s, CPU $pc s"
awk -v a="$lw" -v b="$pw" 'BEGIN { printf "lift / pipe: %.2f (wall)\n", a / b }'
