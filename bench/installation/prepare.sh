#!/usr/bin/env bash
# The filled installation the benchmarks share: the sample installation filled up to about
# ROWS rows by fill.sql, in DIR/inst, made once (DIR/ready) and reused by later calls.
#   bench/installation/prepare.sh <build-bin-dir> <ROWS> <DIR>
set -euo pipefail
bin=${1:?build bin dir}; rows=${2:?rows}; dir=${3:?dir}
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
inst=$dir/inst
[ -f "$dir/ready" ] && exit 0
rm -rf "$dir"; mkdir -p "$dir"
"$src/tools/make-install.sh" "$bin" "$inst" >/dev/null
sed "s/@ROWS@/$rows/" "$here/fill.sql" >"$dir/fill.sql"
FIREBIRD=$inst/firebird3 isql-fb -q -user SYSDBA -ch UTF8 "$inst/db/ov.fdb" -i "$dir/fill.sql"
# what the launcher writes there at its start
printf 'ov_sec=%s\nov=%s\n{\n  SecurityDatabase=ov_sec\n}\n' "$inst/db/ov_sec.db" "$inst/db/ov.db" \
    >"$inst/firebird3/databases.conf"
touch "$dir/ready"
