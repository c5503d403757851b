// The built program run from end to end in a fresh folder: the intensity and
// the specific surface against closed forms of the physics, the console lines
// and the results file in their layouts, and the ends of a run that a file
// step causes.
#include "support/ended_run.h"
#include "support/param_file_text.h"
#include "support/program_output.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <unordered_map>
#include <vector>

namespace boolsaxs {
namespace {

using testing_support::CrLfLines;
using testing_support::EndedRun;
using testing_support::kNumber13;
using testing_support::ParamFileText;
using testing_support::ParamList;
using testing_support::Point;
using testing_support::ReadPoint;
using testing_support::ReadPoints;
using testing_support::RunProgramIn;
using testing_support::ScratchDir;
using testing_support::With;

constexpr double kPi = 3.141592653589793;

// One scale of Boolean spheres of radius 5 at volume fraction 0.3, linear
// output, unthinned; each test changes what it needs.
ParamList OneScale() {
    return {
        {"nFFT", "12"},      {"mFFT", "8"},         {"Ns", "1"},
        {"Law", "Constant"}, {"choix_r_s_moy_s_loi", "false"},
        {"Vv1", "0.3"},      {"prm1_r_1", "5"},     {"prm2_r_1", "0"},      {"XForm1", "1"},
        {"norm_x", "rv(1)"}, {"LogScale", "false"}, {"AbsScale", "false"},  {"LogShrink", "0"},
        {"OUT", "res.dat"},
    };
}

EndedRun RunWith(const ScratchDir& dir, const ParamList& params) {
    dir.Write("VELDRIMPAR.xml", ParamFileText(params));
    return RunProgramIn(dir.Path());
}

// The scientific layout of width 13 with 6 decimals, for values whose decimal
// exponent has two digits.
std::string Sci13(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%13.6E", value);
    return text;
}

// The closing line of a normal run.
struct Summary {
    double qmin, qmax, Vv, Sv;
};

std::optional<Summary> ReadSummary(const std::string& line) {
    const std::string n = std::string("(") + kNumber13 + ")";
    static const std::regex layout("qmin=" + n + ", qmax=" + n + ", Vv=" + n + ", Sv=" + n);
    std::smatch m;
    if (!std::regex_match(line, m, layout)) return std::nullopt;
    return Summary{std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
}

// Standard error of a normal run: empty, or the one warning that the q step or
// the sampled range is too short for the covariance (several models here use
// a coarse grid on purpose, M = 16).
bool NothingButAGridWarning(const std::string& err) {
    if (err.empty()) return true;
    const std::string head = "boolsaxs: warning: ";
    return err.compare(0, head.size(), head) == 0 && err.find('\n') == err.size() - 1 &&
           err.find("raise nFFT - mFFT by ") != std::string::npos;
}

// The summary of a run that must have ended normally.
Summary SummaryOf(const EndedRun& run) {
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(NothingButAGridWarning(run.err)) << run.err;
    const std::vector<std::string> console = CrLfLines(run.out);
    const std::optional<Summary> summary = console.empty() ? std::nullopt : ReadSummary(console.back());
    if (!summary) {
        ADD_FAILURE() << "no summary line at the end of:\n" << run.out;
        return {std::nan(""), std::nan(""), std::nan(""), std::nan("")};
    }
    return *summary;
}

std::vector<std::string> Header(const std::string& xLegend, const std::string& yLegend) {
    return {"NEWLEGENDXCENTER", xLegend, "NEWLEGENDYCENTER", yLegend, "NEW", "2", "0", "0", "0", "255"};
}

std::vector<std::string> HeaderOf(const std::vector<std::string>& lines) {
    const std::size_t count = std::min<std::size_t>(10, lines.size());
    return {lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count)};
}

// The inverse Fourier transform at r = 0 of a curve over the q grid of step
// dq: (2 pi)^-3 times the integral of y over all q, (1 / (2 pi^2)) times the
// sum of q^2 y dq, cut at the last point.
double InverseTransformAtOrigin(const std::vector<Point>& points, double dq) {
    double sum = 0.0;
    for (const Point& p : points) sum += p.x * p.x * p.y;
    return sum * dq / (2.0 * kPi * kPi);
}

// Form factor of a sphere: its Fourier transform over its volume.
double SphereFormFactor(double u) {
    if (u < 1e-3) return 1.0 - u * u / 10.0;
    return 3.0 * (std::sin(u) - u * std::cos(u)) / (u * u * u);
}

// Surface of the spheroid of semi-axes 1, 1 and nu.
double SpheroidSurface(double nu) {
    if (nu == 1.0) return 4.0 * kPi;
    if (nu < 1.0) {
        const double e = std::sqrt(1.0 - nu * nu);
        return 2.0 * kPi * (1.0 + nu * nu * std::atanh(e) / e);
    }
    const double e = std::sqrt(1.0 - 1.0 / (nu * nu));
    return 2.0 * kPi * (1.0 + nu * std::asin(e) / e);
}

// Isolated spheres of radius R (law "Constant", volume fraction 0): the
// results file holds I(q)/IRange with IRange = V^2, so y is the squared form
// factor Phi(qR)^2, Phi(u) = 3 (sin u - u cos u)/u^3, at x = q = pi k/(M R);
// the summary's Sv is the surface per grain volume, 3/R.
TEST(ProgramRun, IsolatedSpheresGiveTheSquaredFormFactorAndTheirSurface) {
    const double R = 7.5;
    const int nFFT = 14;
    const int mFFT = 9;
    const int M = 1 << (nFFT - mFFT);
    const int P = (1 << nFFT) / 2 - 2;
    ScratchDir dir;
    // A longer former results file leaves nothing of itself behind.
    dir.Write("res.dat", std::string(1 << 20, '#') + "\r\n");
    const EndedRun run =
        RunWith(dir, With(OneScale(), {{"nFFT", "14"}, {"mFFT", "9"}, {"Vv1", "0"}, {"prm1_r_1", "7.5"}}));
    const Summary summary = SummaryOf(run);
    EXPECT_EQ(summary.Vv, 0.0);
    // 4 (K(0) - K(h)) / (h K(0)) = 3/R - h^2/(4 R^3) for the cubic covariogram,
    // with h a thousandth of the grid step: 1e-12 relative; the summary prints
    // 7 digits, 5e-7 relative.
    EXPECT_NEAR(summary.Sv, 3.0 / R, 1e-6 * 3.0 / R);

    const std::string content = dir.Read("res.dat");
    EXPECT_EQ(content.find('#'), std::string::npos);
    const std::vector<std::string> lines = CrLfLines(content);
    ASSERT_EQ(lines.size(), 10u + P);
    EXPECT_EQ(HeaderOf(lines), Header("x/rv(1)", "I(q)"));
    const std::vector<Point> points = ReadPoints(lines, 13);
    ASSERT_EQ(points.size(), static_cast<std::size_t>(P));

    // Error bound relative to the envelope of Phi^2, env(u) = min(1, 9 (1+u)^2 / u^6):
    // - the samples lie 2R/(2^mFFT - 1) apart while the transform takes them
    //   as 2R/2^mFFT apart: q is stretched by eps = 2^-mFFT, which changes the
    //   amplitude by 3 eps and moves the u^-4 envelope and the oscillation of
    //   phase 2u: eps (7 + 2u);
    // - mirrored about (N-1)/2, the samples stand half a step (eps R) off their
    //   distances: 2.4 eps at q = 0 (the weight of r against r^2 over the
    //   covariogram) and a phase of 2 eps u;
    // - the central difference over two q steps of pi/(M R) misses
    //   (pi/M)^2/6 of the third derivative, whose weight r^2 stays below (2R)^2:
    //   (2/3)(pi/M)^2.
    // Printing to 7 digits adds 5e-7 of y <= 1.
    const double eps = 1.0 / (1 << mFFT);
    const double difference = (2.0 / 3.0) * (kPi / M) * (kPi / M);
    int compared = 0;
    for (int k = 1; k <= P; ++k) {
        const double q = kPi * k / (M * R);
        const Point& point = points[static_cast<std::size_t>(k - 1)];
        ASSERT_NEAR(point.x, q, 1e-6 * q) << "point " << k;
        const double u = q * R;
        if (u > 16.0) continue;  // the first four lobes
        const double phi = SphereFormFactor(u);
        const double envelope = std::min(1.0, 9.0 * (1.0 + u) * (1.0 + u) / std::pow(u, 6.0));
        const double tolerance = envelope * (eps * (10.0 + 4.0 * u) + difference) + 1e-6;
        EXPECT_NEAR(point.y, phi * phi, tolerance) << "qR " << u;
        ++compared;
    }
    EXPECT_GT(compared, 150);

    // Back at r = 0 the transform gives the covariogram's value there, V, so
    // the curve y = I/V^2 sums to 1/V. Cut at qmax, the sum misses at most the
    // tail of Porod's law 2 pi S/q^4 beyond it, 3/(pi R qmax) of the whole;
    // the rectangle sum over the grid adds far less (its integrand starts as
    // q^2 and ends near 0).
    const double volume = 4.0 * kPi / 3.0 * R * R * R;
    const double tail = 3.0 / (kPi * R * points.back().x);
    EXPECT_NEAR(volume * InverseTransformAtOrigin(points, kPi / (M * R)), 1.0, tail + 1e-5);
}

// Isolated prolate spheroids (aspect ratio 2) in the Guinier form: x is
// (rg q)^2 / 3 with the radius of gyration rg = sqrt((nu^2 + 2)/5) R, and
// y = ln(I/IRange) = ln <Phi^2>, the squared form factor averaged over
// orientations; by Guinier's law its slope against x starts at -1.
TEST(ProgramRun, GuinierFormOfIsolatedSpheroidsFollowsTheirRadiusOfGyration) {
    const double R = 4.0;
    const double nu = 2.0;
    const int nFFT = 14;
    const int mFFT = 8;
    const int M = 1 << (nFFT - mFFT);
    const int P = (1 << nFFT) / 2 - 2;
    const double rg = std::sqrt((nu * nu + 2.0) / 5.0) * R;
    ScratchDir dir;
    const EndedRun run = RunWith(dir, With(OneScale(), {{"nFFT", "14"},
                                                        {"mFFT", "8"},
                                                        {"Vv1", "0"},
                                                        {"prm1_r_1", "4"},
                                                        {"XForm1", "2"},
                                                        {"norm_x", "isolated"}}));
    const Summary summary = SummaryOf(run);
    // Surface per grain volume; the difference step is 8e-6 R.
    const double surfacePerVolume = SpheroidSurface(nu) / (4.0 * kPi / 3.0 * nu * R);
    EXPECT_NEAR(summary.Sv, surfacePerVolume, 1e-5 * surfacePerVolume);

    const std::vector<std::string> lines = CrLfLines(dir.Read("res.dat"));
    ASSERT_EQ(lines.size(), 10u + P);
    EXPECT_EQ(HeaderOf(lines), Header("(x/rv(1)*rg(1)^2 / 3", "log(I(q))"));
    const std::vector<Point> points = ReadPoints(lines, 11);
    ASSERT_EQ(points.size(), static_cast<std::size_t>(P));

    // A spheroid seen at the polar angle arccos(mu) scatters like a sphere of
    // radius R sqrt(1 + (nu^2 - 1) mu^2); midpoint rule over mu.
    auto meanSquaredFormFactor = [&](double q) {
        const int nodes = 2000;
        double sum = 0.0;
        for (int i = 0; i < nodes; ++i) {
            const double mu = (i + 0.5) / nodes;
            const double phi = SphereFormFactor(q * R * std::sqrt(1.0 + (nu * nu - 1.0) * mu * mu));
            sum += phi * phi;
        }
        return sum / nodes;
    };
    // The grid errors of the test above change y by a nearly constant
    // relative amount, 10 eps + (2/3)(pi/M)^2 at most near q = 0; what they
    // add to the slope against x comes from the stretch of q (2 eps of x), the
    // half-step shift of the samples (4 eps of rg^2) and the q dependence of
    // the central difference's error ((pi/M)^2). The layout keeps 5 digits.
    const double eps = 1.0 / (1 << mFFT);
    const double offsetTolerance = 10.0 * eps + (2.0 / 3.0) * (kPi / M) * (kPi / M);
    const double slopeTolerance = 6.0 * eps + (kPi / M) * (kPi / M);
    const double q1 = kPi / (M * R);
    const double y1 = std::log(meanSquaredFormFactor(q1));
    EXPECT_NEAR(points[0].y, y1, offsetTolerance);
    int compared = 0;
    for (int k = 1; k <= P; ++k) {
        const double q = kPi * k / (M * R);
        const double x = (rg * q) * (rg * q) / 3.0;
        const Point& point = points[static_cast<std::size_t>(k - 1)];
        ASSERT_NEAR(point.x, x, 6e-5 * x) << "point " << k;
        if (x > 1.0) continue;
        const double change = std::log(meanSquaredFormFactor(q)) - y1;
        EXPECT_NEAR(point.y - points[0].y, change, slopeTolerance * (x - points[0].x) + 1e-4) << "x " << x;
        ++compared;
    }
    EXPECT_GT(compared, 25);
    // Guinier's law at the smallest angles (x up to 0.024): the slope
    // tolerance above and the law's curvature, a few thousandths.
    EXPECT_NEAR((points[4].y - points[0].y) / (points[4].x - points[0].x), -1.0, 0.05);
}

// The log-log form holds ln q and ln y of the linear form of the same run,
// and thinning keeps exactly LogShrink of its lines, line i holding the first
// point at or beyond the target x_1 i^s (point i^(ln P / ln n) on this grid).
TEST(ProgramRun, LogLogFormAndLogarithmicThinning) {
    const int P = (1 << 12) / 2 - 2;
    auto resultsOf = [](const ParamList& changes) {
        ScratchDir dir;
        const EndedRun run = RunWith(dir, With(OneScale(), changes));
        SummaryOf(run);
        return CrLfLines(dir.Read("res.dat"));
    };
    const std::vector<std::string> linear = resultsOf({});
    const std::vector<std::string> logLog = resultsOf({{"LogScale", "true"}});
    ASSERT_EQ(linear.size(), 10u + P);
    ASSERT_EQ(logLog.size(), 10u + P);
    EXPECT_EQ(HeaderOf(logLog), Header("log(x/rv(1))", "log(I(q))"));
    const std::vector<Point> linearPoints = ReadPoints(linear, 13);
    const std::vector<Point> logPoints = ReadPoints(logLog, 11);
    ASSERT_EQ(linearPoints.size(), static_cast<std::size_t>(P));
    ASSERT_EQ(logPoints.size(), static_cast<std::size_t>(P));
    for (int k = 0; k < P; ++k) {
        const Point& lin = linearPoints[static_cast<std::size_t>(k)];
        const Point& logs = logPoints[static_cast<std::size_t>(k)];
        // 5 digits against 7: the linear values' rounding moves a logarithm by 5e-7.
        EXPECT_NEAR(logs.x, std::log(lin.x), 5e-5 * std::abs(logs.x) + 1e-6) << k;
        if (lin.y > 0.0) {
            EXPECT_NEAR(logs.y, std::log(lin.y), 5e-5 * std::abs(logs.y) + 1e-6) << k;
        } else {
            EXPECT_EQ(logLog[10 + static_cast<std::size_t>(k)].substr(12), "-4.0000E+01") << k;
        }
    }

    // Which point each data line of a thinned file holds.
    std::unordered_map<std::string, int> pointOfLine;
    for (int k = 1; k <= P; ++k) pointOfLine[logLog[9 + static_cast<std::size_t>(k)]] = k;
    ASSERT_EQ(pointOfLine.size(), static_cast<std::size_t>(P));

    for (const int n : {999, 1000, 3000}) {
        SCOPED_TRACE(n);
        const std::vector<std::string> thinned =
            resultsOf({{"LogScale", "true"}, {"LogShrink", std::to_string(n)}});
        EXPECT_EQ(HeaderOf(thinned), HeaderOf(logLog));
        if (n < 1000) {
            EXPECT_EQ(thinned, logLog);
            continue;
        }
        ASSERT_EQ(thinned.size(), 10u + static_cast<std::size_t>(n));
        std::vector<int> held;
        for (std::size_t i = 10; i < thinned.size(); ++i) {
            const auto at = pointOfLine.find(thinned[i]);
            ASSERT_NE(at, pointOfLine.end())
                << "line " << i + 1 << " is no point of the curve: " << thinned[i];
            held.push_back(at->second);
        }
        // The first target, exp(ln x_1), may round above x_1 and then
        // already take point 2.
        EXPECT_TRUE(held.front() == 1 || held.front() == 2) << held.front();
        EXPECT_EQ(held.back(), P);
        const double power = std::log(static_cast<double>(P)) / std::log(static_cast<double>(n));
        for (int i = 1; i <= n; ++i) {
            const int point = held[static_cast<std::size_t>(i - 1)];
            // Rounding decides only where i^power comes out at a whole number.
            EXPECT_NEAR(point, std::ceil(std::pow(i, power)), 1.0) << "line " << i;
            if (i > 1) {
                const int before = held[static_cast<std::size_t>(i - 2)];
                // Fewer lines than points: every line a new point; more: every
                // point shown, repeated on consecutive lines.
                if (n < P) {
                    EXPECT_GT(point, before) << "line " << i;
                } else {
                    EXPECT_TRUE(point == before || point == before + 1) << "line " << i;
                }
            }
        }
    }
}

// The console lines of a normal run, byte for byte where they are
// deterministic. The exponent mFFT = 10 is above nFFT - 3 and lowered to 8,
// so M = 2^4; Gamma radii of mean 6 and deviation 3 have the shape 4 and the
// scale 1.5, so rv(1) = E[R^4]/E[R^3] = (4 + 3) 1.5 = 10.5. The q range is
// printed from rv(1) even when the results are normalised by rg(1).
TEST(ProgramRun, ConsoleLinesOfANormalRun) {
    ScratchDir dir;
    const EndedRun run = RunWith(dir, With(OneScale(), {{"mFFT", "10"},
                                                        {"Law", "Gamma"},
                                                        {"choix_r_s_moy_s_loi", "true"},
                                                        {"Rm1", "6"},
                                                        {"Sig1", "3"},
                                                        {"Vv1", "0.2"},
                                                        {"norm_x", "rg(1)"}}));
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0);
    // Broad radii on rg(1) at M = 16: the first point is several per cent
    // low, which standard error says; standard output is as always.
    EXPECT_TRUE(NothingButAGridWarning(run.err)) << run.err;
    const int N = 1 << 12;
    const int M = 1 << 4;
    const double rv = 10.5;
    const double qmin = (kPi / M) / rv;
    const double qmax = ((N - 4) * 0.5) * qmin;

    const std::vector<std::string> lines = CrLfLines(run.out);
    ASSERT_EQ(lines.size(), 9u) << run.out;
    EXPECT_EQ(lines[0], "SPECIAL MESSAGE Warning : mFFT>nFFT-3, forced to nFFT-4");
    EXPECT_EQ(lines[1], "SPECIAL PARAM mFFT  8");
    EXPECT_EQ(lines[2], "SPECIAL MESSAGE Initialisation");
    EXPECT_EQ(lines[3], "SPECIAL MESSAGE Calcul SAXS");
    EXPECT_EQ(lines[4], "qmin = " + Sci13(qmin) + ", qmax = " + Sci13(qmax));
    const std::string time = "( {2}[0-9]| [1-9][0-9]|[1-9][0-9]{2})\\.[0-9]{4}";
    EXPECT_TRUE(std::regex_match(lines[5], std::regex("SPECIAL MESSAGE t calcul=" + time))) << lines[5];
    EXPECT_EQ(lines[6], "SPECIAL MESSAGE Ecriture resultat");
    const std::string calcTime = lines[5].substr(lines[5].size() - 8);
    const std::regex timesLine("SPECIAL MESSAGE t calcul/output=" + time + "   " + time);
    EXPECT_TRUE(std::regex_match(lines[7], timesLine)) << lines[7];
    EXPECT_EQ(lines[7].substr(0, 40), "SPECIAL MESSAGE t calcul/output=" + calcTime);
    const std::string summaryHead =
        "qmin=" + Sci13(qmin) + ", qmax=" + Sci13(qmax) + ", Vv=" + Sci13(0.2) + ", Sv=";
    EXPECT_EQ(lines[8].substr(0, summaryHead.size()), summaryHead);
    // The last line, with nothing after it.
    EXPECT_TRUE(ReadSummary(lines[8])) << lines[8];

    // The results are normalised by rg(1) = sqrt(3/5) E[R].
    const std::vector<std::string> results = CrLfLines(dir.Read("res.dat"));
    ASSERT_GT(results.size(), 10u);
    EXPECT_EQ(HeaderOf(results), Header("x/rg(1)", "I(q)"));
    const std::optional<Point> first = ReadPoint(results[10], 13);
    ASSERT_TRUE(first);
    const double q1 = kPi / (M * std::sqrt(3.0 / 5.0) * 6.0);
    EXPECT_NEAR(first->x, q1, 1e-6 * q1);
}

// The summary's qmin is pi/(M rv(1)) with rv(1) = E[R^4]/E[R^3], its Vv the
// combined set's volume fraction and its Sv the surface of the model; the
// intensity on the absolute scale has the variance of the model as its
// inverse transform at r = 0. A Boolean model of grains of intensity theta
// covers p = 1 - exp(-theta E[V]), and its surface is (1 - p) theta E[S] =
// -(1 - p) ln(1 - p) E[S]/E[V]; independent scales combine as sets: the
// union's surface is each scale's surface outside the others, the
// intersection's each scale's surface inside the others.
TEST(ProgramRun, SummaryGivesTheVolumeFractionAndTheSurfaceOfTheModel) {
    // E[S]/E[V] for spheroids of aspect ratio nu and E[R^2]/E[R^3] = ratio.
    auto surfacePerVolume = [](double nu, double ratio) {
        return SpheroidSurface(nu) / (4.0 * kPi / 3.0 * nu) * ratio;
    };
    auto booleanSurface = [](double p, double perVolume) {
        return -(1.0 - p) * std::log(1.0 - p) * perVolume;
    };
    struct Case {
        const char* name;
        ParamList changes;
        double rv1;        // E[R^4]/E[R^3] of scale 1
        double Vv;
        double Sv;
        double perVolume;  // sum of E[S]/E[V] over the scales
    };
    std::vector<Case> cases;
    {
        const double s = surfacePerVolume(1.0, 1.0 / 5.0);
        cases.push_back({"Constant spheres", {}, 5.0, 0.3, booleanSurface(0.3, s), s});
    }
    {
        // Gamma scale 2, shape 3: E[R^2]/E[R^3] = 1/((k + 2) a), rv = (k + 3) a.
        const double s = surfacePerVolume(1.0, 1.0 / 10.0);
        cases.push_back({"Gamma spheres",
                         {{"Law", "Gamma"}, {"prm1_r_1", "2"}, {"prm2_r_1", "3"}},
                         12.0, 0.3, booleanSurface(0.3, s), s});
    }
    {
        // Log-Normal of mean m = 6 and deviation 2: with c = 1 + (2/6)^2,
        // E[R^2]/E[R^3] = 1/(m c^2) and rv = m c^3.
        const double c = 1.0 + 1.0 / 9.0;
        const double s = surfacePerVolume(1.0, 1.0 / (6.0 * c * c));
        cases.push_back({"Log-Normal spheres by mean and deviation",
                         {{"Law", "Log-Normal"}, {"choix_r_s_moy_s_loi", "true"},
                          {"Rm1", "6"}, {"Sig1", "2"}},
                         6.0 * c * c * c, 0.3, booleanSurface(0.3, s), s});
    }
    {
        // Exponential of mean 4: E[R^2]/E[R^3] = 1/(3 b), rv = 4 b.
        const double s = surfacePerVolume(0.5, 1.0 / 12.0);
        cases.push_back({"Exponential oblate spheroids",
                         {{"Law", "Exponential"}, {"prm1_r_1", "4"}, {"XForm1", "0.5"}},
                         16.0, 0.3, booleanSurface(0.3, s), s});
    }
    {
        // Gamma of mean 10 and deviation 0.7: shape k = 100/0.49, scale
        // a = 0.049, far beyond the range of the gamma function.
        const double k = 100.0 / 0.49;
        const double a = 0.049;
        const double s = surfacePerVolume(0.5, 1.0 / ((k + 2.0) * a));
        cases.push_back({"narrow Gamma oblate spheroids",
                         {{"Law", "Gamma"}, {"choix_r_s_moy_s_loi", "true"}, {"Rm1", "10"},
                          {"Sig1", "0.7"}, {"XForm1", "0.5"}},
                         (k + 3.0) * a, 0.3, booleanSurface(0.3, s), s});
    }
    {
        const double s = surfacePerVolume(2.0, 1.0 / 10.0);
        cases.push_back({"Gamma prolate spheroids",
                         {{"Law", "Gamma"}, {"prm1_r_1", "2"}, {"prm2_r_1", "3"},
                          {"XForm1", "2"}, {"Vv1", "0.15"}},
                         12.0, 0.15, booleanSurface(0.15, s), s});
    }
    {
        // Spheres of radii 5, 2 and 11 at 0.3, 0.2 and 0.1.
        const double p[3] = {0.3, 0.2, 0.1};
        const double r[3] = {5.0, 2.0, 11.0};
        double surface[3];
        double perVolume = 0.0;
        for (int i = 0; i < 3; ++i) {
            surface[i] = booleanSurface(p[i], 3.0 / r[i]);
            perVolume += 3.0 / r[i];
        }
        const ParamList threeScales = {{"Ns", "3"},       {"Vv2", "0.2"},      {"Vv3", "0.1"},
                                       {"prm1_r_2", "2"}, {"prm1_r_3", "11"},  {"prm2_r_2", "0"},
                                       {"prm2_r_3", "0"}, {"XForm2", "1"},     {"XForm3", "1"}};
        const double outside = (1 - p[0]) * (1 - p[1]) * (1 - p[2]);
        double unionSurface = 0.0;
        double intersectionSurface = 0.0;
        for (int i = 0; i < 3; ++i) {
            unionSurface += surface[i] * outside / (1 - p[i]);
            intersectionSurface += surface[i] * p[0] * p[1] * p[2] / p[i];
        }
        ParamList unionCase = With(threeScales, {{"ModOp3", "Union"}});
        ParamList intersectionCase = With(threeScales, {{"ModOp3", "Intersection"}});
        cases.push_back({"union of three scales", unionCase, 5.0, 1.0 - outside, unionSurface, perVolume});
        cases.push_back({"intersection of three scales", intersectionCase, 5.0, p[0] * p[1] * p[2],
                         intersectionSurface, perVolume});
    }

    const int M = 1 << 4;
    const double samplesOver2L = (1 << 8) - 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const EndedRun run = RunWith(dir, With(With(OneScale(), c.changes), {{"AbsScale", "true"}}));
        const Summary summary = SummaryOf(run);
        // The summary prints 7 digits: 5e-7 relative.
        EXPECT_NEAR(summary.qmin, (kPi / M) / c.rv1, 1e-6 * summary.qmin);
        EXPECT_NEAR(summary.Vv, c.Vv, 1e-6 * c.Vv);
        // The one-sided difference over h = 0.002 rv(1) / (2^mFFT - 1) misses
        // h/2 C''(0)/C'(0) relative, below h times the grains' surface per volume.
        const double h = 0.002 * c.rv1 / samplesOver2L;
        EXPECT_NEAR(summary.Sv, c.Sv, (h * c.perVolume + 2e-6) * c.Sv);

        // The covariance at r = 0 is the variance p (1 - p) of the combined
        // set; cut at qmax the sum misses at most Porod's tail Sv/(pi qmax).
        const std::vector<Point> points = ReadPoints(CrLfLines(dir.Read("res.dat")), 13);
        ASSERT_FALSE(points.empty());
        const double variance = c.Vv * (1.0 - c.Vv);
        EXPECT_NEAR(InverseTransformAtOrigin(points, kPi / (M * c.rv1)), variance,
                    c.Sv / (kPi * points.back().x) + 1e-6 * variance);
    }
}

// A file step that fails ends the run with one report on standard error that
// names the file and a non-zero exit status, after the console lines up to
// the writing step and none after it; a faulty legend file is found before the
// results file is touched, and a results name that cannot be created before
// anything is computed.
TEST(ProgramRun, FailingFileStepsEndTheRunWithAReport) {
    const std::string formerResults = "former results\r\n";
    enum class ResultsFile { Kept, NotCreated, Unchecked, RefusedAtOnce };
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> prepare;
        const char* out;
        const char* named;  // what the report must name
        ResultsFile results;
    };
    const std::vector<Case> cases = {
        {"legend file of three lines",
         [&](const ScratchDir& dir) {
             dir.Write("legendes_xy.txt", "x\r\ny\r\nz\r\n");
             dir.Write("res.dat", formerResults);
         },
         "res.dat", "legendes_xy.txt", ResultsFile::Kept},
        {"legend file of three lines, the last without its line end",
         [](const ScratchDir& dir) { dir.Write("legendes_xy.txt", "x\ny\nz"); }, "res.dat", "legendes_xy.txt",
         ResultsFile::NotCreated},
        {"legend file that is a folder",
         [&](const ScratchDir& dir) {
             std::filesystem::create_directory(dir.PathOf("legendes_xy.txt"));
             dir.Write("res.dat", formerResults);
         },
         "res.dat", "legendes_xy.txt", ResultsFile::Kept},
        {"results file that is a folder",
         [](const ScratchDir& dir) { std::filesystem::create_directory(dir.PathOf("res.dat")); }, "res.dat",
         "res.dat", ResultsFile::RefusedAtOnce},
        {"results file in a missing folder", [](const ScratchDir&) {}, "'missing/res.dat'", "missing/res.dat",
         ResultsFile::RefusedAtOnce},
        {"results file in a folder that is a file", [](const ScratchDir& dir) { dir.Write("file", ""); },
         "'file/res.dat'", "file/res.dat", ResultsFile::RefusedAtOnce},
        {"empty results file name", [](const ScratchDir&) {}, "''", "OUT", ResultsFile::RefusedAtOnce},
    };
    const std::string lastLine = "SPECIAL MESSAGE Ecriture resultat\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        c.prepare(dir);
        const EndedRun run = RunWith(dir, With(OneScale(), {{"OUT", c.out}}));
        EXPECT_TRUE(run.exited);
        EXPECT_NE(run.exitStatus, 0);
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        if (c.results == ResultsFile::RefusedAtOnce) {
            EXPECT_EQ(run.out, "") << run.out;
            continue;
        }
        ASSERT_GE(run.out.size(), lastLine.size());
        EXPECT_EQ(run.out.substr(run.out.size() - lastLine.size()), lastLine) << run.out;
        if (c.results == ResultsFile::Kept) {
            EXPECT_EQ(dir.Read("res.dat"), formerResults);
        } else if (c.results == ResultsFile::NotCreated) {
            EXPECT_FALSE(dir.Exists("res.dat"));
        }
    }
}

}  // namespace
}  // namespace boolsaxs
