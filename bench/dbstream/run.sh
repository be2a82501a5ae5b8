#!/usr/bin/env bash
# Table copy benchmark: the same generated old database (15 columns: integers, texts with
# umlauts, dates, numerics, NULLs, a short text blob) copied four ways:
#   1. ovDataCopy itself (whole process; the table copy is nearly all of it)
#   2. gbak -b | gbak -c, the standard Firebird upgrade path
#   3. a minimal copy loop on the Firebird API (one prepared INSERT, commit-retaining every 5000)
#   4. our data-access layer alone (query -> CopyRecord -> table)
# Prints seconds, rows per second, ratios to the gbak pipe and peak memory (max RSS).
#
#   bench/dbstream/run.sh <build-bin-dir> [rows...]      default rows: 100000 1000000
set -euo pipefail
bin=$(cd "${1:?build bin dir}" && pwd); shift
rows_list=("${@:-100000 1000000}")
[ $# -eq 0 ] && rows_list=(100000 1000000)
here=$(cd "$(dirname "$0")" && pwd)
work=${OV_BENCH_DIR:-/tmp/ov-bench-dbstream}
fbhome=/usr/lib/x86_64-linux-gnu/firebird/3.0

measure() {  # prints "<seconds> <max-rss-kb>" of the command
    local tf; tf=$(mktemp)
    /usr/bin/time -o "$tf" -f '%e %M' "$@" >/dev/null 2>&1 || true
    tail -n 1 "$tf"; rm -f "$tf"
}

for rows in "${rows_list[@]}"; do
    dir="$work/$rows"
    rm -rf "$dir"; mkdir -p "$dir"
    "$bin/bench_dbstream" generate "$dir/gen" "$rows" >/dev/null
    cp "$dir/gen/new.fdb" "$dir/new-empty.fdb"

    # 1. the program on an installation folder around the generated databases
    inst="$dir/inst"; mkdir -p "$inst/db" "$inst/firebird3/intl" "$inst/scripts"
    cp -L "$fbhome/intl/libfbintl.so" "$fbhome/intl/fbintl.conf" "$inst/firebird3/intl/"
    cp -L "$fbhome/firebird.msg" "$inst/firebird3/"
    cp "$dir/gen/old.fdb" "$inst/db/ov.fdb"; cp "$dir/new-empty.fdb" "$inst/db/ov.db"
    printf 'ov=%s/db/ov.db\n' "$inst" > "$inst/firebird3/databases.conf"
    for f in ov_primary_keys.sql ov_index.sql ov_create_obj.sql ov_update.sql ov_drop_obj.sql \
             ov_foreign_keys.sql ov_trigger.sql ov_generators.txt ov_exceptions.txt ov_fieldnames.txt; do
        : > "$inst/scripts/$f"
    done
    "$bin/ovmapc" compile "$here/teile-mapping.txt" "$inst/mapping.dat"
    cp "$bin/ovDataCopy" "$inst/"
    read -r t_prog m_prog < <(measure "$inst/ovDataCopy")
    copied=$(grep -a -c "Datensätze in Tabelle TEILE geschrieben" <(iconv -f WINDOWS-1252 -t UTF-8 "$inst/ovData.log") || true)
    [ "$copied" = 1 ] || { echo "ovDataCopy did not copy the table:"; iconv -f WINDOWS-1252 -t UTF-8 "$inst/ovData.log" | tail; exit 1; }

    # 2. the gbak pipe
    rm -f "$dir/gbak.fdb"
    read -r t_gbak m_gbak < <(measure bash -c "FIREBIRD=$fbhome gbak -b -user SYSDBA '$dir/gen/old.fdb' stdout | FIREBIRD=$fbhome gbak -c -user SYSDBA stdin '$dir/gbak.fdb'")

    # 3. and 4. minimal API loop and our layer, each on a fresh empty copy
    cp "$dir/new-empty.fdb" "$dir/gen/new.fdb"
    read -r t_api m_api < <(measure "$bin/bench_dbstream" api "$dir/gen")
    cp "$dir/new-empty.fdb" "$dir/gen/new.fdb"
    read -r t_layer m_layer < <(measure "$bin/bench_dbstream" layer "$dir/gen")

    printf '\n%d rows\n' "$rows"
    printf '%-22s %8s %12s %10s %10s\n' what seconds rows/s vs-gbak peak-MB
    for row in "ovDataCopy:$t_prog:$m_prog" "gbak -b | gbak -c:$t_gbak:$m_gbak" \
               "minimal API loop:$t_api:$m_api" "data-access layer:$t_layer:$m_layer"; do
        IFS=: read -r name t m <<<"$row"
        awk -v n="$name" -v t="$t" -v m="$m" -v r="$rows" -v g="$t_gbak" \
            'BEGIN { printf "%-22s %8.2f %12.0f %10.2f %10.1f\n", n, t, r / t, t / g, m / 1024 }'
    done
done
