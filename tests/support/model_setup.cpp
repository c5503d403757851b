/*
 * Builds model inputs and reference values for the tests. Per-scale inputs are split into
 * one-based arrays for SetupModel. Ball and Boolean covariances come in closed form. A combined
 * set's fraction and covariance come from enumerating every inside/outside state of the scales.
 */
#include "support/model_setup.h"

#include <cmath>
#include <cstddef>

namespace boolsaxs::testing_support {

OneBasedArray<double> MakeArray(const std::vector<double>& values) {
    OneBasedArray<double> array;
    array.Allocate(static_cast<long long>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        array(static_cast<long long>(i) + 1) = values[i];
    }
    return array;
}

void SetupFromScales(RandomSetModel& model, const std::string& law, int set_operation,
                     const std::vector<ScaleInput>& scales, int mean_and_deviation,
                     const std::string& norm_x) {
    std::vector<double> vv, p1, p2, nu;
    for (const ScaleInput& s : scales) {
        vv.push_back(s.vv);
        p1.push_back(s.p1);
        p2.push_back(s.p2);
        nu.push_back(s.nu);
    }
    SetupModel(model, 1024, 8, 0, 0, law, static_cast<int>(scales.size()), set_operation,
               MakeArray(vv), MakeArray(p1), MakeArray(p2), MakeArray(nu), mean_and_deviation,
               norm_x, 0, "out.txt");
}

// Overlap volume of a ball and its translate by r: 4πR³/3 at r = 0, falling to 0 at r = 2R; R = 1,
// r = 1 gives 4π/3 · 5/16.
double BallCovariogram(double R, double r) {
    if (r > 2.0 * R) return 0.0;
    const double pi = std::acos(-1.0);
    return 4.0 * pi / 3.0 * R * R * R * (1.0 - 0.75 * r / R + r * r * r / (16.0 * R * R * R));
}

double BooleanBallCovariance(double p, double R, double r) {
    const double q = 1.0 - p;
    // theta makes 1 - exp(-theta K(0)) equal p, so at r = 0 the covariance is q²(1/q - 1) = pq; p
    // must stay below 1.
    const double theta = -std::log1p(-p) / BallCovariogram(R, 0.0);
    return q * q * std::expm1(theta * BallCovariogram(R, r));
}

bool InCombinedSet(int set_operation, const std::vector<bool>& s) {
    const std::size_t n = s.size();
    // Case 6 reads s[2] only when three scales are given; cases 4 and 5 always read three entries,
    // and an unknown operation gives false.
    switch (set_operation) {
        case 1: return s[0];
        case 2: {
            bool any = false;
            for (bool b : s) any = any || b;
            return any;
        }
        case 3: {
            bool all = true;
            for (bool b : s) all = all && b;
            return all;
        }
        case 4: return (s[0] && s[1]) || (!s[0] && s[2]);
        case 5: return (s[0] && s[1]) || s[2];
        case 6: return !s[0] && s[1] && (n < 3 || s[2]);
        default: return false;
    }
}

double EnumeratedFraction(int set_operation, const std::vector<double>& p) {
    const std::size_t n = p.size();
    double total = 0.0;
    // Bit i of state says whether the point lies in scale i; scales count as independent, so p =
    // {0.5, 0.2} with union gives 1 - 0.5·0.8 = 0.6.
    for (unsigned state = 0; state < (1u << n); ++state) {
        std::vector<bool> in(n);
        double probability = 1.0;
        for (std::size_t i = 0; i < n; ++i) {
            in[i] = ((state >> i) & 1u) != 0;
            probability *= in[i] ? p[i] : 1.0 - p[i];
        }
        if (InCombinedSet(set_operation, in)) total += probability;
    }
    return total;
}

double EnumeratedCovariance(int set_operation, const std::vector<double>& p,
                            const std::vector<double>& c) {
    const std::size_t n = p.size();
    double both = 0.0;
    for (unsigned sx = 0; sx < (1u << n); ++sx) {
        for (unsigned sy = 0; sy < (1u << n); ++sy) {
            std::vector<bool> x(n), y(n);
            double probability = 1.0;
            for (std::size_t i = 0; i < n; ++i) {
                x[i] = ((sx >> i) & 1u) != 0;
                y[i] = ((sy >> i) & 1u) != 0;
                const double q = 1.0 - p[i];
                // For each scale the joint probabilities p²+c, q²+c and pq-c twice add to 1, with
                // c that scale's covariance.
                if (x[i] && y[i]) {
                    probability *= p[i] * p[i] + c[i];
                } else if (!x[i] && !y[i]) {
                    probability *= q * q + c[i];
                } else {
                    probability *= p[i] * q - c[i];
                }
            }
            if (InCombinedSet(set_operation, x) && InCombinedSet(set_operation, y)) {
                both += probability;
            }
        }
    }
    const double pT = EnumeratedFraction(set_operation, p);
    // Subtracting pT² turns the joint probability into a covariance; with every c zero the result
    // is 0.
    return both - pT * pT;
}

}  // namespace boolsaxs::testing_support
