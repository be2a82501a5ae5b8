#!/usr/bin/env bash
# Whole-program benchmark on an installation shaped like a real one: the demo installation
# (12 mapped tables, keys, indexes, foreign keys and triggers built by its scripts) filled
# up to about ROWS copied rows by fill.sql (memos in two of three rows, umlauts, binary
# documents, one user-defined vehicle type per hundred rows, a type relation per stock item).
#
# Runs ovDataCopy from its start to its end and `gbak -b | gbak -c` of the same old
# database, alternating, PAIRS times each, and prints the median seconds, the ratio of the
# medians, the ratio without the program's specified 500 ms start, and the peak memory.
#
#   bench/installation/run.sh <build-bin-dir> [ROWS] [PAIRS]     default 200000 5
#
# The filled installation is kept in $OV_BENCH_DIR/<ROWS> (default /tmp/ov-bench-install)
# and reused by later calls; delete it after changing fill.sql.
set -euo pipefail
bin=$(cd "${1:?build bin dir}" && pwd)
rows=${2:-200000}
pairs=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
dir=${OV_BENCH_DIR:-/tmp/ov-bench-install}/$rows
inst=$dir/inst
fbhome=${OV_FB_HOME:-/usr/lib/x86_64-linux-gnu/firebird/3.0}

if [ ! -f "$dir/ready" ]; then
    rm -rf "$dir"; mkdir -p "$dir"
    "$src/tools/make-install.sh" "$bin" "$inst" >/dev/null
    sed "s/@ROWS@/$rows/" "$here/fill.sql" >"$dir/fill.sql"
    FIREBIRD=$inst/firebird3 isql-fb -q -user SYSDBA -ch UTF8 "$inst/db/ov.fdb" -i "$dir/fill.sql"
    # what the launcher writes there at its start
    printf 'ov_sec=%s\nov=%s\n{\n  SecurityDatabase=ov_sec\n}\n' "$inst/db/ov_sec.db" "$inst/db/ov.db" \
        >"$inst/firebird3/databases.conf"
    touch "$dir/ready"
fi
cp "$bin/ovDataCopy" "$inst/"

measure() {  # prints "<seconds> <max-rss-kb>" of the command
    local tf; tf=$(mktemp)
    /usr/bin/time -o "$tf" -f '%e %M' "$@" >/dev/null 2>&1 || true
    tail -n 1 "$tf"; rm -f "$tf"
}

run_program() {  # the launcher's part: fresh empty new databases, then the program alone
    cp "$inst/db/empty/ov.db" "$inst/db/empty/ov_sec.db" "$inst/db/"
    measure "$inst/ovDataCopy"
}

check_program() {  # a run that failed measures nothing
    iconv -f WINDOWS-1252 -t UTF-8 "$inst/ovData.log" | tail -n 1 | grep -q "erfolgreich durchgeführt" || {
        echo "ovDataCopy failed:" >&2; iconv -f WINDOWS-1252 -t UTF-8 "$inst/ovData.log" | tail >&2; exit 1; }
}

run_gbak() {
    rm -f "$dir/gbak.fdb"
    measure sh -c "FIREBIRD='$fbhome' gbak -b -user SYSDBA '$inst/db/ov.fdb' stdout | \
        FIREBIRD='$fbhome' gbak -c -user SYSDBA stdin '$dir/gbak.fdb'"
}

prog_t=(); prog_m=(); gbak_t=()
for ((i = 0; i < pairs; i++)); do
    read -r t m < <(run_program); check_program; prog_t+=("$t"); prog_m+=("$m")
    read -r t _ < <(run_gbak); gbak_t+=("$t")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
copied=$(iconv -f WINDOWS-1252 -t UTF-8 "$inst/ovData.log" | tr -d '\r' | sed -n 's/.* \([0-9]\+\) Datensätze in Tabelle [A-Z_]* geschrieben$/\1/p' | awk '{ s += $1 } END { print s }')
tp=$(median "${prog_t[@]}"); tg=$(median "${gbak_t[@]}"); mp=$(median "${prog_m[@]}")
echo "old ov.fdb $(du -m "$inst/db/ov.fdb" | cut -f1) MB, $copied rows written (count lines of the log), $pairs runs each, alternating"
echo "ovDataCopy   runs: ${prog_t[*]}"
echo "gbak pipe    runs: ${gbak_t[*]}"
awk -v p="$tp" -v g="$tg" -v m="$mp" 'BEGIN {
    printf "median: ovDataCopy %.2f s, gbak pipe %.2f s, ratio %.2f, without the 500 ms start %.2f; peak %.0f MB\n",
           p, g, p / g, (p - 0.5) / g, m / 1024 }'
