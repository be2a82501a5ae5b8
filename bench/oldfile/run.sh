#!/usr/bin/env bash
# The reader of old database files on an installation's old main database (bench/installation's
# filled sample, ROWS rows): the whole process of a full scan (every relation, every value
# decoded by its typed accessor, every blob read; bench_oldfile) against reading the file (`cat FILE > /dev/null`,
# page cache warm for both) and against `gbak -b FILE stdout > /dev/null`, in turn, PAIRS
# times each; prints the medians (wall and CPU), the ratios and the reader's peak memory.
#
#   bench/oldfile/run.sh <build-bin-dir> [ROWS] [PAIRS]     default 200000 5
#
# The filled installation is the one of bench/installation/run.sh ($OV_BENCH_DIR/<ROWS>,
# default /tmp/ov-bench-install), made by bench/installation/prepare.sh when it is missing. The runs read
# a copy of its ov.fdb: gbak opens the file through the engine, which writes to it.
set -euo pipefail
bin=$(cd "${1:?build bin dir}" && pwd)
rows=${2:-200000}
pairs=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
dir=${OV_BENCH_DIR:-/tmp/ov-bench-install}/$rows
fbhome=${OV_FB_HOME:-/usr/lib/x86_64-linux-gnu/firebird/3.0}
scanner=$bin/bench_oldfile
[ -x "$scanner" ] || { echo "bench_oldfile not built (cmake --build <build> --target bench_oldfile)" >&2; exit 1; }

"$src/bench/installation/prepare.sh" "$bin" "$rows" "$dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
old=$work/ov.fdb
cp "$dir/inst/db/ov.fdb" "$old"
load=$(cut -d" " -f1-3 /proc/loadavg)

measure() {  # prints "<wall> <cpu> <max-rss-kb>" of the command
    local tf; tf=$(mktemp)
    /usr/bin/time -o "$tf" -f '%e %U %S %M' "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    tail -n 1 "$tf" | awk '{ print $1, $2 + $3, $4 }'; rm -f "$tf"
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

cat "$old" >/dev/null  # warm the page cache
summary=$("$scanner" "$old")
scan_t=(); scan_c=(); scan_m=(); cat_t=(); gbak_t=(); gbak_c=()
for ((i = 0; i < pairs; i++)); do
    read -r t c m < <(measure "$scanner" "$old"); scan_t+=("$t"); scan_c+=("$c"); scan_m+=("$m")
    read -r t _ _ < <(measure sh -c "cat '$old' > /dev/null"); cat_t+=("$t")
    read -r t c _ < <(measure sh -c "FIREBIRD='$fbhome' gbak -b -user SYSDBA '$old' stdout > /dev/null"); gbak_t+=("$t"); gbak_c+=("$c")
done
ts=$(median "${scan_t[@]}"); tc=$(median "${cat_t[@]}"); tg=$(median "${gbak_t[@]}")
echo "old ov.fdb $(du -m "$old" | cut -f1) MB ($rows rows filled), $pairs runs each, alternating; load average before: $load"
echo "reader: $summary"
echo "scan        runs: ${scan_t[*]}"
echo "cat         runs: ${cat_t[*]}"
echo "gbak -b     runs: ${gbak_t[*]}"
printf '%-28s %8s %8s\n' "median seconds" wall cpu
printf '%-28s %8s %8s\n' "reader's full scan" "$ts" "$(median "${scan_c[@]}")"
printf '%-28s %8s\n' "cat FILE > /dev/null" "$tc"
printf '%-28s %8s %8s\n' "gbak -b FILE stdout" "$tg" "$(median "${gbak_c[@]}")"
awk -v s="$ts" -v c="$tc" -v g="$tg" 'BEGIN { printf "scan / cat %.2f (speed %.0f %% of reading the file), scan / gbak -b %.2f\n", s / c, 100 * c / s, s / g }'
echo "reader's peak memory: $(( $(median "${scan_m[@]}") / 1024 )) MB"
