#!/usr/bin/env bash
# Trial of the Debian package on a Debian 12 system, as root: installs it with
# apt-get (and the packages it depends on), sets up a copy of the customer's
# part of a demo installation (db/ov.fdb, db/ov_img.fdb, a file of the
# customer's) with the installed ovmig-setup, migrates it with
# `ovMigStart --unattended`, sets it up once more (nothing may change), removes
# the package again with apt-get remove and checks that the installation folder
# is exactly as the migration left it.
#
# The demo installation comes from `make demo` or tools/make-install.sh (copy
# it over together with the package). The packages installed as dependencies
# stay; the package itself must not be installed before.
set -euo pipefail

readonly PACKAGE=orvanto-migration
readonly SUCCESS_LINE="Alle Daten wurden vollständig übernommen"

usage() {
    echo "usage: $(basename "$0") <package.deb> <demo-installation> [--keep]" >&2
    exit 2
}

die() {
    echo "package-trial: error: $*" >&2
    exit 1
}

note() {
    echo "package-trial: $*"
}

(($# >= 2 && $# <= 3)) || usage
deb=$(realpath -- "$1")
demo=$(realpath -- "$2")
keep=0
if (($# == 3)); then
    [[ $3 == --keep ]] || usage
    keep=1
fi

((EUID == 0)) || die "apt-get needs root: run it as root"
# shellcheck disable=SC1091 # the system's own file
. /etc/os-release
[[ ${ID:-} == debian && ${VERSION_ID:-} == 12 ]] || die "this is no Debian 12 system ($PRETTY_NAME)"
[[ -f $deb ]] || die "$deb not found"
for db in db/ov.fdb db/ov_img.fdb; do
    [[ -f $demo/$db ]] || die "$demo/$db not found: build the demo installation first (make demo)"
done
if dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null | grep -q 'install ok installed'; then
    die "$PACKAGE is installed already; remove it first, the trial removes it at its end"
fi

# state <folder>: every entry below it with its type, mode, owner and content checksum.
state() {
    (cd "$1" && find . -mindepth 1 -printf '%y %m %u:%g %p -> %l\n' | LC_ALL=C sort) |
        while IFS= read -r line; do
            path=${line#* * * }
            path=${path%% -> *}
            if [[ $line == f* ]]; then
                echo "$line $(sha256sum <"$1/$path" | cut -d' ' -f1)"
            else
                echo "$line"
            fi
        done
}

work=$(mktemp -d /tmp/package-trial.XXXXXX)
installed=0
cleanup() {
    if ((installed)); then
        note "removing $PACKAGE after a failure"
        apt-get remove -y "$PACKAGE" >/dev/null 2>&1 || true
    fi
    if ((keep)); then
        note "kept $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

# ------------------------------------------------------------------- install

note "apt-get install $deb"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; die "apt-get install failed"; }
installed=1
command -v ovmig-setup >/dev/null || die "ovmig-setup is not on the PATH after the installation"

# --------------------------------------------------------------------- setup

inst=$work/Orvanto
mkdir -p "$inst/db"
cp "$demo/db/ov.fdb" "$demo/db/ov_img.fdb" "$inst/db/"
echo "Notiz des Kunden" >"$inst/Kundennotiz.txt"
chmod 0700 "$inst"
customer=$(state "$inst")

note "ovmig-setup $inst"
ovmig-setup "$inst"
while IFS= read -r line; do
    grep -qxF -- "$line" <(state "$inst") || die "the setup changed the customer's entry: $line"
done <<<"$customer"

# ------------------------------------------------------------------- migrate

note "ovMigStart --unattended in $inst"
status=0
env -u DISPLAY "$inst/ovMigStart" --unattended || status=$?
((status == 0)) || die "ovMigStart --unattended ended with exit code $status"
last_line=$(iconv -f WINDOWS-1252 -t UTF-8 "$inst/Pruefbericht.txt" | tr -d '\r' | sed '/^$/d' | tail -n 1)
[[ $last_line == "$SUCCESS_LINE" ]] || die "the report ends with '$last_line'"
for db in ov.db ov_img.db ov_sec.db; do
    [[ -s $inst/db/$db ]] || die "db/$db is missing after the migration"
done

# A second setup after the migration finds everything as it left it.
migrated=$(state "$inst")
note "ovmig-setup $inst, once more"
ovmig-setup "$inst" | tee "$work/setup.log"
grep -q "(0 Dateien neu, 0 ersetzt, " "$work/setup.log" || die "the second setup found changes"
[[ $(state "$inst") == "$migrated" ]] || die "the second setup changed the folder"

# -------------------------------------------------------------------- remove

note "apt-get remove $PACKAGE"
DEBIAN_FRONTEND=noninteractive apt-get remove -y "$PACKAGE" >"$work/remove.log" 2>&1 ||
    { cat "$work/remove.log" >&2; die "apt-get remove failed"; }
installed=0
! dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null | grep -q 'install ok installed' ||
    die "$PACKAGE is still installed"
[[ ! -e /usr/lib/$PACKAGE && ! -e /usr/bin/ovmig-setup ]] || die "files of $PACKAGE are left on the system"
if [[ $(state "$inst") != "$migrated" ]]; then
    diff <(echo "$migrated") <(state "$inst") >&2 || true
    die "removing the package changed the installation folder"
fi

note "passed: installed, set up, migrated ($last_line), removed; the folder is as the migration left it"
