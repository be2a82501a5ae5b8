#!/usr/bin/env bash
# Whole-program benchmark on an installation shaped like a real one: the demo installation
# (12 mapped tables, keys, indexes, foreign keys and triggers built by its scripts) filled
# up to about ROWS copied rows by fill.sql (memos in two of three rows, umlauts, binary
# documents, one user-defined vehicle type per hundred rows, a type relation per stock item).
#
# Runs, in turn and PAIRS times each: ovDataCopy from its start to its end; `gbak -b | gbak -c`
# of the old database; and the same pipe of the new database as the first run finished it
# (the floor: the engine writing exactly our result, keys, indexes and foreign keys
# included). Prints the median seconds (wall and CPU), the ratios to both pipes (also
# without the program's specified 500 ms start), the peak memory, and the medians of every
# phase of the program (wall and CPU of the whole process, from OV_PHASE_TIMES).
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

"$here/prepare.sh" "$bin" "$rows" "$dir"
cp "$bin/ovDataCopy" "$inst/"
load=$(cut -d" " -f1-3 /proc/loadavg)

measure() {  # prints "<wall> <cpu> <max-rss-kb>" of the command; its stderr goes to $err
    local tf; tf=$(mktemp)
    /usr/bin/time -o "$tf" -f '%e %U %S %M' "$@" >/dev/null 2>"${err:-/dev/null}" || true
    tail -n 1 "$tf" | awk '{ print $1, $2 + $3, $4 }'; rm -f "$tf"
}

run_program() {  # the launcher's part: fresh empty new databases, then the program alone
    cp "$inst/db/empty/ov.db" "$inst/db/empty/ov_sec.db" "$inst/db/"
    err=$1 OV_PHASE_TIMES=1 measure "$inst/ovDataCopy"
}

check_program() {  # a run that failed measures nothing
    iconv -f WINDOWS-1252 -t UTF-8 "$inst/ovData.log" | tail -n 1 | grep -q "erfolgreich durchgeführt" || {
        echo "ovDataCopy failed:" >&2; iconv -f WINDOWS-1252 -t UTF-8 "$inst/ovData.log" | tail >&2; exit 1; }
}

run_pipe() {  # gbak -b | gbak -c of the database $1
    rm -f "$dir/gbak.fdb"
    measure sh -c "FIREBIRD='$fbhome' gbak -b -user SYSDBA '$1' stdout | \
        FIREBIRD='$fbhome' gbak -c -user SYSDBA stdin '$dir/gbak.fdb'"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

phases=$dir/phases; rm -rf "$phases"; mkdir -p "$phases"
prog_t=(); prog_c=(); prog_m=(); old_t=(); old_c=(); new_t=(); new_c=()
for ((i = 0; i < pairs; i++)); do
    read -r t c m < <(run_program "$phases/$i"); check_program; prog_t+=("$t"); prog_c+=("$c"); prog_m+=("$m")
    # the floor's database: the result of the first run, kept while the later runs replace it
    ((i == 0)) && cp "$inst/db/ov.db" "$dir/new.fdb"
    read -r t c _ < <(run_pipe "$inst/db/ov.fdb"); old_t+=("$t"); old_c+=("$c")
    read -r t c _ < <(run_pipe "$dir/new.fdb"); new_t+=("$t"); new_c+=("$c")
done
copied=$(iconv -f WINDOWS-1252 -t UTF-8 "$inst/ovData.log" | tr -d '\r' | sed -n 's/.* \([0-9]\+\) Datensätze in Tabelle [A-Z_]* geschrieben$/\1/p' | awk '{ s += $1 } END { print s }')
tp=$(median "${prog_t[@]}"); to=$(median "${old_t[@]}"); tn=$(median "${new_t[@]}"); mp=$(median "${prog_m[@]}")
echo "old ov.fdb $(du -m "$inst/db/ov.fdb" | cut -f1) MB, new ov.db $(du -m "$dir/new.fdb" | cut -f1) MB, $copied rows written (count lines of the log), $pairs runs each, alternating; load average before: $load"
echo "ovDataCopy       runs: ${prog_t[*]}"
echo "pipe of the old  runs: ${old_t[*]}"
echo "pipe of the new  runs: ${new_t[*]}"
printf '%-34s %8s %8s\n' "median seconds" wall cpu
printf '%-34s %8.2f %8.2f\n' "ovDataCopy" "$tp" "$(median "${prog_c[@]}")"
printf '%-34s %8.2f %8.2f\n' "gbak pipe of the old database" "$to" "$(median "${old_c[@]}")"
printf '%-34s %8.2f %8.2f\n' "gbak pipe of the new one (floor)" "$tn" "$(median "${new_c[@]}")"
awk -v p="$tp" -v o="$to" -v n="$tn" -v m="$mp" 'BEGIN {
    printf "ratio to the old pipe %.2f (without the 500 ms start %.2f), to the floor %.2f (%.2f); peak %.0f MB\n",
           p / o, (p - 0.5) / o, p / n, (p - 0.5) / n, m / 1024 }'
# every phase: the median over the runs of its wall and CPU seconds, in the program's order
echo "phases of ovDataCopy (medians of seconds: wall; CPU of the whole process; of the thread that runs the phases; of the other threads):"
cat "$phases"/* | awk -F '\t' '
    $1 == "phase" { if (!($4 in n)) order[++k] = $4; n[$4]++; w[$4, n[$4]] = $2; c[$4, n[$4]] = $3 }
    $1 == "thread" { m[$4]++; own[$4, m[$4]] = $2; oth[$4, m[$4]] = $3 }
    function med(a, name, cnt,   i, j, t, v) {
        if (!cnt) return 0
        for (i = 1; i <= cnt; i++) v[i] = a[name, i]
        for (i = 2; i <= cnt; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        return (cnt % 2) ? v[(cnt + 1) / 2] : (v[cnt / 2] + v[cnt / 2 + 1]) / 2 }
    END { for (i = 1; i <= k; i++) { p = order[i]
        printf "  %8.3f %8.3f %8.3f %8.3f  %s\n", med(w, p, n[p]), med(c, p, n[p]), med(own, p, m[p]), med(oth, p, m[p]), p } }'
