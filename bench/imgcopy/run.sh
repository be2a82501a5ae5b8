#!/usr/bin/env bash
# Image copy benchmark: builds an installation whose old image database holds COUNT
# generated pictures of SIZE bytes, runs ovImgCopy on it and compares the time with
# `gbak -b | gbak -c` of the same database and with `cp` + `sync` of its file (the disk's
# limit). Prints MB/s of picture data (1 MB = 10^6 bytes), the ratios and ovImgCopy's peak
# memory (/usr/bin/time -v), and the median seconds of each of its steps (OV_PHASE_TIMES).
# Each figure is the median of REPEAT runs.
#
#   bench/imgcopy/run.sh <build-dir> [COUNT [SIZE]]     defaults: 10000 pictures of 102400 bytes
#
# Environment: REPEAT (default 3), WORK_DIR (default a new folder under /tmp, removed at the
# end unless KEEP=1), OV_FB_HOME (Debian's Firebird 3 folder).
# Needs: the targets ovImgCopy and ovImgBenchMakeDb built; isql-fb, gbak, gfix
# (firebird3.0-utils) and /usr/bin/time (time).
set -euo pipefail

readonly FB_HOME=${OV_FB_HOME:-/usr/lib/x86_64-linux-gnu/firebird/3.0}
readonly DB_AUTH=(-user SYSDBA -password masterkey)

die() {
    echo "imgcopy bench: $*" >&2
    exit 1
}

(($# >= 1)) || die "usage: $0 <build-dir> [COUNT [SIZE]]"
build_dir=$(realpath -- "$1")
count=${2:-10000}
size=${3:-102400}
repeat=${REPEAT:-3}
repo_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

for tool in isql-fb gbak gfix; do
    command -v "$tool" >/dev/null || die "$tool not found (Debian package firebird3.0-utils)"
done
[[ -x /usr/bin/time ]] || die "/usr/bin/time not found (Debian package time)"
for program in ovImgCopy ovImgBenchMakeDb; do
    [[ -x $build_dir/bin/$program ]] || die "$build_dir/bin/$program not built"
done

work=${WORK_DIR:-$(mktemp -d /tmp/ov-imgbench.XXXXXX)}
mkdir -p "$work"
work=$(realpath -- "$work")
cleanup() {
    [[ ${KEEP:-0} == 1 ]] || rm -rf -- "$work"
}
trap cleanup EXIT

# ---------------------------------------------------------------- installation
inst=$work/inst
mkdir -p "$inst/firebird3/intl" "$inst/db" "$inst/scripts"
cp -L "$FB_HOME/intl/libfbintl.so" "$FB_HOME/intl/fbintl.conf" "$inst/firebird3/intl/"
cp -L "$FB_HOME/firebird.msg" "$inst/firebird3/"
echo "ov_img = $inst/db/ov_img.db" >"$inst/firebird3/databases.conf"
cp "$repo_dir/demo/scripts/ov_img_keys.sql" "$inst/scripts/"
cp "$build_dir/bin/ovImgCopy" "$inst/"
export FIREBIRD=$inst/firebird3

# Page sizes as in an installation: 4096 for the old file, 8192 for the new one.
old_db=$work/ov_img.fdb
empty_db=$work/empty_ov_img.db
cat >"$work/create.sql" <<SQL
SET SQL DIALECT 1;
CREATE DATABASE '$old_db' PAGE_SIZE 4096 DEFAULT CHARACTER SET ISO8859_1;
SET SQL DIALECT 3;
CREATE DATABASE '$empty_db' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;
SET NAMES UTF8;
INPUT '$repo_dir/demo/sql/new_img.sql';
COMMIT;
SQL
isql-fb -q -b "${DB_AUTH[@]}" -i "$work/create.sql" >"$work/create.log" 2>&1 || {
    cat "$work/create.log" >&2
    die "isql failed"
}
echo "generating $count pictures of $size bytes ..."
gfix "${DB_AUTH[@]}" -write async "$old_db"
"$build_dir/bin/ovImgBenchMakeDb" "$old_db" "$count" "$size"
gfix "${DB_AUTH[@]}" -write sync "$old_db"
ln -sf "$old_db" "$inst/db/ov_img.fdb"
sync

# ------------------------------------------------------------------ measuring
now() { date +%s.%N; }
calc() { awk "BEGIN {print $1}"; }
seconds() { calc "$2 - $1"; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# The three take turns in every round, so a changing load on the machine hits them alike.
copy_times=()
synced_times=()
peaks=()
gbak_times=()
cp_times=()
for ((i = 1; i <= repeat; i++)); do
    cp "$empty_db" "$inst/db/ov_img.db"
    sync
    t0=$(now)
    OV_IMGCOPY_DELAY_MS=0 OV_PHASE_TIMES=1 /usr/bin/time -v -o "$work/time.txt" "$inst/ovImgCopy" \
        2>"$work/phases.$i"
    t1=$(now)
    sync
    t2=$(now)
    tail -n 1 "$inst/ovImage.log" | iconv -f WINDOWS-1252 -t UTF-8 | grep -q "erfolgreich" ||
        die "ovImgCopy failed, see $inst/ovImage.log (KEEP=1 keeps it)"
    copy_times+=("$(seconds "$t0" "$t1")")
    synced_times+=("$(seconds "$t0" "$t2")")
    peaks+=("$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")")

    rm -f "$work/gbak.fdb"
    sync
    t0=$(now)
    gbak -b "${DB_AUTH[@]}" "$old_db" stdout | gbak -c "${DB_AUTH[@]}" stdin "$work/gbak.fdb"
    t1=$(now)
    gbak_times+=("$(seconds "$t0" "$t1")")
    rm -f "$work/gbak.fdb"

    sync
    t0=$(now)
    cp "$old_db" "$work/copy.fdb"
    sync
    t1=$(now)
    cp_times+=("$(seconds "$t0" "$t1")")
    rm -f "$work/copy.fdb"
done

# -------------------------------------------------------------------- report
mb=$(calc "$count * $size / 1000000")
copy=$(median "${copy_times[@]}")
synced=$(median "${synced_times[@]}")
gbak_s=$(median "${gbak_times[@]}")
cp_s=$(median "${cp_times[@]}")
peak_kb=$(median "${peaks[@]}")
rate() { calc "$mb / $1"; }

printf '\n%d pictures of %d bytes: %.0f MB of picture data, old file %d MB, median of %d runs\n' \
    "$count" "$size" "$mb" "$(($(stat -c %s "$old_db") / 1000000))" "$repeat"
printf '  %-26s %7.2f s  %7.1f MB/s\n' "ovImgCopy" "$copy" "$(rate "$copy")"
printf '  %-26s %7.2f s  %7.1f MB/s\n' "ovImgCopy, then sync" "$synced" "$(rate "$synced")"
printf '  %-26s %7.2f s  %7.1f MB/s\n' "gbak -b | gbak -c" "$gbak_s" "$(rate "$gbak_s")"
printf '  %-26s %7.2f s  %7.1f MB/s\n' "cp + sync" "$cp_s" "$(rate "$cp_s")"
printf '  ovImgCopy / gbak pipe     %6.2f x\n' "$(calc "$gbak_s / $copy")"
printf '  ovImgCopy / cp + sync     %6.2f x\n' "$(calc "$cp_s / $copy")"
printf '  peak memory of ovImgCopy  %6.1f MB (max RSS)\n' "$(calc "$peak_kb / 1024")"
# the steps of the program: the median of each one's wall seconds, in their order
echo "  steps of ovImgCopy (median wall seconds, OV_PHASE_TIMES):"
for phase in $(awk -F '\t' '$1 == "phase" { print $4 }' "$work/phases.1"); do
    printf '    %8.3f  %s\n' "$(median $(awk -F '\t' -v p="$phase" '$1 == "phase" && $4 == p { print $2 }' "$work"/phases.*))" "$phase"
done
printf '  runs (s): ovImgCopy %s | gbak %s | cp+sync %s\n' "${copy_times[*]}" "${gbak_times[*]}" "${cp_times[*]}"
