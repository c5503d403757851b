#!/usr/bin/env bash
# Sets up the machine, builds the program in build-release/ (apart from the
# tests' build/) and runs it on a shipped example in a scratch folder.
# Usage: scripts/run-example.sh [example-file]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
example=${1:-examples/spheres-one-scale.xml}
bash scripts/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release
cmake --build build-release -j "$(nproc)" --target boolsaxs
scratch=$(mktemp -d)
cp "$example" "$scratch/VELDRIMPAR.xml"
echo "running $example in $scratch"
(cd "$scratch" && "$root/build-release/boolsaxs")
echo "files in $scratch:"
ls -l "$scratch"
# The results name as the parameter file gives it, without its quotes.
out=$(sed -n 's/.*<OUT Value="\(.*\)"\/>.*/\1/p' "$scratch/VELDRIMPAR.xml" | tail -n 1 | tr -d "'\"")
echo "results: $scratch/$out"
