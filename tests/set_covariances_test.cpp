#include "model/model_functions.h"
#include "model/set_covariances.h"
#include "support/hand_filled_model.h"
#include "support/model_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace boolsaxs {
namespace {

using testing_support::BallCovariogram;
using testing_support::BooleanBallCovariance;
using testing_support::EnumeratedCovariance;
using testing_support::EnumeratedFraction;
using testing_support::ScaleInput;
using testing_support::SetupFromScales;

// Radii of constant-size spheres of scales 1, 2, 3; K records the radius of
// each call, so the calls show which scales are evaluated and in which order.
const double kRadius[3] = {10.0, 7.0, 4.0};
std::vector<double> k_calls;

double RecordingBallK(const double& r, const LawRecord& law, const double&) {
    k_calls.push_back(law(3));
    return BallCovariogram(law(3), r);
}

struct OperationCase {
    int op;
    std::vector<double> p;
};

std::vector<OperationCase> OperationCases() {
    const std::vector<std::vector<double>> one = {{0.3}, {0.9}};
    const std::vector<std::vector<double>> two = {{0.2, 0.3}, {0.6, 0.45}};
    const std::vector<std::vector<double>> three = {
        {0.2, 0.3, 0.4}, {0.7, 0.1, 0.5}, {0.05, 0.9, 0.6}};
    std::vector<OperationCase> cases;
    for (const auto* set : {&one, &two, &three}) {
        for (const auto& p : *set) cases.push_back({1, p});
    }
    for (int op : {2, 3, 6}) {
        for (const auto* set : {&two, &three}) {
            for (const auto& p : *set) cases.push_back({op, p});
        }
    }
    for (int op : {4, 5}) {
        for (const auto& p : three) cases.push_back({op, p});
    }
    return cases;
}

// Weights a_i of the members of an intersection of independent sets, when
// the operation is one: q^2 for a member entering through its complement.
bool ProductWeights(int op, const std::vector<double>& p, std::vector<double>& a) {
    a.clear();
    for (std::size_t i = 0; i < p.size(); ++i) {
        const double q = 1.0 - p[i];
        switch (op) {
            case 2: a.push_back(q * q); break;
            case 3: a.push_back(p[i] * p[i]); break;
            case 6: a.push_back(i == 0 ? q * q : p[i] * p[i]); break;
            default: return false;
        }
    }
    return true;
}

TEST(SetCovariances, EveryOperationAgreesWithTheMembershipStatesOfTwoPoints) {
    // Tolerances: the values are at most 1/4 and both sides round a handful
    // of products of numbers below 1, exp and log included.
    const double tol = 1e-13;
    for (const OperationCase& c : OperationCases()) {
        const std::size_t ns = c.p.size();
        SCOPED_TRACE("operation " + std::to_string(c.op) + ", fractions " +
                     ::testing::PrintToString(c.p));
        std::vector<ScaleInput> scales;
        for (std::size_t i = 0; i < ns; ++i) scales.push_back({c.p[i], kRadius[i], 0.0, 1.0});
        RandomSetModel model;
        SetupFromScales(model, "Constant", c.op, scales);

        const double pT = EnumeratedFraction(c.op, c.p);
        EXPECT_NEAR(model.Vv(model.Ns + 1), pT, 1e-15);
        // At r = 0 each Boolean term is p_i q_i and the covariance is the
        // variance pT qT of the set-up.
        EXPECT_NEAR(CovFunction(KFunction, model, 0.0), model.Variance, tol);
        EXPECT_NEAR(model.Variance, pT * (1.0 - pT), tol);

        const std::vector<double> expected_calls =
            c.op == 1 ? std::vector<double>{kRadius[0]}
                      : std::vector<double>(kRadius, kRadius + ns);
        for (double r : {0.0, 3.7, 9.0, 15.0, 25.0}) {
            SCOPED_TRACE("r = " + std::to_string(r));
            std::vector<double> ci;
            for (std::size_t i = 0; i < ns; ++i) {
                ci.push_back(BooleanBallCovariance(c.p[i], kRadius[i], r));
            }
            k_calls.clear();
            const double C = CovFunction(&RecordingBallK, model, r);
            EXPECT_EQ(k_calls, expected_calls);
            EXPECT_NEAR(C, EnumeratedCovariance(c.op, c.p, ci), tol);

            std::vector<double> a;
            if (ProductWeights(c.op, c.p, a)) {
                double with = 1.0;
                double without = 1.0;
                for (std::size_t i = 0; i < ns; ++i) {
                    with *= a[i] + ci[i];
                    without *= a[i];
                }
                EXPECT_NEAR(C, with - without, tol);
            }
            // Beyond every grain diameter each term of each rule holds a zero.
            if (r > 2.0 * kRadius[0]) {
                EXPECT_EQ(C, 0.0);
            }
        }
        FreeModel(model);
    }
}

// A hand-made model of Boolean scales with the given fractions and
// intensities, filled as the set-up fills its per-scale fields.
void FillScales(RandomSetModel& model, const std::vector<double>& p,
                const std::vector<double>& theta) {
    const int ns = static_cast<int>(p.size());
    AllocateHandFilledModel(model, ns, 0, 1);
    for (int i = 1; i <= ns; ++i) {
        const double pi = p[static_cast<std::size_t>(i - 1)];
        model.Vv(i) = pi;
        model.VvSq(i) = pi * pi;
        model.Qv(i) = 1.0 - pi;
        model.QvSq(i) = (1.0 - pi) * (1.0 - pi);
        model.theta(i) = theta[static_cast<std::size_t>(i - 1)];
        model.nu(i) = 1.0;
        model.LawRec(i) = LawRecord{};
    }
}

double k_value = 0.0;
double FixedK(const double&, const LawRecord&, const double&) { return k_value; }

TEST(SetCovariances, BooleanTermTakesTheSeriesStrictlyBelowItsThreshold) {
    RandomSetModel model;
    FillScales(model, {0.0, 0.0}, {1.0, 1.0});  // q^2 = 1, theta = 1: c = exp(K) - 1

    // At the threshold: exp(x) - 1, whose rounding differs from the series.
    k_value = 1e-5;
    ASSERT_GT(std::fabs((std::exp(k_value) - 1.0) - std::expm1(k_value)), 1e-20);
    EXPECT_EQ(CovBoolean1(&FixedK, model, 1.0), std::exp(k_value) - 1.0);

    // Just below it: the series, exact to a few units in the last place.
    k_value = std::nextafter(1e-5, 0.0);
    EXPECT_NEAR(CovBoolean1(&FixedK, model, 1.0), std::expm1(k_value), 4e-21);

    // A negative x also takes the three-term series, which misses x^4/24.
    k_value = -1e-3;
    const double missing = std::expm1(k_value) - CovBoolean1(&FixedK, model, 1.0);
    EXPECT_NEAR(missing, std::pow(k_value, 4) / 24.0, 0.01 * std::pow(k_value, 4) / 24.0);

    // Not-a-number passes on.
    k_value = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(CovBoolean1(&FixedK, model, 1.0)));
    EXPECT_TRUE(std::isnan(CovUnion2(&FixedK, model, 1.0)));
}

TEST(SetCovariances, EmptyScaleAndIsolatedGrain) {
    // Scale 1 empty (q = 1, theta = 0): its term is 0, a union returns the
    // other scale's term exactly and an intersection returns 0.
    RandomSetModel model;
    FillScales(model, {0.0, 0.3}, {0.0, 2e-4});
    k_value = 1500.0;
    const double c2 = BooleanTerm(&FixedK, model, 2, 1.0);
    EXPECT_NEAR(c2, 0.49 * std::expm1(0.3), 1e-15);
    EXPECT_EQ(CovUnion2(&FixedK, model, 1.0), c2);
    EXPECT_EQ(CovInter2(&FixedK, model, 1.0), 0.0);
    // The isolated grain's covariance is the grain covariogram itself.
    EXPECT_EQ(CovGrain1(&FixedK, model, 1.0), 1500.0);
}

}  // namespace
}  // namespace boolsaxs
