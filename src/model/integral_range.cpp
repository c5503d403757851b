#include "model/integral_range.h"

#include "model/model_functions.h"
#include "model/set_operation.h"
#include "model/spheroid_covariograms.h"
#include "slatec/slatec.h"
#include "text/console.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace boolsaxs {
namespace {

constexpr int kQuadratureLimit = 10000;

// The checking integral. Each piece to a relative 1e-10 of itself, or to
// 1e-13 of what the pieces before it gathered, whichever is larger; the part
// below a distance is taken without evaluating the covariance there once it
// is at most 1e-10 of what is gathered above it. Some hundred pieces then
// keep the integral well within 1e-9 of its value, in any unit of length.
constexpr int kPieceLimit = 1000;
constexpr double kPieceRelative = 1e-10;
constexpr double kGatheredRelative = 1e-13;
constexpr double kNegligibleBelow = 1e-10;

// Doublings beyond the largest length of the scales while the pieces still
// count; what remains of a covariance that has not died out by then goes to
// one semi-infinite quadrature.
constexpr int kMaxDoublings = 64;

// The result of the search and quadrature is kept where it is within this of
// the checking integral.
constexpr double kAgreement = 1e-8;

// The quadrature's work space, allocated once for the process on first use.
QuadratureWorkspace& IRangeWorkspace() {
    static QuadratureWorkspace workspace(kQuadratureLimit);
    return workspace;
}

QuadratureWorkspace& CheckWorkspace() {
    static QuadratureWorkspace workspace(kPieceLimit);
    return workspace;
}

double CovarianceAt(double r) { return CovFunction(KFunction, *IRangeModel, r); }

// r^2 C(r), the integrand from 0.
double RSquaredCovariance(const double& r) { return (r * r) * CovarianceAt(r); }

// r^3 C(r) at r = e^u: the integrand of r^2 C(r) dr in u = ln r.
double RCubedCovarianceInLog(const double& u) {
    const double r = std::exp(u);
    return (r * r * r) * CovarianceAt(r);
}

// r^2 C(r) at r = s t, times s = IRangeScale: the integrand of r^2 C(r) dr
// in t = r/s.
double ScaledRSquaredCovariance(const double& t) { return IRange2_Integrand(t) * IRangeScale; }

// One piece of the checking integral by adaptive 21-point Gauss-Kronrod
// quadrature; silent, and its estimate is used even where the tolerance was
// not met.
double Piece(SlatecIntegrand f, double a, double b, double epsabs) {
    return QuietDQAG(f, a, b, epsabs, kPieceRelative, CheckWorkspace());
}

// The absolute tolerance of a piece: a small part of what is gathered (0 while
// that is not a finite number).
double GatheredTolerance(double gathered) {
    const double tol = kGatheredRelative * std::fabs(gathered);
    return std::isfinite(tol) ? tol : 0.0;
}

// Lengths at which the covariance changes its form: for every scale that
// takes part and is not empty, its rg and twice its r76 times the smaller and
// the larger aspect ratio (for grains of one size, the distances at which a
// grain stops meeting its translate in some and in every direction); sorted,
// without repeats, finite and positive only.
std::vector<double> ScaleLengths(const RandomSetModel& model) {
    const int used = ScalesThatEnter(model);
    std::vector<double> lengths;
    for (int i = 1; i <= used; ++i) {
        if (model.theta(i) == 0.0) continue;  // an empty scale adds nothing to C
        const double nu = model.nu(i);
        const double diameter = 2.0 * model.r76(i);
        for (double x : {model.rg(i), diameter * std::min(1.0, nu), diameter * std::max(1.0, nu)}) {
            if (x > 0.0 && std::isfinite(x)) lengths.push_back(x);
        }
    }
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    return lengths;
}

// The checking integral of r^2 C(r) over [0, +inf).
//
// It runs over the scales' own lengths, not from r76 of scale 1 alone: a
// scale much smaller than scale 1, or a scale 1 that is empty, holds its
// covariance far below r76(1), where a search that only doubles from there
// does not look. Between the lengths the pieces are taken in ln r, at most a
// factor 2 wide, where r^3 C(r) is smooth whatever the spread of the sizes.
// No tolerance is an absolute number: each is relative to the piece itself or
// to what the pieces before it gathered, so that radii written in another
// unit of length scale the result and change nothing else.
//
// The pieces are taken from the largest length down. As |C| <= C(0), the
// variance, the part below a distance x is at most variance x^3/3; once that
// is negligible beside what is gathered, it is taken as variance x^3/3 (C is
// close to the variance there), and the covariance is not evaluated at such
// small distances. Otherwise the last piece, from 0 to the smallest length,
// is taken in r, where C is smooth and close to the variance. Beyond the
// largest length the covariance decays: doublings follow while a piece still
// counts, and the rest is one semi-infinite quadrature.
double CheckingIntegral(const RandomSetModel& model) {
    const std::vector<double> lengths = ScaleLengths(model);
    if (lengths.empty()) return 0.0;  // no scale holds grains: C is 0
    const double variance = model.Variance;
    auto negligible_below = [variance](double x, double gathered) {
        return gathered > 0.0 && variance * (x * x * x) / 3.0 <= kNegligibleBelow * gathered;
    };
    double total = 0.0;
    bool reached_origin = true;
    for (std::size_t k = lengths.size() - 1; k >= 1 && reached_origin; --k) {
        const double a = std::log(lengths[k - 1]);
        const double b = std::log(lengths[k]);
        const int n = std::max(1, static_cast<int>(std::ceil((b - a) / std::log(2.0))));
        for (int j = n; j >= 1; --j) {
            const double hi = j == n ? lengths[k] : std::exp(a + (b - a) * j / n);
            if (negligible_below(hi, total)) {
                total += variance * (hi * hi * hi) / 3.0;
                reached_origin = false;
                break;
            }
            const double lo = j == 1 ? a : a + (b - a) * (j - 1) / n;
            total += Piece(&RCubedCovarianceInLog, lo, std::log(hi), GatheredTolerance(total));
        }
    }
    if (reached_origin) {
        const double x = lengths.front();
        if (negligible_below(x, total)) {
            total += variance * (x * x * x) / 3.0;
        } else {
            total += Piece(&RSquaredCovariance, 0.0, x, GatheredTolerance(total));
        }
    }
    double s = lengths.back();
    for (int k = 0; k < kMaxDoublings; ++k) {
        const double piece =
            Piece(&RCubedCovarianceInLog, std::log(s), std::log(2.0 * s), GatheredTolerance(total));
        total += piece;
        s = 2.0 * s;
        if (!(std::fabs(piece) > kGatheredRelative * std::fabs(total))) break;
    }
    IRangeScale = s;
    const double rest = QuietDQAGI(&ScaledRSquaredCovariance, 1.0, GatheredTolerance(total),
                                   kPieceRelative, CheckWorkspace());
    return total + rest;
}

// DQAGI of IRange2_Integrand over [0, +inf) with IRangeScale = s; an abnormal
// return writes its line. The estimate, as returned.
double IntegrateAtScale(double s) {
    IRangeScale = s;
    double result = 0.0;
    double abserr = 0.0;
    int neval = 0;
    int ier = 0;
    int last = 0;
    DQAGI(&IRange2_Integrand, 0.0, 1, 1e-6, 1e-8, result, abserr, neval, ier, kQuadratureLimit,
          4 * kQuadratureLimit, last, IRangeWorkspace());
    if (ier != 0) FreeFormLine().Text("IRange2 : ier DQAGI = ").Int(ier).Write();
    return result;
}

}  // namespace

double IRange2_Integrand(const double& t) {
    const double x = t * IRangeScale;
    return (x * x) * CovFunction(KFunction, *IRangeModel, x);
}

double SearchIntegralRangeScale(double x0) {
    // x_k = 2^k x0 for k = 1 .. 10; the first with F(x_(k-1)) > F(x_k), else x_10.
    double x = x0;
    double previous = IRange2_Integrand(x);
    for (int k = 1; k <= 10; ++k) {
        x = 2.0 * x;
        const double current = IRange2_Integrand(x);
        if (previous > current) break;
        previous = current;
    }
    return x;
}

void ComputeIntegralRange(RandomSetModel& model, bool isolated_grains) {
    if (isolated_grains) {
        model.IRange = model.Vgrain(1) * model.Vgrain(1);
        return;
    }
    IRangeModel = &model;
    IRangeScale = 1.0;
    const double s = SearchIntegralRangeScale(model.r76(1));
    const double searched = 12.566370614359172 * IntegrateAtScale(s) * s;

    // The search and quadrature above see only what lies near r76(1), and
    // their absolute tolerance is a number of squared length units. The
    // checking integral sees every scale at its own length, weighs the far
    // tail of the covariograms by r^3, and is free of the unit of length; its
    // evaluations write no diagnostic line, so a run writes the same lines
    // whichever result it keeps. The searched result stays where the two
    // agree, and is replaced where they do not.
    double checked = 0.0;
    {
        const CheckingIntegralScope scope;
        checked = 12.566370614359172 * CheckingIntegral(model);
    }
    const bool agree = std::fabs(searched - checked) <= kAgreement * std::fabs(checked);
    const double integral = std::isfinite(checked) && !agree ? checked : searched;
    IRangeScale = s;
    model.IRange = integral / model.Variance;
}

}  // namespace boolsaxs
