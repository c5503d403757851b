#!/usr/bin/env bash
# Builds the program in release mode and measures the cases of bench/cases/.
# Usage: [REPEATS=3] bench/run.sh [REFERENCE_BINARY]
#
# Times: for every case, the calculation and output times of the program's own
# timing line at one thread (OMP_NUM_THREADS=1) and at all cores (variable
# unset), each the median of REPEATS runs made in alternation, and the ratio
# of the two calculation times.
#
# Instructions (callgrind, one thread): for the cases at nFFT <= 14 and those
# named callgrind-*, the instructions of the whole run, per sample point
# (inclusive cost of SampleCovariance over the N/2 sampled distances) and per
# results line (inclusive cost of WriteResults over the data lines written).
#
# With a reference binary (an earlier build of the program), its calculation
# time and its instructions are measured in the same run and shown beside,
# with the ratio reference / this build. A figure that a build cannot give
# (a function that it does not have) is shown as "-".
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
reference=""
if (($# > 0)); then reference=$(realpath "$1"); fi
repeats=${REPEATS:-3}
bash scripts/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j "$(nproc)" --target boolsaxs >/dev/null
program=$root/build-release/boolsaxs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The value of a key of a parameter file: <key Value="..."/>.
param() { sed -n "s/.*<$2 Value=\"\\([^\"]*\\)\".*/\\1/p" "$1" | head -1; }

# Runs a case in a fresh folder and prints "calculation output" in seconds.
# Usage: timed_run binary case_file [arguments of env...]
timed_run() {
    local binary=$1 case_file=$2 folder
    shift 2
    folder=$(mktemp -d "$work/run.XXXXXX")
    cp "$case_file" "$folder/VELDRIMPAR.xml"
    local line
    line=$(cd "$folder" && env "$@" "$binary" 2>/dev/null | tr -d '\r' | grep 'SPECIAL MESSAGE t calcul/output=')
    rm -rf "$folder"
    echo "${line#SPECIAL MESSAGE t calcul/output=}"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f", a / b }'; }

# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "cores: $(nproc); times are medians of $repeats alternated runs"
printf '%-32s %5s %10s %10s %7s %10s %10s' case nFFT "calc 1T/s" "calc all/s" 1T/all "out 1T/s" "out all/s"
[[ -n $reference ]] && printf ' %10s %10s %8s' "ref calc/s" "ref out/s" ref/all
printf '\n'
for case_file in bench/cases/*.xml; do
    name=$(basename "$case_file" .xml)
    calc1=() out1=() calcn=() outn=() calcr=() outr=()
    for ((round = 0; round < repeats; ++round)); do
        times=$(timed_run "$program" "$case_file" OMP_NUM_THREADS=1)
        read -r calc out <<<"$times"
        calc1+=("$calc") out1+=("$out")
        times=$(timed_run "$program" "$case_file" -u OMP_NUM_THREADS)
        read -r calc out <<<"$times"
        calcn+=("$calc") outn+=("$out")
        if [[ -n $reference ]]; then
            times=$(timed_run "$reference" "$case_file")
            read -r calc out <<<"$times"
            calcr+=("$calc") outr+=("$out")
        fi
    done
    c1=$(median "${calc1[@]}") cn=$(median "${calcn[@]}")
    printf '%-32s %5s %10s %10s %7s %10s %10s' "$name" "$(param "$case_file" nFFT)" \
        "$c1" "$cn" "$(ratio "$c1" "$cn")" "$(median "${out1[@]}")" "$(median "${outn[@]}")"
    if [[ -n $reference ]]; then
        cr=$(median "${calcr[@]}")
        printf ' %10s %10s %8s' "$cr" "$(median "${outr[@]}")" "$(ratio "$cr" "$cn")"
    fi
    printf '\n'
done

# Callgrind of one build on one case, run in the background: leaves in FOLDER
# the profile (callgrind.out) and the results file, or a file "failed".
profile() { # binary case_file folder
    mkdir -p "$3"
    cp "$2" "$3/VELDRIMPAR.xml"
    if ! (cd "$3" && OMP_NUM_THREADS=1 valgrind --tool=callgrind --callgrind-out-file=callgrind.out \
        "$1" >stdout.txt 2>callgrind.log); then
        echo "callgrind failed on $2 with $1 (log: $3/callgrind.log)" >&2
        touch "$3/failed"
    fi
}

# Inclusive instructions of the first function whose name holds the pattern,
# or "-".
inclusive() { # folder pattern
    local count
    count=$(callgrind_annotate --inclusive=yes --threshold=100 "$1/callgrind.out" 2>/dev/null |
        grep -F "$2" | head -1 | awk '{ gsub(",", "", $1); print $1 }')
    echo "${count:--}"
}

# "total per_sample_point per_results_line" of a profiled run.
figures() { # folder case_file
    local total sampling writing points lines out_name
    total=$(grep -E '^(summary|totals):' "$1/callgrind.out" | head -1 | awk '{ print $2 }')
    sampling=$(inclusive "$1" "::SampleCovariance(")
    writing=$(inclusive "$1" "boolsaxs::WriteResults(")
    points=$((1 << ($(param "$2" nFFT) - 1)))
    out_name=$(param "$2" OUT)
    lines=$(($(wc -l <"$1/$out_name") - 10))
    echo "$total $(ratio "$sampling" "$points") $( ((lines > 0)) && ratio "$writing" "$lines" || echo -)"
}

profiled=()
jobs_running=0
for case_file in bench/cases/*.xml; do
    name=$(basename "$case_file" .xml)
    [[ $name == callgrind-* || $(param "$case_file" nFFT) -le 14 ]] || continue
    profiled+=("$case_file")
    builds=(new)
    [[ -n $reference ]] && builds+=(ref)
    for build in "${builds[@]}"; do
        binary=$program
        [[ $build == ref ]] && binary=$reference
        profile "$binary" "$case_file" "$work/$build/$name" &
        jobs_running=$((jobs_running + 1))
        if ((jobs_running >= 4)); then
            wait -n
            jobs_running=$((jobs_running - 1))
        fi
    done
done
wait
if compgen -G "$work/*/*/failed" >/dev/null; then exit 1; fi

printf '\n%-32s %14s %12s %12s' "case (callgrind, 1 thread)" instructions "per sample" "per line"
[[ -n $reference ]] && printf ' %14s %12s %12s %8s' "ref instr." "ref /sample" "ref /line" ref/new
printf '\n'
for case_file in "${profiled[@]}"; do
    name=$(basename "$case_file" .xml)
    figures=$(figures "$work/new/$name" "$case_file")
    read -r total per_point per_line <<<"$figures"
    printf '%-32s %14s %12s %12s' "$name" "$total" "$per_point" "$per_line"
    if [[ -n $reference ]]; then
        figures=$(figures "$work/ref/$name" "$case_file")
        read -r rtotal rper_point rper_line <<<"$figures"
        printf ' %14s %12s %12s %8s' "$rtotal" "$rper_point" "$rper_line" "$(ratio "$rtotal" "$total")"
    fi
    printf '\n'
done
