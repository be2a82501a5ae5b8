#!/usr/bin/env bash
# Fault injection on the sample installation: builds it with tools/make-install.sh, then
# kills ovDataCopy and ovImgCopy at many points of a run (killrun) and checks each time
# that the log lines are whole, that the next launcher start completes the migration with
# the content of an uninterrupted one, and that the old databases never change.
#
#   tests/faults/run.sh <build-dir> [POINTS]     POINTS per kind and program, default 8
#
# Environment: SEED (random delays, default 1), WORK_DIR (default a new folder under /tmp,
# removed at the end unless KEEP=1), EMULATE=1 (prepare and run both programs instead of
# starting ovMigStart --unattended).
# Needs the targets ovDataCopy, ovImgCopy, ovmapc, dbchecksum and killrun (and ovMigStart
# for the real launcher) built in <build-dir>.
set -euo pipefail

die() {
    echo "faults: $*" >&2
    exit 1
}

(($# >= 1)) || die "usage: $0 <build-dir> [POINTS]"
build_dir=$(realpath -- "$1")
points=${2:-8}
repo_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
for program in ovDataCopy ovImgCopy ovmapc dbchecksum killrun; do
    [[ -x $build_dir/bin/$program ]] || die "$build_dir/bin/$program not built"
done

# A sanitizer build (make test SANITIZE=1) works here too: its programs get the test suite's
# leak suppressions (ignored by any other build).
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$repo_dir/.ci/lsan.supp:print_suppressions=0}
export ASAN_OPTIONS=${ASAN_OPTIONS:-intercept_tls_get_addr=0}

work=${WORK_DIR:-$(mktemp -d /tmp/ov-faults.XXXXXX)}
mkdir -p "$work"
if [[ ${KEEP:-0} != 1 ]]; then
    trap 'rm -rf "$work"' EXIT
fi

"$repo_dir/tools/make-install.sh" "$build_dir/bin" "$work/inst" >"$work/make-install.log" 2>&1 ||
    die "make-install.sh failed, see $work/make-install.log"
args=(--inst "$work/inst" --checksum "$build_dir/bin/dbchecksum" --points "$points" --seed "${SEED:-1}")
[[ ${EMULATE:-0} != 1 ]] || args+=(--emulate-launcher)
"$build_dir/bin/killrun" "${args[@]}"
