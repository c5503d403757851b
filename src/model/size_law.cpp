#include "model/size_law.h"

#include "model/grain_covariograms.h"
#include "slatec/slatec.h"
#include "system/process.h"
#include "text/console.h"
#include "text/fixed_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace boolsaxs {
namespace {

constexpr double kFourPiOverThree = 4.1887902047863905;
constexpr double kEightPi = 25.132741228718345;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrtTwoPi = 2.5066282746310002;

// ln Gamma(k) of the last shapes asked for in this thread: the tail bound is
// formed at every distance of a scale.
double LogGammaOfShape(double k) {
    struct Known {
        double k = 0.0;
        double value = 0.0;
    };
    thread_local Known known[4];
    thread_local int next = 0;
    for (const Known& entry : known) {
        if (entry.k == k && k > 0.0) return entry.value;
    }
    const double value = AccurateLogGamma(k);
    known[next] = {k, value};
    next = (next + 1) % 4;
    return value;
}

}  // namespace

std::optional<SizeLaw> SizeLawNamed(std::string_view text) {
    for (const SizeLawName& name : kSizeLawNames) {
        if (SameText(text, name.text)) return name.law;
    }
    return std::nullopt;
}

LawRecord MakeLawRecord(std::optional<SizeLaw> law, bool by_mean_and_deviation, double p1,
                        double p2) {
    LawRecord rec;
    if (law == SizeLaw::kConstant) {
        rec(3) = p1;
    } else if (law == SizeLaw::kExponential) {
        rec(1) = p1;
    } else if (law == SizeLaw::kGamma) {
        if (by_mean_and_deviation) {
            rec(1) = (p2 * p2) / p1;           // scale: variance over mean
            rec(2) = (p1 * p1) / (p2 * p2);    // shape: (mean / deviation)^2
        } else {
            rec(1) = p1;
            rec(2) = p2;
        }
    } else if (law == SizeLaw::kLogNormal) {
        if (by_mean_and_deviation) {
            const double ratio = p2 / p1;
            const double L = std::log(ratio * ratio + 1.0);  // sigma^2 of ln R
            rec(3) = std::log(p1) - 0.5 * L;
            rec(4) = std::sqrt(L);
        } else {
            rec(3) = p1;
            rec(4) = p2;
        }
    }
    return rec;
}

GrainMoments GrainMomentsOf(SizeLaw law, const LawRecord& rec, double nu) {
    GrainMoments m;
    const double Rf = std::sqrt((nu * nu + 2.0) / 5.0);
    if (law == SizeLaw::kConstant) {
        const double a = rec(3);
        m.rv = a;
        m.rg = Rf * a;
        m.r76 = a;
        m.Vgrain = (kFourPiOverThree * nu) * (a * a * a);
    } else if (law == SizeLaw::kExponential) {
        const double b = rec(1);
        m.rv = 4.0 * b;
        m.rg = Rf * b;
        m.r76 = 7.0 * b;
        m.Vgrain = (kEightPi * nu) * (b * b * b);
    } else if (law == SizeLaw::kGamma) {
        const double a = rec(1);
        const double k = rec(2);
        m.rv = (k + 3.0) * a;
        m.rg = (Rf * a) * k;
        m.r76 = (k + 6.0) * a;
        m.Vgrain = ((((kFourPiOverThree * nu) * (a * a * a)) * (k + 2.0)) * (k + 1.0)) * k;
    } else {  // log-normal
        const double mu = rec(3);
        const double s2 = rec(4) * rec(4);
        m.rv = std::exp(mu + 3.5 * s2);
        m.rg = Rf * std::exp(mu + 0.5 * s2);
        m.r76 = std::exp(mu + 6.5 * s2);
        m.Vgrain = (kFourPiOverThree * nu) * std::exp(3.0 * mu + 4.5 * s2);
    }
    return m;
}

bool HasFixedRadius(SizeLaw law) { return law == SizeLaw::kConstant; }

std::optional<double> LargestGrainDiameter(SizeLaw law, const LawRecord& rec, double nu) {
    if (law != SizeLaw::kConstant) return std::nullopt;
    return 2.0 * std::fabs(rec(3)) * std::max(1.0, nu);
}

double MeanRadius(SizeLaw law, const LawRecord& rec) {
    switch (law) {
        case SizeLaw::kConstant: return rec(3);
        case SizeLaw::kExponential: return rec(1);
        case SizeLaw::kGamma: return rec(1) * rec(2);
        case SizeLaw::kLogNormal: return std::exp(rec(3) + 0.5 * rec(4) * rec(4));
    }
    return 0.0;
}

KFunctionPtr GrainCovariogramOf(SizeLaw law) {
    switch (law) {
        case SizeLaw::kConstant: return &KConst;
        case SizeLaw::kExponential: return &KExp;
        case SizeLaw::kGamma: return &KGamma;
        case SizeLaw::kLogNormal: return &KLogNormal;
    }
    return nullptr;
}

void ChooseKFunction(std::optional<SizeLaw> law, std::string_view text) {
    if (law) {
        KFunction = GrainCovariogramOf(*law);
    } else {
        FreeFormLine().Text("Unknown distribution law : ").Text(TrimRight(text)).Write();
        EndRun();
    }
}

bool SecondParameterMustBePositive(SizeLaw law) {
    return law == SizeLaw::kGamma || law == SizeLaw::kLogNormal;
}

bool FirstOwnParameterIsLength(SizeLaw law) {
    return law == SizeLaw::kConstant || law == SizeLaw::kExponential || law == SizeLaw::kGamma;
}

// Far out the size-averaged covariogram is bounded by the law's tail beyond
// the distance. With h = d(t) r/2, the ball covariogram at d(t) r is
// (4 pi/3) (R^3 - 1.5 h R^2 + 0.5 h^3) = (4 pi/3) (R - h)^2 (R + h/2) for
// R >= h and 0 below, so the mean over the radius is (4 pi/3) A(h) with
//   A(h) = E[(R - h)^2 (R + h/2); R >= h] = int_0^inf y^2 (y + 1.5 h) f(h + y) dy,
// f the radius density; A falls as h grows. As d(t)^2 = (1/nu^2 - 1) cos^2 t
// + 1 lies between 1 and 1/nu^2, h >= h0 = r/(2 max(1, nu)) at every angle,
// and as the weight sin t has integral 1 over [0, pi/2],
//   K(r) <= (4 pi/3) nu A(h0),  K(0) = (4 pi/3) nu E[R^3],  K(r)/K(0) <= A(h0)/E[R^3].
// Where the density beyond h0 falls at least as fast as f(h0) e^(-beta y),
// A(h0) <= f(h0) (6/beta^4 + 3 h0/beta^3):
// - Exponential (mean b): f(h0 + y) = f(h0) e^(-y/b), and with y0 = h0/b the
//   bound is exact: A(h0)/E[R^3] = e^(-y0) (1 + y0/2).
// - Gamma (scale a, shape k), y0 = h0/a: (1 + y/h0)^(k-1) <= e^((k-1) y/h0)
//   for k >= 1 (and <= 1 for k < 1), so beta = (1 - max(k-1, 0)/y0)/a where
//   positive, and with E[R^3] = a^3 k (k+1) (k+2)
//   A(h0)/E[R^3] <= y0^(k-1) e^(-y0)/Gamma(k) (6/b^4 + 3 y0/b^3)/(k (k+1) (k+2)),
//   b = a beta. (A(h0) <= E[R^3] bounds the ratio by 1 in every case.)
// - Log-Normal (mu, sigma), L = ln h0 - mu > 0: with ln(h0 + y) = ln h0 + w,
//   (L + w)^2 >= L^2 + 2 L w, so f(h0 + y) <= f(h0) (1 + y/h0)^(-p),
//   p = 1 + L/sigma^2; for p > 4 the Beta integrals give, with
//   E[R^3] = e^(3 mu + 4.5 sigma^2),
//   A(h0)/E[R^3] <= e^(-(L - 3 sigma^2)^2/(2 sigma^2))/(sigma sqrt(2 pi))
//                   (6/((p-1)(p-2)(p-3)(p-4)) + 3/((p-1)(p-2)(p-3))),
//   and in any case, from (R - h)^2 (R + h/2) <= R^3, the third moment beyond
//   h0: A(h0)/E[R^3] <= erfc((L - 3 sigma^2)/(sigma sqrt 2))/2.
// Outside the ranges of the values the bound is +infinity (no bound).
double SizeLawTailBound(SizeLaw branch, double r, const LawRecord& law, double nu) {
    constexpr double kNoBound = std::numeric_limits<double>::infinity();
    if (!(r >= 0.0 && std::isfinite(r) && nu > 0.0 && std::isfinite(nu))) return kNoBound;
    const double h0 = r / (2.0 * std::max(1.0, nu));
    switch (branch) {
        case SizeLaw::kExponential: {
            const double b = law(1);
            if (!(b > 0.0 && std::isfinite(b))) return kNoBound;
            const double y0 = h0 / b;
            return std::exp(-y0) * (1.0 + 0.5 * y0);
        }
        case SizeLaw::kGamma: {
            const double a = law(1);
            const double k = law(2);
            if (!(a > 0.0 && std::isfinite(a) && k > 0.0 && std::isfinite(k))) return kNoBound;
            const double y0 = h0 / a;
            const double b = 1.0 - std::max(k - 1.0, 0.0) / y0;
            if (!(b > 0.0)) return 1.0;
            const double density = std::exp((k - 1.0) * std::log(y0) - y0 - LogGammaOfShape(k));
            return std::min(1.0, density * (6.0 / (b * b * b * b) + 3.0 * y0 / (b * b * b)) /
                                     (k * (k + 1.0) * (k + 2.0)));
        }
        case SizeLaw::kLogNormal: {
            const double mu = law(3);
            const double sigma = law(4);
            if (!(sigma > 0.0 && std::isfinite(sigma) && std::isfinite(mu))) return kNoBound;
            if (!(h0 > 0.0)) return 1.0;
            const double s2 = sigma * sigma;
            const double l = std::log(h0) - mu;
            const double z = (l - 3.0 * s2) / sigma;
            const double third_moment = 0.5 * std::erfc(z / kSqrt2);
            const double p = 1.0 + l / s2;
            if (!(p > 4.0)) return third_moment;
            const double p3 = (p - 1.0) * (p - 2.0) * (p - 3.0);
            const double density = std::exp(-0.5 * z * z) / (sigma * kSqrtTwoPi);
            return std::min(third_moment, density * (6.0 / (p3 * (p - 4.0)) + 3.0 / p3));
        }
        case SizeLaw::kConstant: break;
    }
    return kNoBound;
}

bool NarrowGammaLaw(double k) { return k + 3.0 > kGammaArgumentBound; }

}  // namespace boolsaxs
