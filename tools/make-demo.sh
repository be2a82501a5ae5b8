#!/usr/bin/env bash
# Builds the demo installation (tools/make-install.sh), shows what is in it and
# runs the whole migration on it: in the launcher's window when a display is
# available ($DISPLAY set), otherwise with `ovMigStart --unattended`. Ends by
# naming the new databases and the logs.
#
# Options after the two folders go to make-install.sh unchanged, except
#   --images all|3|6|12   image selection of the unattended run (default all)
#   --no-run              only build the installation
set -euo pipefail

usage() {
    echo "usage: $(basename "$0") <bin-dir> <target-dir> [--images all|3|6|12] [--no-run] [make-install options]" >&2
    exit 2
}

(($# >= 2)) || usage
bin_dir=$1
target_arg=$2
shift 2
images=all
run=1
install_options=()
while (($#)); do
    case $1 in
    --images)
        (($# >= 2)) || usage
        images=$2
        shift 2
        ;;
    --images=*)
        images=${1#--images=}
        shift
        ;;
    --no-run)
        run=0
        shift
        ;;
    *)
        install_options+=("$1")
        shift
        ;;
    esac
done
case $images in all | 3 | 6 | 12) ;; *) usage ;; esac

tools_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
target_dir=$(realpath -m -- "$target_arg")

"$tools_dir/make-install.sh" "$bin_dir" "$target_dir" ${install_options[@]+"${install_options[@]}"}

echo
echo "Demo installation in $target_dir:"
# One line per entry, indented by depth; sizes in bytes for files.
(cd "$target_dir" && find . -mindepth 1 ! -name .ov-install | LC_ALL=C sort) |
    while IFS= read -r path; do
        rel=${path#./}
        slashes=${rel//[^\/]/}
        indent=$(printf '%*s' $((2 * ${#slashes})) '')
        if [[ -d $target_dir/$rel ]]; then
            printf '  %s%s/\n' "$indent" "${rel##*/}"
        else
            printf '  %s%-*s %10s\n' "$indent" $((40 - 2 * ${#slashes})) "${rel##*/}" \
                "$(stat -c %s "$target_dir/$rel")"
        fi
    done
echo "  total: $(du -sh "$target_dir" | cut -f1)"

((run)) || exit 0

for program in ovMigStart ovDataCopy ovImgCopy; do
    if [[ ! -x $target_dir/$program ]]; then
        echo "make-demo: error: $program is missing in $target_dir: build it first" >&2
        exit 1
    fi
done

echo
status=0
if [[ -n ${DISPLAY:-} ]]; then
    echo "Migration in the launcher window (display $DISPLAY); close the window when done."
    "$target_dir/ovMigStart" || status=$?
else
    echo "No display: unattended migration (ovMigStart --unattended --images $images)."
    echo
    "$target_dir/ovMigStart" --unattended --images "$images" || status=$?
fi

# list_files <title> <file>...: each file that exists, with its size.
list_files() {
    local title=$1 file
    shift
    echo "$title"
    for file in "$@"; do
        [[ -e $file ]] || continue
        printf '  %-60s %12s\n' "$file" "$(stat -c %s "$file")"
    done
}

echo
list_files "New databases:" "$target_dir/db/ov.db" "$target_dir/db/ov_img.db" "$target_dir/db/ov_sec.db"
kept=$(find "$target_dir/db" -maxdepth 1 -name '*_20[0-9][0-9]-*.db' | LC_ALL=C sort)
if [[ -n $kept ]]; then
    # shellcheck disable=SC2086 # one path per line, none with blanks below our own folder
    mapfile -t kept_files <<<"$kept"
    list_files "Databases of earlier runs, kept by the launcher:" "${kept_files[@]}"
fi
list_files "Logs:" "$target_dir/ovData.log" "$target_dir/ovImage.log" "$target_dir/dbupd.log"
if ((status != 0)); then
    echo "make-demo: the migration did not succeed (exit code $status)" >&2
fi
exit "$status"
