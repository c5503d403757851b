#!/usr/bin/env bash
# Sets up the machine, builds the program and runs it on a shipped example in a
# scratch folder. Usage: scripts/run-example.sh [example-file]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
example=${1:-examples/spheres-one-scale.xml}
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target boolsaxs
scratch=$(mktemp -d)
cp "$example" "$scratch/VELDRIMPAR.xml"
echo "running $example in $scratch"
(cd "$scratch" && "$root/build/boolsaxs")
echo "files in $scratch:"
ls -l "$scratch"
