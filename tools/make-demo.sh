#!/usr/bin/env bash
# Builds the demo installation (tools/make-install.sh) and shows what is in
# it. Options after the two folders go to make-install.sh unchanged.
set -euo pipefail

if (($# < 2)); then
    echo "usage: $(basename "$0") <bin-dir> <target-dir> [make-install options]" >&2
    exit 2
fi

tools_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
target_dir=$(realpath -m -- "$2")

"$tools_dir/make-install.sh" "$@"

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
