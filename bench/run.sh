#!/usr/bin/env bash
# Builds the program in release mode and runs representative cases. For each
# case it prints the calculation and output times from the program's own
# timing line, at one thread and at the OpenMP runtime's default (all cores),
# and the ratio of the two calculation times; then the instruction count
# (callgrind) of one small case.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j "$(nproc)" --target boolsaxs >/dev/null
program=$root/build-release/boolsaxs

# The calculation and output times of one run: run_times folder [env...]
run_times() {
    local folder=$1 line
    shift
    line=$(cd "$folder" && env "$@" "$program" | tr -d '\r' | grep 'SPECIAL MESSAGE t calcul/output=')
    echo "${line#SPECIAL MESSAGE t calcul/output=}"
}

printf '%-32s %12s %12s %12s %12s %8s\n' case "t calcul/s" "t output/s" "1 thread" "1 thread" \
    "speed-up"
for case_file in bench/cases/*.xml; do
    name=$(basename "$case_file" .xml)
    [[ $name == callgrind-* ]] && continue
    scratch=$(mktemp -d)
    cp "$case_file" "$scratch/VELDRIMPAR.xml"
    read -r calc output <<<"$(run_times "$scratch")"
    read -r calc1 output1 <<<"$(run_times "$scratch" OMP_NUM_THREADS=1)"
    speedup=$(awk -v a="$calc1" -v b="$calc" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
    printf '%-32s %12s %12s %12s %12s %8s\n' "$name" "$calc" "$output" "$calc1" "$output1" "$speedup"
    rm -rf "$scratch"
done

for case_file in bench/cases/callgrind-*.xml; do
    name=$(basename "$case_file" .xml)
    scratch=$(mktemp -d)
    cp "$case_file" "$scratch/VELDRIMPAR.xml"
    (cd "$scratch" && valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$program" >/dev/null 2>callgrind.log)
    total=$(grep -E '^summary:|^totals:' "$scratch/callgrind.out" | head -1 | awk '{print $2}')
    printf '%-32s %s instructions\n' "$name" "$total"
    rm -rf "$scratch"
done
