#!/usr/bin/env bash
# Builds the program in release mode and runs representative cases. For each
# case it prints the calculation and output times from the program's own
# timing line; then the instruction counts (callgrind) of the small cases.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j "$(nproc)" --target boolsaxs >/dev/null
program=$root/build-release/boolsaxs

printf '%-32s %12s %12s\n' case "t calcul/s" "t output/s"
for case_file in bench/cases/*.xml; do
    name=$(basename "$case_file" .xml)
    [[ $name == callgrind-* ]] && continue
    scratch=$(mktemp -d)
    cp "$case_file" "$scratch/VELDRIMPAR.xml"
    line=$(cd "$scratch" && "$program" | tr -d '\r' | grep 'SPECIAL MESSAGE t calcul/output=')
    times=${line#SPECIAL MESSAGE t calcul/output=}
    read -r calc output <<<"$times"
    printf '%-32s %12s %12s\n' "$name" "$calc" "$output"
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
