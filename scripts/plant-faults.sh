#!/usr/bin/env bash
# Plants small faults in the sources, one at a time, in a copy of the tree,
# and runs the whole test suite for each: a fault that no test notices
# survives. Run by hand (it takes a while), not in continuous integration.
#
#   scripts/plant-faults.sh [-j JOBS] [-k WORK_FOLDER] [FILTER]
#
# FILTER (an extended regular expression) keeps the table entries whose line
# matches it. The copy is built once, then each fault is planted, built
# incrementally, tested and taken out again. The table is given as literal
# text to find and its replacement, so that it survives small changes of the
# code around it: an entry whose text no longer occurs exactly once in its
# file is skipped with a message, and needs a new pattern.
#
# Each outcome is one line of the report (standard output):
#   killed     the suite failed; the first failing tests are named
#   SURVIVED   the suite passed with the fault in place
#   no-build   the fault does not compile (it tells nothing about the tests)
#   skipped    the pattern does not occur exactly once
set -euo pipefail

jobs=4
work=""
while getopts "j:k:" option; do
    case "$option" in
        j) jobs="$OPTARG" ;;
        k) work="$OPTARG" ;;
        *) echo "usage: $0 [-j JOBS] [-k WORK_FOLDER] [FILTER]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
filter="${1:-}"

source_tree="$(cd "$(dirname "$0")/.." && pwd)"
if [[ -z "$work" ]]; then
    work="$(mktemp -d "${TMPDIR:-/tmp}/boolsaxs-faults.XXXXXX")"
fi
tree="$work/tree"
build="$work/build"
log="$work/log"
mkdir -p "$tree" "$log"
echo "work folder: $work" >&2

# The faults: FILE, then the text to find and its replacement, separated by
# " ~> ". Lines starting with # are comments.
read -r -d '' table <<'FAULTS' || true
src/model/set_operation.cpp HasFixedRadius(*model.LawKind) && model.Vv(1) == 0.0; ~> HasFixedRadius(*model.LawKind) && model.Vv(1) != 0.0;
src/model/set_operation.cpp {Members::kTwoOrThree, &CovUnion2, &CovUnion3}, ~> {Members::kTwoOrThree, &CovInter2, &CovUnion3},
src/model/size_law.cpp case SizeLaw::kExponential: return &KExp; ~> case SizeLaw::kExponential: return &KGamma;
src/model/grain_covariograms.cpp if (r > 2.0 * radius) return 0.0; ~> if (r > 1.9 * radius) return 0.0;
src/model/grain_covariograms.cpp (0.0625 * r * r - 0.75 * radius * radius) ~> (0.0625 * r * r - 0.7 * radius * radius)
src/model/grain_covariograms.cpp ((2.0 * r + 8.0 * b) * b * b * kPi) ~> ((2.0 * r + 8.0 * b) * b * b * kPi * 1.01)
src/model/grain_covariograms.cpp const double x = (0.5 * r) / a; ~> const double x = (0.5 * r) / (1.01 * a);
src/model/grain_covariograms.cpp const double e3 = std::exp(3.0 * mu + 4.5 * s2); ~> const double e3 = std::exp(3.0 * mu + 4.4 * s2);
src/model/grid_resolution.cpp e /= 4.0 ~> e /= 2.0
src/model/grid_resolution.cpp std::ldexp(lastDistance, raise) < supportEnd ~> std::ldexp(lastDistance, raise) <= supportEnd
src/model/grid_resolution.cpp percent < 10.0 ? ~> percent < 1.0 ?
src/model/grid_resolution.cpp static_cast<double>(j) + 0.5; ~> static_cast<double>(j) + 0.25;
src/model/incomplete_gamma.cpp if (x < a + 1.0) return ~> if (x < a + 3.0) return
src/model/incomplete_gamma.cpp -86.50532032941678 / (z + 2.0) ~> -86.5053 / (z + 2.0)
src/model/incomplete_gamma.cpp b = b + 2.0; ~> b = b + 1.0;
src/model/incomplete_gamma.cpp double term = 1.0 / a; ~> double term = 1.0 / (a + 1.0);
src/model/integral_range.cpp const double searched = 12.566370614359172 * ~> const double searched = 6.283185307179586 *
src/model/integral_range.cpp if (previous > current) break; ~> if (previous >= current) break;
src/model/integral_range.cpp 0.0, 1, 1e-6, 1e-8, ~> 0.0, 1, 1e-2, 1e-2,
src/model/intensity.cpp ((static_cast<double>(j) * 2.0) / P) * L ~> ((static_cast<double>(j) * 2.0) / (P + 1.0)) * L
src/model/intensity.cpp const double h = (0.002 / P) * L; ~> const double h = (0.02 / P) * L;
src/model/intensity.cpp (buffer(2 * k + 3) - buffer(2 * k - 1)) ~> (buffer(2 * k + 1) - buffer(2 * k - 1))
src/model/intensity.cpp buffer(k) = (static_cast<double>(k) * kTwoPi) / twoM; ~> buffer(k) = (static_cast<double>(k + 1) * kTwoPi) / twoM;
src/model/intensity.cpp isolated ? intensity : intensity / model.Variance; ~> isolated ? intensity / model.Variance : intensity;
src/model/size_law.cpp m.rv = 4.0 * b; ~> m.rv = 3.0 * b;
src/model/size_law.cpp m.rv = (k + 3.0) * a; ~> m.rv = (k + 2.0) * a;
src/model/size_law.cpp m.r76 = 7.0 * b; ~> m.r76 = 6.0 * b;
src/model/size_law.cpp m.Vgrain = (kFourPiOverThree * nu) * std::exp(3.0 * mu + 4.5 * s2); ~> m.Vgrain = (kFourPiOverThree * nu) * std::exp(3.0 * mu + 4.0 * s2);
src/model/size_law.cpp std::sqrt((nu * nu + 2.0) / 5.0) ~> std::sqrt((nu * nu + 2.0) / 3.0)
src/model/size_law.cpp rec(3) = std::log(p1) - 0.5 * L; ~> rec(3) = std::log(p1) - 0.25 * L;
src/model/set_operation.cpp f.qT = (1.0 - model.Vv(1) * model.Vv(2)) * (1.0 - model.Vv(3)); ~> f.qT = (1.0 - model.Vv(1) * model.Vv(2)) * (1.0 - model.Vv(2));
src/model/set_operation.cpp f.pT = (model.Vv(2) * model.Vv(3)) * model.Qv(1); ~> f.pT = (model.Vv(2) * model.Vv(3)) * model.Vv(1);
src/model/set_operation.cpp case Members::kScales1To3: return ns >= 3; ~> case Members::kScales1To3: return ns >= 2;
src/model/random_set_model.cpp HasFixedRadius(law) && model.Vv(i) == 0.0) { ~> HasFixedRadius(law) && model.Vv(i) != 0.0) {
src/model/set_covariances.cpp if (x < 1e-5) { ~> if (x < 1.0) {
src/model/set_covariances.cpp return TwoMemberRule(model.VvSq(1), c1, model.VvSq(2), c2); ~> return TwoMemberRule(model.VvSq(1), c1, model.QvSq(2), c2);
src/model/set_covariances.cpp const double v = 1.0 - model.Vv(1) * model.Vv(2); ~> const double v = 1.0 - model.Vv(1) * model.Vv(3);
src/model/set_covariances.cpp model.VvSq(1) * c2 + model.QvSq(1) * c3; ~> model.VvSq(1) * c3 + model.QvSq(1) * c2;
src/model/set_covariances.cpp const double d = model.Vv(2) - model.Vv(3); ~> const double d = model.Vv(2) + model.Vv(3);
src/model/spheroid_covariograms.h constexpr double kNegligibleTail = 1e-30; ~> constexpr double kNegligibleTail = 1e-3;
src/model/spheroid_covariograms.cpp (r * r * r) * m0 - 0.75 * d * r * m2) ~> (r * r * r) * m0 - 0.7 * d * r * m2)
src/model/spheroid_covariograms.cpp (3.0 * h + 6.0 * b) * b * b ~> (3.0 * h + 5.0 * b) * b * b
src/model/spheroid_covariograms.cpp (4.0 * radius * radius / (rp * rp) - 1.0) ~> (3.9 * radius * radius / (rp * rp) - 1.0)
src/model/spheroid_covariograms.cpp * 0.0625 * d * d) - 0.75) ~> * 0.0625 * d * d) - 0.7)
src/model/spheroid_covariograms.cpp return result * kFourPiOverThree * nu; ~> return result * kFourPiOverThree;
src/model/spheroid_covariograms.cpp c.stretch = (1.0 / (p.nu * p.nu)) - 1.0; ~> c.stretch = (1.0 / p.nu) - 1.0;
src/model/spheroid_covariograms.cpp constexpr double kEpsRel = 1e-10; ~> constexpr double kEpsRel = 1e-3;
src/model/size_law.cpp return std::exp(-y0) * (1.0 + 0.5 * y0); ~> return std::exp(-y0) * (1.0 + 0.25 * y0);
src/run/missing_params.cpp *params.Ns == 3 ? "ModOp3" : "ModOp2" ~> *params.Ns == 2 ? "ModOp3" : "ModOp2"
src/run/missing_params.cpp if (!params.LogShrink) params.LogShrink = 0; ~> if (!params.LogShrink) params.LogShrink = 1000;
src/run/missing_params.cpp if (!params.AbsScale) params.AbsScale = 0; ~> if (!params.AbsScale) params.AbsScale = 1;
src/run/param_checks.cpp if (mFFT <= nFFT - 3) return; ~> if (mFFT < nFFT - 3) return;
src/run/param_checks.cpp std::max<long long>(nFFT - 4, INT_MIN) ~> std::max<long long>(nFFT - 3, INT_MIN)
src/run/param_checks.cpp if (params.XForm[scale - 1] <= 0.0) { ~> if (params.XForm[scale - 1] < 0.0) {
src/run/param_checks.cpp params.LawParam2[scale - 1] <= 0.0 ~> params.LawParam2[scale - 1] < 0.0
src/run/param_checks.cpp Pause(3000); ~> Pause(300);
src/run/param_limits.cpp if (ns < 1 || ns > 3) { ~> if (ns < 1 || ns > 4) {
src/run/param_limits.cpp if (nFFT > 30) { ~> if (nFFT > 31) {
src/run/param_limits.cpp if (length <= 0.0) { ~> if (length < 0.0) {
src/run/param_file_reader.cpp constexpr std::size_t kMaxParameterLines = 127; ~> constexpr std::size_t kMaxParameterLines = 126;
src/run/param_file_reader.cpp Characters(line, u + 7, v - 1) ~> Characters(line, u + 8, v - 1)
src/run/param_file_reader.cpp byte >= 0x20 && byte < 0x7f ~> byte >= 0x20 && byte <= 0x7f
src/run/param_file_reader.cpp return SameText(text, "true") ? 1 : 0; ~> return SameText(text, "true") ? 0 : 1;
src/run/results_name_check.cpp     Refuse(name, "legend file", kLegendFileName); ~>     // Refuse(name, "legend file", kLegendFileName);
src/run/results_name_check.cpp if (existsA || existsB) return false; ~> if (existsA || existsB) return true;
src/run/results_writer.cpp while (target > x && j < points) ~> while (target >= x && j < points)
src/run/results_writer.cpp while (target > x && j < points) ~> while (target > x && j < points - 1)
src/run/results_writer.cpp const double b = std::log(abscissa(points)); ~> const double b = std::log(abscissa(points - 1));
src/run/results_writer.cpp points >= 1 && model.LogShrink >= 1000 ~> points >= 1 && model.LogShrink > 1000
src/run/results_writer.cpp return y > 0.0 ? std::log(y) : -40.0; ~> return y > 0.0 ? std::log(y) : -30.0;
src/run/results_writer.cpp model.Vv(model.Ns + 1) * model.Qv(model.Ns + 1) ~> model.Vv(model.Ns + 1) * model.Vv(model.Ns + 1)
src/run/results_writer.cpp return (g * g) / 3.0; ~> return (g * g) / 2.0;
src/run/results_writer.cpp : 1.0 / model.IRange; ~> : 1.01 / model.IRange;
src/run/results_writer.cpp const long long points = e - 2; ~> const long long points = e - 1;
src/run/results_writer.cpp if (SameText(model.norm_x, "rg(1)")) x_legend = legends[1]; ~> if (SameText(model.norm_x, "rg(1)")) x_legend = legends[0];
src/run/results_writer.cpp log_scale || isolated ? WrapInLog ~> log_scale && isolated ? WrapInLog
src/run/results_writer.cpp const long long first = block * kBlockLines + 1; ~> const long long first = block * kBlockLines + 2;
src/run/scattering_main.cpp (static_cast<double>(N - 4) * 0.5) * qmin ~> (static_cast<double>(N - 2) * 0.5) * qmin
src/run/scattering_main.cpp (pi / static_cast<double>(M)) / model.rv(1) ~> (pi / static_cast<double>(M)) / model.rg(1)
src/run/scattering_main.cpp return Fixed(value, 8, 4); ~> return Fixed(value, 8, 3);
src/text/fixed_text.cpp text.substr(0, last + 1) ~> text.substr(0, last)
src/text/number_layouts.cpp if (text.size() > w) return std::string(w, '*'); ~> if (text.size() >= w) return std::string(w, '*');
src/text/number_layouts.cpp if (magnitude <= 99) { ~> if (magnitude < 99) {
src/text/number_layouts.cpp exponent < 0 ? '-' : '+' ~> exponent <= 0 ? '-' : '+'
src/text/number_layouts.cpp end[-4] == 'e' && length <= width ~> end[-4] == 'e' && length < width
src/text/console.cpp line_ += Integer(value, 12); ~> line_ += Integer(value, 11);
src/text/text_line_reader.cpp if (line.size() < width) line.push_back ~> if (line.size() <= width) line.push_back
src/text/text_line_reader.cpp lastWasCr && length <= width) line.pop_back(); ~> lastWasCr && length < width) line.pop_back();
src/text/text_line_reader.cpp if (c == EOF && length == 0) return LineRead::EndOfFile; ~> if (c == EOF) return LineRead::EndOfFile;
FAULTS

# A copy of the tree as it is (committed or not), without build folders.
(cd "$source_tree" && git ls-files -z --cached --others --exclude-standard) |
    (cd "$source_tree" && xargs -0 tar cf -) | (cd "$tree" && tar xf -)

build_tree() { cmake --build "$build" -j "$jobs" >"$1" 2>&1; }
run_suite() {
    # A fault that makes a test hang is caught by the time limit.
    (cd "$build" && timeout -k 10 900 ctest -j "$jobs" --timeout 300 >"$1" 2>&1)
}

cmake -S "$tree" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log/configure.txt" 2>&1
if ! build_tree "$log/build-0.txt" || ! run_suite "$log/test-0.txt"; then
    echo "the unchanged copy does not build or pass its tests: see $log" >&2
    exit 1
fi

number=0
survivors=0
while IFS= read -r entry; do
    [[ -z "$entry" || "$entry" == \#* ]] && continue
    if [[ -n "$filter" ]] && ! grep -Eq -- "$filter" <<<"$entry"; then continue; fi
    number=$((number + 1))
    file="${entry%% *}"
    change="${entry#* }"
    from="${change%% ~> *}"
    to="${change#* ~> }"
    label="$(printf '%02d %s: %s  ->  %s' "$number" "$file" "$from" "$to")"
    target="$tree/$file"
    count=0
    [[ -f "$target" ]] && count="$(FROM="$from" perl -0ne '$n = () = /\Q$ENV{FROM}\E/g; print $n' "$target")"
    if [[ "$count" != 1 ]]; then
        echo "skipped    $label   (the text occurs $count times: the entry needs a new pattern)"
        continue
    fi
    cp -p "$target" "$work/original"
    FROM="$from" TO="$to" perl -0pi -e 's/\Q$ENV{FROM}\E/$ENV{TO}/' "$target"
    if ! build_tree "$log/build-$number.txt"; then
        outcome="no-build "
    elif run_suite "$log/test-$number.txt"; then
        outcome="SURVIVED "
        survivors=$((survivors + 1))
    else
        failed="$(grep -E '^\s+[0-9]+ - ' "$log/test-$number.txt" | grep -vE '\((Skipped|Disabled|Not Run)\)' |
            sed -E 's/^\s+[0-9]+ - ([^ ]+).*/\1/' | head -3 | paste -sd ' ' -)"
        outcome="killed   "
        label="$label   [${failed:-time limit of the suite}]"
    fi
    echo "$outcome $label"
    # Back to the original, newer than the faulty build so that it rebuilds.
    cp "$work/original" "$target"
    touch "$target"
done <<<"$table"

build_tree "$log/build-end.txt" || true
echo "$number faults planted, $survivors survived (logs in $log)"
