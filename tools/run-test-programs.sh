#!/usr/bin/env bash
# Runs every test program of a build whole (all its tests in one process, as a developer runs
# it), all side by side, each in its own HOME and TMPDIR, and reports how many passed and failed.
# CTest runs one test per process, so a test that leaves something behind for the next one
# (a log sink, queued work, a setting) shows up here and not there.
#
#   tools/run-test-programs.sh [build folder] [program name pattern]
#
# The build folder defaults to ./build; the pattern (a grep -E expression on the program's name)
# to every program. Each program's output goes to <build>/test-programs/<program>.log. The
# fixtures are generated first through their CTest entry. Environment: VELMORA_PROGRAM_TIMEOUT
# (seconds one program may run, 7200 by default: a hang guard, not a speed limit);
# VELMORA_PROGRAM_JOBS (how many programs run at once, all by default; 1 runs each alone).
set -u

build=${1:-build}
pattern=${2:-.}
timeout_s=${VELMORA_PROGRAM_TIMEOUT:-7200}
at_once=${VELMORA_PROGRAM_JOBS:-0}

if [[ ! -d $build/tests ]]; then
    echo "no test programs under $build/tests: build first" >&2
    exit 2
fi
build=$(cd "$build" && pwd)

mapfile -t programs < <(find "$build/tests" -maxdepth 1 -type f -name 'tests_*' -perm -u+x -printf '%f\n' \
    | grep -E -- "$pattern" | sort)
if ((${#programs[@]} == 0)); then
    echo "no test program matches '$pattern'" >&2
    exit 2
fi

(cd "$build" && ctest -R '^fixtures\.generate$' --output-on-failure >/dev/null) || {
    echo "the fixtures could not be generated (ctest -R fixtures.generate in $build)" >&2
    exit 2
}

logs=$build/test-programs
rm -rf "$logs"
mkdir -p "$logs"
# Short paths: the program's socket lives under TMPDIR, and a socket's path holds 107 bytes.
homes=$(mktemp -d /tmp/vtp.XXXXXX)
trap 'rm -rf "$homes"' EXIT

if ((at_once > 0)); then
    echo "running ${#programs[@]} test programs, $at_once at a time; logs in $logs"
else
    echo "running ${#programs[@]} test programs side by side; logs in $logs"
fi
start=$SECONDS
declare -A pids
index=0
for program in "${programs[@]}"; do
    index=$((index + 1))
    while ((at_once > 0)) && (($(jobs -rp | wc -l) >= at_once)); do
        wait -n
    done
    home=$homes/$index
    mkdir -p "$home/h" "$home/t"
    (
        cd "$home" || exit 2
        HOME=$home/h TMPDIR=$home/t timeout --kill-after=30 "$timeout_s" "$build/tests/$program" \
            >"$logs/$program.log" 2>&1
        echo $? >"$logs/$program.rc"
    ) &
    pids[$program]=$!
done

passed=0
failed=0
failures=()
for program in "${programs[@]}"; do
    wait "${pids[$program]}"
    rc=$(cat "$logs/$program.rc" 2>/dev/null || echo "?")
    summary=$(grep -E '^\[  (PASSED|FAILED|SKIPPED) *\] [0-9]+ test' "$logs/$program.log" | tr '\n' ' ')
    if [[ $rc == 0 ]] && grep -q '^\[  PASSED  \]' "$logs/$program.log"; then
        passed=$((passed + 1))
        echo "passed  $program: $summary"
    else
        failed=$((failed + 1))
        failures+=("$program")
        case $rc in
            124 | 137) why="hung: stopped after $timeout_s s" ;;
            *) why="exit status $rc" ;;
        esac
        echo "FAILED  $program ($why): $summary"
        grep -E '^\[  FAILED  \] [A-Za-z_]' "$logs/$program.log" | sed -E 's/ \([0-9]+ ms\)$//' | sort -u | sed 's/^/          /'
    fi
done

echo "$passed passed, $failed failed (${#programs[@]} test programs, $((SECONDS - start)) s)"
((failed == 0))
