#!/usr/bin/env bash
# The README's screenshots of the launcher window on a real X server: starts Xvfb, runs
# ovMigStart on the sample installation (its image database replaced by a larger generated
# one, so the copy lasts long enough to be seen), clicks Start with xdotool and captures the
# window with xwd: the start page, the running page with both progress bars once the
# remaining time shows, and the information page.
#
#   tools/readme-screenshots.sh <build-dir> <out-dir> [IMAGES [BYTES]]   defaults: 30000 100000
#
# Writes x11-start.png, x11-running.png and x11-info.png into out-dir.
# Needs: xvfb, xdotool, x11-apps (xwd), netpbm (xwdtopnm, pnmtopng), firebird3.0-utils
# (isql-fb, gfix) and the targets ovMigStart, ovDataCopy, ovImgCopy, ovmapc, ovImgBenchMakeDb.
set -euo pipefail

die() {
    echo "readme-screenshots: $*" >&2
    exit 1
}
(($# >= 2)) || die "usage: $0 <build-dir> <out-dir> [IMAGES [BYTES]]"
build=$(realpath -- "$1")
out=$(realpath -m -- "$2")
count=${3:-30000}
size=${4:-100000}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for tool in Xvfb xdotool xwd xwdtopnm pnmtopng isql-fb gfix; do
    command -v "$tool" >/dev/null || die "$tool not found"
done

work=$(mktemp -d /tmp/ov-screens.XXXXXX)
xvfb_pid=
launcher_pid=
cleanup() {
    [[ -n $launcher_pid ]] && kill "$launcher_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf -- "$work"
}
trap cleanup EXIT

inst=$work/inst
"$repo/tools/make-install.sh" "$build/bin" "$inst" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; die "make-install.sh failed"; }
img=$work/ov_img.fdb
cat >"$work/create.sql" <<SQL
SET SQL DIALECT 1;
CREATE DATABASE '$img' PAGE_SIZE 4096 DEFAULT CHARACTER SET ISO8859_1;
COMMIT;
SQL
isql-fb -q -b -user SYSDBA -password masterkey -i "$work/create.sql" >"$work/create.log" 2>&1 ||
    { cat "$work/create.log" >&2; die "isql-fb failed"; }
gfix -user SYSDBA -password masterkey -write async "$img"
"$build/bin/ovImgBenchMakeDb" "$img" "$count" "$size" >/dev/null
cp "$img" "$inst/db/ov_img.fdb"

# A display of our own: the first free number from 90 on.
display=90
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
# The socket appears before the server answers: a client started too early aborts.
for _ in $(seq 100); do DISPLAY=:$display xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY=:$display
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export OV_MIGMSG_SOCKET=$work/launcher.sock

"$inst/ovMigStart" >"$work/launcher.log" 2>&1 &
launcher_pid=$!
window=
for _ in $(seq 100); do
    window=$(xdotool search --name '^Orvanto Migration$' 2>/dev/null | head -n 1) && [[ -n $window ]] && break
    sleep 0.1
done
[[ -n $window ]] || die "the launcher window did not appear"

capture() {  # capture <file>: the window's contents as PNG
    xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$1"
}
log_line() { iconv -f WINDOWS-1252 -t UTF-8 "$inst/$1" 2>/dev/null | grep -c "$2" || true; }

mkdir -p "$out"
sleep 2  # the start-up check runs 500 ms after the window appears
capture "$out/x11-start.png"

# Start sits left of Abbrechen in the button bar at the window's bottom right.
read -r width height < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ { split($2, g, "x"); print g[1], g[2] }')
xdotool mousemove --window "$window" $((width - 5 - 75 - 5 - 37)) $((height - 18)) click 1

# Running: the last frame before the image copy has run 14 s (its remaining time shows after
# 10 s) or has ended.
copy_started=
for _ in $(seq 1200); do
    sleep 0.5
    [[ $(log_line ovImage.log "erfolgreich\|Fehler aufgetreten") -ge 1 ]] && break
    capture "$out/x11-running.png"
    if [[ -z $copy_started ]]; then
        [[ $(log_line ovImage.log "Kopieren der Bilder gestartet") -ge 1 ]] && copy_started=$(date +%s)
    elif (($(date +%s) - copy_started >= 14)); then
        break
    fi
done

# The information page once both programs have ended.
for _ in $(seq 1200); do
    sleep 0.5
    [[ $(log_line ovImage.log "erfolgreich\|Fehler aufgetreten") -ge 1 &&
        $(log_line ovData.log "erfolgreich\|Fehler aufgetreten") -ge 1 ]] && break
done
sleep 2
capture "$out/x11-info.png"
echo "screenshots in $out"
