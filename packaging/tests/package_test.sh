#!/usr/bin/env bash
# Builds the Debian package from an existing build (cpack; nothing is compiled) and checks
# its declared dependencies, its exact file list with owners and modes, its manual pages,
# and what its setup command does to an installation folder, run from the unpacked
# package.
#
# usage: package_test.sh <build-dir> <source-dir> "<packaged programs>"
set -euo pipefail

build_dir=$1
source_dir=$2
read -r -a programs <<<"$3"
readonly PACKAGE=orvanto-migration
readonly LIB=usr/lib/$PACKAGE

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# ------------------------------------------------------------------ the build

if ! (cd "$work" && cpack --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1); then
    cat "$work/cpack.log" >&2
    echo "FAILED: cpack" >&2
    exit 1
fi
mapfile -t debs < <(find "$work/out" -maxdepth 1 -name '*.deb')
if ((${#debs[@]} != 1)); then
    echo "FAILED: expected one package, found: ${debs[*]:-none}" >&2
    exit 1
fi
deb=${debs[0]}
[[ $(basename "$deb") == ${PACKAGE}_*-1_amd64.deb ]] || fail "package file name $(basename "$deb")"

# -------------------------------------------------------------- dependencies

field() {
    dpkg-deb -f "$deb" "$1"
}
[[ $(field Package) == "$PACKAGE" ]] || fail "Package: $(field Package)"
[[ $(field Architecture) == amd64 ]] || fail "Architecture: $(field Architecture)"
[[ $(field Version) == "$(sed -n '1s/.*(\(.*\)).*/\1/p' "$source_dir/packaging/changelog")" ]] ||
    fail "Version $(field Version) is not the changelog's latest entry"
# Each dependency by its package name, alternatives and version constraints aside.
depends=$(field Depends | tr ',|' '\n' | sed 's/^ *//; s/[ (].*//' | sort -u)
for wanted in libfbclient2 firebird3.0-server-core xdg-utils fonts-dejavu-core \
    libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libc6 libstdc++6; do
    grep -qx -- "$wanted" <<<"$depends" || fail "Depends lacks $wanted: $(field Depends)"
done

# ----------------------------------------------------------------- the files

# <mode> <path> for every file and link, in the package and as expected.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort -k3 >"$work/actual"
awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root") { print "directory:", $0 }' \
    <(dpkg-deb -c "$deb") >"$work/bad-dirs"
[[ ! -s $work/bad-dirs ]] || fail "directories not root/root 0755: $(cat "$work/bad-dirs")"
{
    echo "-rwxr-xr-x root/root ./usr/bin/ovmig-setup"
    for program in "${programs[@]}"; do
        echo "-rwxr-xr-x root/root ./$LIB/$program"
        echo "-rw-r--r-- root/root ./usr/share/man/man1/$program.1.gz"
    done
    echo "-rw-r--r-- root/root ./usr/share/man/man1/ovmig-setup.1.gz"
    echo "-rw-r--r-- root/root ./usr/share/doc/$PACKAGE/copyright"
    echo "-rw-r--r-- root/root ./usr/share/doc/$PACKAGE/changelog.Debian.gz"
    for file in mapping.dat db/empty/ov.db db/empty/ov_img.db db/empty/ov_sec.db firebird3/firebird.conf; do
        echo "-rw-r--r-- root/root ./$LIB/installation/$file"
    done
    (cd "$source_dir/demo" && find scripts Scripts -type f) | sed "s|^|-rw-r--r-- root/root ./$LIB/installation/|"
    (cd "$source_dir/demo/root" && find . -type f) | sed "s|^\./|-rw-r--r-- root/root ./$LIB/installation/|"
} | LC_ALL=C sort -k3 >"$work/expected"
diff -u "$work/expected" "$work/actual" >"$work/files.diff" || fail "file list (- expected, + in the package):
$(cat "$work/files.diff")"

root=$work/root
dpkg-deb -x "$deb" "$root"
for file in "$root/$LIB"/installation/{scripts,Scripts}/*; do
    cmp -s "$file" "$source_dir/demo/${file#"$root/$LIB/installation/"}" || fail "$file differs from demo/"
done
for page in "${programs[@]}" ovmig-setup; do
    text=$(gzip -dc "$root/usr/share/man/man1/$page.1.gz")
    grep -q '^\.TH ' <<<"$text" || fail "$page.1 is no manual page"
    # The program's --help with its umlauts, in UTF-8, and a German summary under NAME.
    grep -q 'Rückgabewerte' <<<"$text" || fail "$page.1 does not hold the program's --help"
    grep -A1 '^\.SH NAME' <<<"$text" | grep -q "^$page \\\\- [a-zäöü]" || fail "$page.1 has no summary"
    ! grep -q 'Ã' <<<"$text" || fail "$page.1 has its umlauts encoded twice"
done

# ---------------------------------------------------------- the setup command

setup=$root/usr/bin/ovmig-setup
readonly FB_HOME=/usr/lib/x86_64-linux-gnu/firebird/3.0

# state <folder>: every entry below it with its type, mode and content checksum.
state() {
    (cd "$1" && find . -mindepth 1 -printf '%y %m %p %l\n' | LC_ALL=C sort) |
        while read -r type mode path link; do
            sum=-
            [[ $type == f ]] && sum=$(sha256sum <"$1/$path" | cut -d' ' -f1)
            echo "$type $mode $path $link $sum"
        done
}

# expect_refusal <name> <folder> <text>: exit 1, the text on stderr, nothing changed.
expect_refusal() {
    local name=$1 folder=$2 text=$3 before status=0
    before=$(state "$folder")
    "$setup" "$folder" >"$work/out.txt" 2>"$work/err.txt" || status=$?
    ((status == 1)) || fail "$name: exit code $status, expected 1"
    grep -qF -- "$text" "$work/err.txt" || fail "$name: stderr lacks '$text': $(cat "$work/err.txt")"
    [[ $(state "$folder") == "$before" ]] || fail "$name: the folder changed"
}

mkdir -p "$work/no-install/db"
echo data >"$work/no-install/db/ov.fdb"
expect_refusal "without db/ov_img.fdb" "$work/no-install" \
    "fehlt db/ov_img.fdb: der Ordner sieht nicht wie eine Orvanto-Installation aus"

# A customer's folder: the old databases, settings and a file of the customer's own.
inst=$work/Orvanto
mkdir -p "$inst/db" "$inst/Kunde"
head -c 100000 /dev/urandom >"$inst/db/ov.fdb"
head -c 50000 /dev/urandom >"$inst/db/ov_img.fdb"
printf 'SupportAddress=technik@example.de\n' >"$inst/ovmig.ini"
echo "Notiz des Kunden" >"$inst/Kunde/notiz.txt"
chmod 0700 "$inst"
customer_before=$(state "$inst")

"$setup" "$inst" >"$work/out.txt" 2>&1 || fail "setup of a customer's folder: $(cat "$work/out.txt")"
grep -q "Dateien neu, 0 ersetzt, 0 unverändert" "$work/out.txt" || fail "first setup said: $(cat "$work/out.txt")"
for program in ovMigStart ovDataCopy ovImgCopy ovDBUpdate; do
    [[ -f $inst/$program && ! -L $inst/$program && -x $inst/$program ]] || fail "$program is no executable copy"
    cmp -s "$inst/$program" "$root/$LIB/$program" || fail "$program differs from the package's"
done
while read -r file; do
    cmp -s "$root/$LIB/installation/$file" "$inst/$file" || fail "$file not set up"
done < <(cd "$root/$LIB/installation" && find . -type f)
for file in intl/libfbintl.so intl/fbintl.conf firebird.msg; do
    if [[ -L $inst/firebird3/$file ]] || ! cmp -s "$FB_HOME/$file" "$inst/firebird3/$file"; then
        fail "firebird3/$file is no copy of Debian's"
    fi
done
# The customer's entries are as they were.
while read -r line; do
    grep -qxF -- "$line" <(state "$inst") || fail "customer's entry changed: $line"
done <<<"$customer_before"

set_up=$(state "$inst")
"$setup" "$inst" >"$work/out.txt" 2>&1 || fail "second setup: $(cat "$work/out.txt")"
grep -q "(0 Dateien neu, 0 ersetzt, " "$work/out.txt" || fail "second setup said: $(cat "$work/out.txt")"
[[ $(state "$inst") == "$set_up" ]] || fail "a second setup changed the folder"

# A newer package replaces what the last setup left as it was ...
echo "-- newer" >>"$root/$LIB/installation/scripts/ov_trigger.sql"
"$setup" "$inst" >"$work/out.txt" 2>&1 || fail "setup of a newer package: $(cat "$work/out.txt")"
grep -q "(0 Dateien neu, 1 ersetzt, " "$work/out.txt" || fail "newer package: $(cat "$work/out.txt")"
cmp -s "$root/$LIB/installation/scripts/ov_trigger.sql" "$inst/scripts/ov_trigger.sql" ||
    fail "the newer script was not set up"

# ... but never a file someone changed since, and then nothing at all.
echo "-- newer" >>"$root/$LIB/installation/scripts/ov_index.sql"
echo "-- newer" >>"$root/$LIB/installation/scripts/ov_update.sql"
echo "-- changed on site" >>"$inst/scripts/ov_index.sql"
expect_refusal "changed on site" "$inst" "$inst/scripts/ov_index.sql stammt nicht von der letzten Einrichtung"

# A link planted in place of a file of ours is refused, its target untouched.
cp "$inst/scripts/ov_index.sql" "$root/$LIB/installation/scripts/ov_index.sql"
echo outside >"$work/outside.txt"
rm "$inst/firebird3/firebird.msg"
ln -s "$work/outside.txt" "$inst/firebird3/firebird.msg"
expect_refusal "planted link" "$inst" "$inst/firebird3/firebird.msg ist ein symbolischer Verweis"
[[ $(cat "$work/outside.txt") == outside ]] || fail "the link's target was written"
rm "$inst/firebird3/firebird.msg"

chmod o+w "$inst"
expect_refusal "writable by all" "$inst" "$inst ist für alle Benutzer beschreibbar"
chmod o-w "$inst"

# Run by root on a folder of another user, what it creates belongs to that user.
if ((EUID == 0)); then
    other=$work/Andere
    mkdir -p "$other/db"
    touch "$other/db/ov.fdb" "$other/db/ov_img.fdb"
    chown -R 65534:65534 "$other"
    "$setup" "$other" >"$work/out.txt" 2>&1 || fail "setup as root: $(cat "$work/out.txt")"
    not_theirs=$(find "$other" ! -uid 65534 -o ! -gid 65534)
    [[ -z $not_theirs ]] || fail "created as root, not the folder owner's: $not_theirs"
fi

status=0
"$setup" >/dev/null 2>&1 || status=$?
((status == 2)) || fail "setup without a folder: exit code $status, expected 2"

((failures == 0)) || exit 1
echo "package $(basename "$deb"): dependencies, ${#programs[@]} programs, files and setup as expected"
