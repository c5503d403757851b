// The built program on the shipped examples and on some benchmark cases:
// every compared point of the results file against the curve computed here
// from the tests' own covariograms. The covariance of the combined set comes
// from the probabilities of the Boolean scales, sampled on the program's grid
// (step 2L/(2^mFFT - 1) from r = 0, mirrored), and transformed by direct
// cosine sums in place of a fast transform: Re X_m = (1/N) sum_j C(r_j)
// (cos(2 pi j m/N) + cos(2 pi (j+1) m/N)), I(q_k) = -(2ML)^3/(4 pi)
// (Re X_(k+1) - Re X_(k-1))/k on q_k = pi k/(M L). The curve is divided by
// the variance pT qT, and then by the integral range 4 pi int r^2 C(r) dr /
// (pT qT) unless the absolute scale is asked for. Thinned files hold on line
// i the first point at or beyond x_1 i^(ln P/ln n), the first line point 1.
#include "support/ended_run.h"
#include "support/program_output.h"
#include "support/reference_covariograms.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace boolsaxs {
namespace {

using namespace testing_support;

constexpr double kPi = 3.14159265358979323846;
constexpr unsigned kTimeLimitSeconds = 300;

// One scale of the model: a radius law (or a constant radius), the aspect
// ratio and the volume fraction.
struct Scale {
    RadiusLaw law;        // no density: the constant radius `radius`
    double radius = 0.0;  // the constant radius
    double nu = 1.0;
    double p = 0.0;

    static Scale Constant(double radius, double nu, double p) {
        Scale s;
        s.radius = radius;
        s.nu = nu;
        s.p = p;
        return s;
    }
    // The laws given by their mean radius m and standard deviation d.
    static Scale Gamma(double m, double d, double nu, double p) {
        return Of(GammaLaw(d * d / m, m * m / (d * d)), nu, p);
    }
    static Scale LogNormal(double m, double d, double nu, double p) {
        const double s2 = std::log1p(d * d / (m * m));
        return Of(LogNormalLaw(std::log(m) - 0.5 * s2, std::sqrt(s2)), nu, p);
    }
    static Scale Of(RadiusLaw law, double nu, double p) {
        Scale s;
        s.law = std::move(law);
        s.nu = nu;
        s.p = p;
        return s;
    }

    // E[R^n].
    double Moment(int n) const {
        if (!law.density) return std::pow(radius, n);
        return Integrate([&](double R) { return std::pow(R, n) * law.density(R); }, 0.0, law.upper, 1e-12);
    }

    // The mean covariogram of the grains: the ball overlap averaged over the
    // radius and, for spheroids, over the directions; to 1e-6 or better.
    double K(double r) const {
        auto ball = [&](double s) {
            if (!law.density) return BallOverlap(radius, s);
            return Integrate([&](double R) { return BallOverlap(R, s) * law.density(R); }, 0.5 * s, law.upper,
                             1e-8);
        };
        if (nu == 1.0) return ball(r);
        return nu * Integrate(
                        [&](double t) {
                            const double c = std::cos(t);
                            return std::sin(t) * ball(std::sqrt((1.0 / (nu * nu) - 1.0) * c * c + 1.0) * r);
                        },
                        0.0, kPi / 2.0, 1e-6);
    }
};

enum class Combination { OneScale, Union, IntersectionOfTwoInUnionWithThird };

struct Case {
    const char* file;  // under the source folder
    std::vector<Scale> scales;
    Combination combination;
    int nFFT, mFFT;
    bool logScale, absScale;
    int logShrink;
};

// The centred covariance of the combined set from the probabilities that two
// points r apart both lie in (or both outside) each Boolean scale: both in
// S_i with p_i^2 + c_i, both outside with q_i^2 + c_i, where the centred
// covariance of a Boolean scale of intensity theta is
// c_i = q_i^2 (exp(theta K_i(r)) - 1), theta = -ln(q_i) / K_i(0).
class CombinedSet {
public:
    explicit CombinedSet(const Case& c) : case_(c) {
        for (const Scale& s : c.scales) theta_.push_back(-std::log1p(-s.p) / s.K(0.0));
        const std::vector<double> p = Fractions();
        switch (c.combination) {
            case Combination::OneScale: pT_ = p[0]; break;
            case Combination::Union: {
                double outside = 1.0;
                for (const double f : p) outside *= 1.0 - f;
                pT_ = 1.0 - outside;
                break;
            }
            case Combination::IntersectionOfTwoInUnionWithThird:
                pT_ = 1.0 - (1.0 - p[0] * p[1]) * (1.0 - p[2]);
                break;
        }
    }

    double pT() const { return pT_; }

    double C(double r) const {
        const std::vector<double> p = Fractions();
        std::vector<double> c;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const double q = 1.0 - p[i];
            c.push_back(q * q * std::expm1(theta_[i] * case_.scales[i].K(r)));
        }
        const double qT = 1.0 - pT_;
        switch (case_.combination) {
            case Combination::OneScale: return c[0];
            case Combination::Union: {
                // Both points outside every scale.
                double both = 1.0;
                for (std::size_t i = 0; i < p.size(); ++i) both *= (1.0 - p[i]) * (1.0 - p[i]) + c[i];
                return both - qT * qT;
            }
            case Combination::IntersectionOfTwoInUnionWithThird: {
                // T = S1 n S2: both in T, then both outside T; outside the
                // combined set means outside T and outside S3.
                const double bothInT = (p[0] * p[0] + c[0]) * (p[1] * p[1] + c[1]);
                const double pTwo = p[0] * p[1];
                const double bothOutsideT = 1.0 - 2.0 * pTwo + bothInT;
                const double q3 = 1.0 - p[2];
                return bothOutsideT * (q3 * q3 + c[2]) - qT * qT;
            }
        }
        return 0.0;
    }

private:
    std::vector<double> Fractions() const {
        std::vector<double> p;
        for (const Scale& s : case_.scales) p.push_back(s.p);
        return p;
    }

    const Case& case_;
    std::vector<double> theta_;
    double pT_ = 0.0;
};

// The curve of a case as the results file holds it, point by point.
class ReferenceCurve {
public:
    explicit ReferenceCurve(const Case& c) : set_(c) {
        N_ = 1LL << c.nFFT;
        M_ = 1LL << (c.nFFT - c.mFFT);
        const Scale& first = c.scales[0];
        L_ = first.Moment(4) / first.Moment(3);  // rv(1), the normalisation length
        const double step = 2.0 * L_ / static_cast<double>((1LL << c.mFFT) - 1);
        // Samples until the covariance has fallen below 1e-15 of C(0) (or
        // is 0): what lies beyond adds less than 1e-9 to any point compared.
        const double c0 = set_.C(0.0);
        for (long long j = 0; j < N_ / 2; ++j) {
            const double value = set_.C(static_cast<double>(j) * step);
            samples_.push_back(value);
            if (std::fabs(value) < 1e-15 * c0) break;
        }
        cosines_.resize(static_cast<std::size_t>(N_));
        for (long long i = 0; i < N_; ++i)
            cosines_[static_cast<std::size_t>(i)] = std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(N_));
        const double variance = set_.pT() * (1.0 - set_.pT());
        double scale = 1.0 / variance;
        if (c.absScale) {
            scale *= set_.pT() * (1.0 - set_.pT());
        } else {
            // Simpson's rule over the samples (r^2 C(r) is smooth at 0).
            std::vector<double> f;
            for (std::size_t j = 0; j < samples_.size(); ++j) {
                const double r = static_cast<double>(j) * step;
                f.push_back(r * r * samples_[j]);
            }
            if (f.size() % 2 == 0) f.push_back(0.0);
            double integral = f.front() + f.back();
            for (std::size_t j = 1; j + 1 < f.size(); ++j) integral += (j % 2 == 1 ? 4.0 : 2.0) * f[j];
            integral *= step / 3.0;
            scale /= 4.0 * kPi * integral / variance;
        }
        const double twoML = 2.0 * static_cast<double>(M_) * L_;
        factor_ = scale * twoML * twoML * twoML / (4.0 * kPi);
    }

    double L() const { return L_; }
    long long Points() const { return N_ / 2 - 2; }
    double Q(long long k) const { return kPi * static_cast<double>(k) / (static_cast<double>(M_) * L_); }
    double Y(long long k) const {
        const double difference = static_cast<double>(Transform(k + 1) - Transform(k - 1));
        return -factor_ * difference / static_cast<double>(k);
    }

private:
    long double Transform(long long m) const {
        long double sum = 0.0L;
        long long phase = 0;  // j m mod N
        const long long step = m % N_;
        for (const double c : samples_) {
            const long long next = (phase + step) % N_;
            sum += static_cast<long double>(c) *
                   (cosines_[static_cast<std::size_t>(phase)] + cosines_[static_cast<std::size_t>(next)]);
            phase = next;
        }
        return sum / static_cast<long double>(N_);
    }

    CombinedSet set_;
    long long N_ = 0, M_ = 0;
    double L_ = 0.0;
    double factor_ = 0.0;
    std::vector<double> samples_;
    std::vector<double> cosines_;
};

// The point that line i of n holds after thinning P points of a grid
// proportional to the point number: the first k with k >= i^(ln P/ln n).
// Where that power lies within rounding of a whole number, either.
std::vector<long long> ThinnedPoints(long long i, long long P, int n) {
    if (i == 1) return {1};
    const long double v = std::pow(static_cast<long double>(i), std::log(static_cast<long double>(P)) /
                                                                    std::log(static_cast<long double>(n)));
    const long double whole = std::round(v);
    if (std::fabs(v - whole) < 1e-9L * v)
        return {static_cast<long long>(whole), static_cast<long long>(whole) + 1};
    return {std::min(P, static_cast<long long>(std::ceil(v)))};
}

// Runs the program on the case's parameter file and compares the written
// curve with the reference, beyond the rounding of the printed numbers: in
// the log-log form `tolerance` bounds the difference of ln I, in the linear
// form the difference of I relative to the largest reference value of the
// point and its neighbours (a curve that dips towards 0 has no relative
// error of its own there). Points whose reference lies below `floor` times
// the first are not compared (both computations are then at the level of
// their rounding).
void ExpectReferenceCurve(const Case& c, double tolerance, double floor) {
    SCOPED_TRACE(c.file);
    ScratchDir dir;
    std::filesystem::copy_file(std::string(BOOLSAXS_SOURCE_DIR) + "/" + c.file, dir.PathOf("VELDRIMPAR.xml"));
    const EndedRun run = RunProgramIn(dir.Path(), {}, kTimeLimitSeconds);
    ASSERT_TRUE(run.exited);
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    std::string out_name;
    for (const std::string& name : dir.Names())
        if (name != "VELDRIMPAR.xml") out_name = name;
    ASSERT_FALSE(out_name.empty());
    const int width = c.logScale ? 11 : 13;
    const std::vector<Point> points = ReadPoints(CrLfLines(dir.Read(out_name)), width);

    const ReferenceCurve reference(c);
    const long long P = reference.Points();
    const bool thinned = c.logShrink >= 1000;
    ASSERT_EQ(static_cast<long long>(points.size()), thinned ? c.logShrink : P);

    auto x_of = [&](long long k) { return c.logScale ? std::log(reference.Q(k)) : reference.Q(k); };
    // A printed number is within half a unit of its last decimal (4 or 6 in
    // the mantissa) of the value, and a little more for the reference's own
    // rounding.
    const double unit = c.logScale ? 1e-4 : 1e-6;
    auto printing = [&](double value) { return 0.6 * unit * std::fabs(value); };
    const double first = reference.Y(1);
    int compared = 0;
    auto compare = [&](std::size_t line, long long k) {
        const double expected = reference.Y(k);
        if (std::fabs(expected) < floor * std::fabs(first)) return;
        if (c.logScale) {
            ASSERT_GT(expected, 0.0) << "point " << k;
            const double lnExpected = std::log(expected);
            EXPECT_NEAR(points[line].y, lnExpected, tolerance + printing(lnExpected))
                << "line " << line + 1 << ", point " << k;
        } else {
            double scale = std::fabs(expected);
            if (k > 1) scale = std::max(scale, std::fabs(reference.Y(k - 1)));
            if (k < P) scale = std::max(scale, std::fabs(reference.Y(k + 1)));
            EXPECT_NEAR(points[line].y, expected, tolerance * scale + printing(expected))
                << "line " << line + 1 << ", point " << k;
        }
        ++compared;
    };

    if (thinned) {
        for (std::size_t line = 0; line < points.size(); ++line) {
            const long long i = static_cast<long long>(line) + 1;
            std::vector<long long> candidates = ThinnedPoints(i, P, c.logShrink);
            long long k = candidates.front();
            // Where neighbouring points cannot be told apart by the printed
            // x, the point is taken as the rule gives it.
            const bool distinct = std::log1p(1.0 / static_cast<double>(k)) > 3.0 * printing(x_of(k));
            if (distinct) {
                bool found = false;
                for (const long long candidate : candidates) {
                    if (std::fabs(points[line].x - x_of(candidate)) <= printing(x_of(candidate))) {
                        k = candidate;
                        found = true;
                    }
                }
                EXPECT_TRUE(found) << "line " << i << " x " << points[line].x << ", expected point " << k
                                   << " at " << x_of(k);
            }
            compare(line, k);
        }
    } else {
        // Every point of the low end, then points spaced by 1 %.
        for (long long k = 1; k <= P; k = std::max(k + 1, k + k / 100)) {
            const std::size_t line = static_cast<std::size_t>(k - 1);
            EXPECT_NEAR(points[line].x, x_of(k), printing(x_of(k))) << "line " << k;
            compare(line, k);
        }
    }
    EXPECT_GT(compared, 200);
}

TEST(ReferenceCurves, OneScaleOfSpheres) {
    ExpectReferenceCurve({"examples/spheres-one-scale.xml", {Scale::Constant(10.0, 1.0, 0.2)},
                          Combination::OneScale, 14, 10, false, true, 0},
                         1e-3, 1e-12);
}

TEST(ReferenceCurves, OneScaleOfGammaSpheroids) {
    ExpectReferenceCurve({"examples/spheroids-gamma.xml", {Scale::Gamma(10.0, 3.0, 0.5, 0.15)},
                          Combination::OneScale, 12, 8, true, false, 0},
                         1e-3, 1e-12);
}

TEST(ReferenceCurves, ThreeScalesOfLogNormalSpheresThinned) {
    ExpectReferenceCurve({"examples/three-scales-lognormal.xml",
                          {Scale::LogNormal(5.0, 1.0, 1.0, 0.3), Scale::LogNormal(20.0, 4.0, 1.0, 0.2),
                           Scale::LogNormal(50.0, 10.0, 1.0, 0.1)},
                          Combination::IntersectionOfTwoInUnionWithThird, 18, 10, true, false, 1000},
                         1e-3, 1e-12);
}

TEST(ReferenceCurves, OneScaleOfLogNormalSpheroids) {
    ExpectReferenceCurve({"bench/cases/spheroids-lognormal-nfft14.xml", {Scale::LogNormal(10.0, 3.0, 0.5, 0.15)},
                          Combination::OneScale, 14, 9, false, false, 0},
                         1e-3, 1e-12);
}

TEST(ReferenceCurves, OneScaleOfLogNormalSpheresThinnedFromMorePoints) {
    ExpectReferenceCurve({"bench/cases/thinned-loglog-nfft20.xml", {Scale::LogNormal(10.0, 2.0, 1.0, 0.2)},
                          Combination::OneScale, 20, 12, true, false, 2000},
                         1e-3, 1e-12);
}

}  // namespace
}  // namespace boolsaxs
