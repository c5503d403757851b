#!/usr/bin/env bash
# Runs every example and benchmark case with two builds of the program and
# compares what they write: standard output with the timing figures masked,
# and the results file. Standard error (warnings) is not compared; where it
# differs, the new build's lines are shown. Usage: bench/compare.sh REFERENCE_BINARY NEW_BINARY
# Extra environment for the new binary can be given in NEW_ENV, for instance
# NEW_ENV="OMP_NUM_THREADS=8".
set -uo pipefail
cd "$(dirname "$0")/.."
reference=$(realpath "$1")
candidate=$(realpath "$2")
read -r -a new_env <<<"${NEW_ENV:-}"

mask_timings() { sed -E 's/^(SPECIAL MESSAGE t calcul[^=]*=).*/\1 <time>/'; }

run_case() { # binary case_file folder [env...]
    local binary=$1 case_file=$2 folder=$3; shift 3
    mkdir -p "$folder"
    cp "$case_file" "$folder/VELDRIMPAR.xml"
    (cd "$folder" && env "$@" "$binary" 2>"../$(basename "$folder").stderr" | mask_timings >stdout.txt)
}

failures=0
for case_file in examples/*.xml bench/cases/*.xml bench/identity/*.xml; do
    scratch=$(mktemp -d)
    run_case "$reference" "$case_file" "$scratch/ref"
    run_case "$candidate" "$case_file" "$scratch/new" "${new_env[@]}"
    rm "$scratch"/*/VELDRIMPAR.xml
    if diff -r "$scratch/ref" "$scratch/new" >/dev/null; then
        printf 'same       %s\n' "$case_file"
        if ! cmp -s "$scratch/ref.stderr" "$scratch/new.stderr"; then
            sed 's/^/           standard error: /' "$scratch/new.stderr"
        fi
    else
        printf 'DIFFERENT  %s\n' "$case_file"
        diff -r "$scratch/ref" "$scratch/new" | head -5
        failures=$((failures + 1))
    fi
    rm -rf "$scratch"
done
echo "$failures case(s) differ"
[[ $failures -eq 0 ]]
