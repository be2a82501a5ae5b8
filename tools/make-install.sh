#!/usr/bin/env bash
# Builds a complete installation folder of the migration suite from the demo
# data in demo/: the four programs, the old databases (db/ov.fdb,
# db/ov_img.fdb), the empty new ones (db/empty/), the Firebird root
# (firebird3/), the script folders and mapping.dat.
#
# Everything that ends up in the folder comes from demo/; adding a script or
# a settings file there is enough, this builder need not change:
#   demo/sql/old_ov.sql   -> db/ov.fdb            dialect 1, ISO8859_1
#   demo/sql/old_img.sql  -> db/ov_img.fdb        dialect 1, ISO8859_1
#   demo/sql/new_ov.sql   -> db/empty/ov.db       dialect 3, UTF8
#   demo/sql/new_img.sql  -> db/empty/ov_img.db   dialect 3, UTF8
#   demo/sql/new_sec.sql  -> db/empty/ov_sec.db   dialect 3, UTF8
#   demo/mapping.txt      -> mapping.dat (compiled with <bin-dir>/ovmapc)
#   demo/scripts/, demo/Scripts/ -> scripts/, Scripts/   (when present)
#   demo/root/*           -> copied as they are into the folder itself
#
# --package-files builds only what the Debian package delivers into every
# installation (the empty new databases, the script folders, the files of
# demo/root/, mapping.dat, firebird3/firebird.conf): no old databases, no
# programs, no copies of Debian's Firebird files, no marker.
set -euo pipefail

readonly PROGRAMS=(ovMigStart ovDataCopy ovImgCopy ovDBUpdate)
readonly MARKER=.ov-install
readonly DB_USER=SYSDBA
readonly DB_PASSWORD=masterkey
# Debian's Firebird 3 files that the installation's own Firebird root needs.
readonly FB_HOME=${OV_FB_HOME:-/usr/lib/x86_64-linux-gnu/firebird/3.0}
readonly ISQL=${OV_ISQL:-isql-fb}
readonly GFIX=${OV_GFIX:-gfix}

usage() {
    cat >&2 <<EOF
usage: $(basename "$0") <bin-dir> <target-dir> [--version N] [--old-config] [--package-files]

  <bin-dir>     folder with the built programs and ovmapc (e.g. build/bin)
  <target-dir>  installation folder to create; a folder made by an earlier
                run is emptied first, any other non-empty folder is refused
  --version N   structure version (configuration entry 10100) of db/ov.fdb
  --old-config  keep entry 10100 in the older configuration generation only:
                SYS_CONFIG and its procedures are dropped, SYS_CFG holds it
  --package-files  only the files the package delivers (no old databases,
                no programs, no Debian Firebird files)

Environment: OV_ISQL, OV_GFIX (default isql-fb, gfix), OV_FB_HOME (Debian's
Firebird 3 folder, default $FB_HOME).
EOF
    exit 2
}

die() {
    echo "make-install: error: $*" >&2
    exit 1
}

note() {
    echo "make-install: $*"
}

# ------------------------------------------------------------------ arguments

bin_dir=""
target_dir=""
version=""
old_config=0
package_files=0
while (($#)); do
    case $1 in
    --version)
        (($# >= 2)) || usage
        version=$2
        shift 2
        ;;
    --version=*)
        version=${1#--version=}
        shift
        ;;
    --old-config)
        old_config=1
        shift
        ;;
    --package-files)
        package_files=1
        shift
        ;;
    -h | --help) usage ;;
    -*) usage ;;
    *)
        if [[ -z $bin_dir ]]; then
            bin_dir=$1
        elif [[ -z $target_dir ]]; then
            target_dir=$1
        else
            usage
        fi
        shift
        ;;
    esac
done
[[ -n $bin_dir && -n $target_dir ]] || usage
if [[ -n $version ]]; then
    [[ $version =~ ^(-?)0*([0-9]+)$ ]] || die "--version needs a whole number, got '$version'"
    # Canonical form, so that it compares equal to what the database returns.
    version=${BASH_REMATCH[1]}${BASH_REMATCH[2]}
    [[ $version != -0 ]] || version=0
fi

if ((package_files)) && [[ -n $version || $old_config == 1 ]]; then
    die "--package-files builds no old database: --version and --old-config do not apply"
fi

repo_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
demo_dir=$repo_dir/demo
bin_dir=$(realpath -m -- "$bin_dir")
target_dir=$(realpath -m -- "$target_dir")

# Both paths go into SQL text between single quotes.
[[ $target_dir != *"'"* ]] || die "the target path must not contain a single quote"
[[ $demo_dir != *"'"* ]] || die "the source path must not contain a single quote"

# ------------------------------------------------------------- preconditions

# mapping.dat cannot be made without the compiler: check before touching anything.
[[ -x $bin_dir/ovmapc ]] || die "$bin_dir/ovmapc not found: build the target ovmapc first"
command -v "$ISQL" >/dev/null || die "$ISQL not found (Debian package firebird3.0-utils)"
command -v "$GFIX" >/dev/null || die "$GFIX not found (Debian package firebird3.0-utils)"
for f in intl/libfbintl.so intl/fbintl.conf firebird.msg; do
    [[ -e $FB_HOME/$f ]] || die "$FB_HOME/$f not found (Debian package firebird3.0-server-core)"
done
for f in sql/old_ov.sql sql/old_img.sql sql/new_ov.sql sql/new_img.sql sql/new_sec.sql mapping.txt; do
    [[ -f $demo_dir/$f ]] || die "$demo_dir/$f is missing"
done

if [[ -e $target_dir ]]; then
    [[ -d $target_dir ]] || die "$target_dir exists and is not a folder"
    if [[ -e $target_dir/$MARKER ]]; then
        # Ours from an earlier run: start from nothing so the result never
        # depends on what was there (databases, logs, store.dat).
        find "$target_dir" -mindepth 1 -delete
    elif [[ -n $(ls -A -- "$target_dir") ]]; then
        die "$target_dir is not empty and was not made by this builder; refusing to touch it"
    fi
fi

mkdir -p "$target_dir/db/empty" "$target_dir/firebird3"
((package_files)) ||
    printf 'Installation folder built by tools/make-install.sh; rebuilding empties it.\n' >"$target_dir/$MARKER"

work_dir=$(mktemp -d)
trap 'rm -rf "$work_dir"' EXIT

# ------------------------------------------------------------ Firebird root

# The package's setup command copies Debian's files into each installation
# itself; the databases made here are created under a Firebird root of the
# build's own.
fb_root=$target_dir/firebird3
((package_files)) && fb_root=$work_dir/firebird3
mkdir -p "$fb_root/intl"
# Real copies, not links: the engine looks for them below $FIREBIRD, and the
# folder has to stay usable when moved to another machine.
cp -L "$FB_HOME/intl/libfbintl.so" "$FB_HOME/intl/fbintl.conf" "$fb_root/intl/"
cp -L "$FB_HOME/firebird.msg" "$fb_root/"
# The engine's sort memory: the key and index builds after the table copy sort in it.
# With 16 MB they took 0.94 x the time of the embedded engine's default of 64 MB on the
# sample installation filled to 200,000 rows (bench/installation).
printf '# Firebird root of the migration suite (tools/make-install.sh)\nTempCacheLimit = 16M\n' \
    >"$target_dir/firebird3/firebird.conf"
export FIREBIRD=$fb_root

# ------------------------------------------------------------------- isql

# run_isql <log> <isql arguments...>: runs isql, stops the build on any error.
run_isql() {
    local log=$1
    shift
    if ! "$ISQL" -q -b -user "$DB_USER" -password "$DB_PASSWORD" "$@" >"$log" 2>&1 ||
        grep -q 'Statement failed' "$log"; then
        cat "$log" >&2
        die "isql failed: $ISQL $*"
    fi
}

# query_value <database> <dialect> <select>: the single value of a one-row select.
query_value() {
    local db=$1 dialect=$2 select=$3
    printf 'SET HEADING OFF;\n%s;\n' "$select" >"$work_dir/query.sql"
    run_isql "$work_dir/query.log" -sql_dialect "$dialect" -i "$work_dir/query.sql" "$db"
    tr -d ' \r\n' <"$work_dir/query.log"
}

# ---------------------------------------------------------------- databases

# database file (below the target) | SQL file (below demo/) | dialect | charset | page size
DATABASES=(
    "db/ov.fdb|sql/old_ov.sql|1|ISO8859_1|4096"
    "db/ov_img.fdb|sql/old_img.sql|1|ISO8859_1|4096"
    "db/empty/ov.db|sql/new_ov.sql|3|UTF8|8192"
    "db/empty/ov_img.db|sql/new_img.sql|3|UTF8|8192"
    "db/empty/ov_sec.db|sql/new_sec.sql|3|UTF8|8192"
)
((package_files)) && DATABASES=("${DATABASES[@]:2}")
readonly DATABASES

# One isql session creates all databases and one fills them: every engine
# start costs about half a second.
create_sql=$work_dir/create.sql
fill_sql=$work_dir/fill.sql
# The SQL files are UTF-8 text: a UTF8 connection lets the server
# transliterate into each database's own character set.
printf 'SET NAMES UTF8;\n' >"$fill_sql"
: >"$create_sql"
for entry in "${DATABASES[@]}"; do
    IFS='|' read -r db sql dialect charset page_size <<<"$entry"
    printf "SET SQL DIALECT %s;\nCREATE DATABASE '%s' PAGE_SIZE %s DEFAULT CHARACTER SET %s;\n" \
        "$dialect" "$target_dir/$db" "$page_size" "$charset" >>"$create_sql"
    printf "SET SQL DIALECT %s;\nCONNECT '%s';\nINPUT '%s';\nCOMMIT;\n" \
        "$dialect" "$target_dir/$db" "$demo_dir/$sql" >>"$fill_sql"
done

# set_forced_writes <sync|async>: for every database.
set_forced_writes() {
    local entry db
    for entry in "${DATABASES[@]}"; do
        db=${entry%%|*}
        "$GFIX" -user "$DB_USER" -password "$DB_PASSWORD" -write "$1" "$target_dir/$db"
    done
}

run_isql "$work_dir/create.log" -i "$create_sql"
# Every DDL statement commits; without forced writes the scripts run several
# times faster. Switched back on afterwards: that is what an installation has.
set_forced_writes async
run_isql "$work_dir/fill.log" -i "$fill_sql"
set_forced_writes sync
for entry in "${DATABASES[@]}"; do
    IFS='|' read -r db sql _ <<<"$entry"
    note "created $db from demo/$sql"
done

# ------------------------------------------------------ scripts, extra files

for folder in scripts Scripts; do
    if [[ -d $demo_dir/$folder ]]; then
        cp -R "$demo_dir/$folder" "$target_dir/$folder"
        note "copied $folder/ ($(find "$target_dir/$folder" -type f | wc -l) files)"
    fi
done
if [[ -d $demo_dir/root ]]; then
    cp -R "$demo_dir/root/." "$target_dir/"
    note "copied the files of demo/root/"
fi

# -------------------------------------------------------------- mapping.dat

if ! "$bin_dir/ovmapc" compile "$demo_dir/mapping.txt" "$target_dir/mapping.dat"; then
    die "ovmapc could not compile $demo_dir/mapping.txt"
fi
[[ -s $target_dir/mapping.dat ]] || die "ovmapc wrote no mapping.dat"
note "compiled mapping.dat"

if ((package_files)); then
    note "package files ready in $target_dir"
    exit 0
fi

# ------------------------------------------------------ structure version

ov_fdb=$target_dir/db/ov.fdb
config_sql=$work_dir/config.sql
: >"$config_sql"
if ((old_config)); then
    if [[ -z $version ]]; then
        version=$(query_value "$ov_fdb" 1 \
            "SELECT CAST(CFG_VALUE AS INTEGER) FROM SYS_CONFIG WHERE CFG_ID = 10100")
    fi
    # Procedures first: they depend on the tables.
    cat >>"$config_sql" <<EOF
DROP PROCEDURE WRITE_USER_CONFIG;
DROP PROCEDURE WRITE_CONFIG;
DROP PROCEDURE READ_USER_CONFIG;
DROP PROCEDURE READ_CONFIG;
DROP TABLE SYS_USER_CONFIG;
DROP TABLE SYS_CONFIG;
UPDATE OR INSERT INTO SYS_CFG (CFG_ID, INT_VALUE) VALUES (10100, $version) MATCHING (CFG_ID);
COMMIT;
EOF
elif [[ -n $version ]]; then
    # Through the application's own procedure, as its update scripts would.
    cat >>"$config_sql" <<EOF
EXECUTE PROCEDURE WRITE_CONFIG(10100, '$version');
COMMIT;
EOF
fi
if [[ -s $config_sql ]]; then
    run_isql "$work_dir/config.log" -sql_dialect 1 -ch UTF8 -i "$config_sql" "$ov_fdb"
fi

# Read it back the way the launcher does.
has_sys_config=$(query_value "$ov_fdb" 1 \
    "SELECT COUNT(*) FROM RDB\$RELATIONS WHERE RDB\$RELATION_NAME = 'SYS_CONFIG'")
if ((has_sys_config > 0)); then
    read_back=$(query_value "$ov_fdb" 1 "SELECT CAST(CFG_VALUE AS INTEGER) FROM SYS_CONFIG WHERE CFG_ID = 10100")
    note "structure version of db/ov.fdb: ${read_back:-<none>} (SYS_CONFIG, newer generation)"
else
    read_back=$(query_value "$ov_fdb" 1 "SELECT INT_VALUE FROM SYS_CFG WHERE CFG_ID = 10100")
    note "structure version of db/ov.fdb: ${read_back:-<none>} (SYS_CFG, older generation only)"
fi
if [[ -n $version && $read_back != "$version" ]]; then
    die "entry 10100 reads back as '$read_back', expected '$version'"
fi

# ----------------------------------------------------------------- programs

for program in "${PROGRAMS[@]}"; do
    if [[ -f $bin_dir/$program ]]; then
        cp "$bin_dir/$program" "$target_dir/"
        note "copied $program"
    else
        note "note: $bin_dir/$program not built yet, skipped"
    fi
done

note "installation ready in $target_dir"
