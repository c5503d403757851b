/*
 * Checks what the model set-up derives from its inputs and how the set-up ends. SetupFromScales
 * fills each scale's law record, moments, grain volume and Boolean intensity, and fills the extra
 * slot Ns+1 with the combined set's fractions for the chosen set operation; the expected values
 * come from closed forms worked out in the test data. On a model, a set-up and a FreeModel must
 * alternate once each. Bad laws, scale counts and operation codes end the process with code 0 and
 * a fixed message, which is checked in child processes.
 */
#include "model/model_functions.h"
#include "model/random_set_model.h"
#include "model/set_covariances.h"
#include "support/model_setup.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace boolsaxs {
namespace {

using testing_support::ScaleInput;
using testing_support::SetupFromScales;

const double kPi = std::acos(-1.0);
// Stands for law inputs that the set-up never reads; any arithmetic on it would turn the checked
// moments into NaN.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Relative agreement to a few units of rounding in a chain of about ten
// operations, exp and log included.
void ExpectRel(double actual, double expected, const char* what) {
    // A zero expected value leaves no tolerance, so the callers compare exact zeros with EXPECT_EQ
    // instead.
    EXPECT_NEAR(actual, expected, 1e-13 * std::fabs(expected)) << what;
}

// One law and its expected results: the set-up inputs, the law record slots 1 to 4 (0 meaning the
// slot stays empty), and rv, rg, r76 and the grain volume.
struct RecordCase {
    const char* name;
    const char* law;
    int mean_and_deviation;
    ScaleInput scale;
    LawRecord rec;
    double rv, rg, r76, vgrain;
};

// Moments of the radius laws from their closed forms: E[R^4]/E[R^3],
// sqrt((2 + nu^2)/5) E[R], E[R^7]/E[R^6] and (4 pi/3) nu E[R^3].
std::vector<RecordCase> RecordCases() {
    // For mean 10 and deviation 5, the log-normal needs sigma^2 = ln(1 + 5^2/10^2) = ln 1.25, and
    // mu = ln 10 - sigma^2/2 so that e^(mu + sigma^2/2) is 10.
    const double ln125 = std::log(1.25);
    // Scale 2.5 and shape 4 give rv = a(k+3) = 17.5, r76 = a(k+6) = 25, and E[R^3] = 15.625 x 120
    // = 1875, so Vgrain = 2500 pi.
    LawRecord gamma;
    gamma(1) = 2.5;
    gamma(2) = 4.0;
    LawRecord lognormal;
    lognormal(3) = std::log(10.0) - 0.5 * ln125;
    lognormal(4) = std::sqrt(ln125);
    // With mu 2, sigma 0.5 and aspect 1.5: rv = e^(mu + 3.5 sigma^2), r76 = e^(mu + 6.5 sigma^2),
    // and Vgrain takes E[R^3] = e^(3 mu + 4.5 sigma^2).
    LawRecord lognormal_own;
    lognormal_own(3) = 2.0;
    lognormal_own(4) = 0.5;
    LawRecord exponential;
    exponential(1) = 10.0;
    LawRecord constant;
    constant(3) = 10.0;
    return {
        // Gamma with mean 10 and deviation 5: scale 2.5, shape 4;
        // E[R^n] = a^n k (k+1)...(k+n-1).
        {"gamma by mean and deviation", "Gamma", 1, {0.3, 10.0, 5.0, 1.0}, gamma, 17.5,
         10.0 * std::sqrt(0.6), 25.0, 2500.0 * kPi},
        {"gamma by its own parameters", "Gamma", 0, {0.3, 2.5, 4.0, 1.0}, gamma, 17.5,
         10.0 * std::sqrt(0.6), 25.0, 2500.0 * kPi},
        {"a flag of 2 means the law's own parameters", "Gamma", 2, {0.3, 2.5, 4.0, 1.0}, gamma,
         17.5, 10.0 * std::sqrt(0.6), 25.0, 2500.0 * kPi},
        // Log-normal with mean 10 and deviation 5: sigma^2 = ln 1.25 and
        // E[R^n] = 10^n 1.25^(n(n-1)/2).
        {"log-normal by mean and deviation", "Log-Normal", 1, {0.3, 10.0, 5.0, 1.0}, lognormal,
         10.0 * std::pow(1.25, 3), 10.0 * std::sqrt(0.6), 10.0 * std::pow(1.25, 6),
         4.0 * kPi / 3.0 * 1000.0 * std::pow(1.25, 3)},
        {"log-normal by its own parameters, elongated", "Log-Normal", 0, {0.3, 2.0, 0.5, 1.5},
         lognormal_own, std::exp(2.0 + 3.5 * 0.25), std::sqrt((2.0 + 2.25) / 5.0) * std::exp(2.125),
         std::exp(2.0 + 6.5 * 0.25), 4.0 * kPi / 3.0 * 1.5 * std::exp(6.0 + 4.5 * 0.25)},
        // Exponential with mean b: E[R^n] = n! b^n; its second input is never read.
        {"exponential", "Exponential", 1, {0.3, 10.0, kNaN, 1.0}, exponential, 40.0,
         10.0 * std::sqrt(0.6), 70.0, 8000.0 * kPi},
        {"constant prolate", "Constant", 0, {0.3, 10.0, kNaN, 2.0}, constant, 10.0,
         10.0 * std::sqrt(1.2), 10.0, 4.0 * kPi / 3.0 * 2000.0},
    };
}

TEST(SetupModel, LawRecordsMomentsAndIntensityOfEachLaw) {
    for (const RecordCase& c : RecordCases()) {
        SCOPED_TRACE(c.name);
        RandomSetModel model;
        SetupFromScales(model, c.law, 1, {c.scale}, c.mean_and_deviation);
        for (int slot = 1; slot <= 4; ++slot) {
            // A slot the law leaves empty must stay exactly 0, not merely small.
            if (c.rec(slot) == 0.0) {
                EXPECT_EQ(model.LawRec(1)(slot), 0.0) << "slot " << slot;
            } else {
                ExpectRel(model.LawRec(1)(slot), c.rec(slot), "law record slot");
            }
        }
        ExpectRel(model.rv(1), c.rv, "rv");
        ExpectRel(model.rg(1), c.rg, "rg");
        ExpectRel(model.r76(1), c.r76, "r76");
        ExpectRel(model.Vgrain(1), c.vgrain, "Vgrain");
        // The intensity is the one for which 1 - exp(-theta Vgrain) equals the fraction 0.3.
        ExpectRel(model.theta(1), -std::log(0.7) / c.vgrain, "theta");
        EXPECT_EQ(model.nu(1), c.scale.nu);
        FreeModel(model);
    }
}

// Operation code, the scales' fractions in order, and the expected fraction pT of the combined
// set.
struct TotalsCase {
    int op;
    std::vector<double> p;
    double pT;
};

TEST(SetupModel, TotalsAndVarianceOfTheCombinedSet) {
    // How the expected values are formed: 1 takes scale 1, 2 the union, 3 the intersection, 6 the
    // complement of scale 1 met with the others, 4 scale 1 with 2 joined to its complement with 3,
    // and 5 the intersection of 1 and 2 joined with 3: 1 - (1 - 0.06)(1 - 0.4) = 0.436.
    const std::vector<TotalsCase> cases = {
        {1, {0.2, 0.3, 0.4}, 0.2},      // scale 1 alone
        {2, {0.2, 0.3}, 0.44},          // 1 - 0.8 x 0.7
        {3, {0.2, 0.3}, 0.06},
        {6, {0.2, 0.3}, 0.24},          // 0.8 x 0.3
        {2, {0.2, 0.3, 0.4}, 1.0 - 0.8 * 0.7 * 0.6},
        {3, {0.2, 0.3, 0.4}, 0.024},
        {4, {0.2, 0.3, 0.4}, 0.38},     // disjoint members: 0.2 x 0.3 + 0.8 x 0.4
        {4, {0.7, 0.1, 0.5}, 0.22},     // 0.07 + 0.15
        {5, {0.2, 0.3, 0.4}, 0.436},    // 1 - 0.94 x 0.6
        {6, {0.2, 0.3, 0.4}, 0.096},    // 0.8 x 0.3 x 0.4
    };
    for (const TotalsCase& c : cases) {
        SCOPED_TRACE("operation " + std::to_string(c.op) + " with " + std::to_string(c.p.size()) +
                     " scales");
        std::vector<ScaleInput> scales;
        for (double p : c.p) scales.push_back({p, 5.0, 0.0, 1.0});
        RandomSetModel model;
        SetupFromScales(model, "Constant", c.op, scales);
        // The combined set's fields follow the Ns scales, at index Ns + 1.
        const int total = model.Ns + 1;
        ASSERT_EQ(model.Ns, static_cast<int>(c.p.size()));
        EXPECT_NEAR(model.Vv(total), c.pT, 1e-15);
        EXPECT_NEAR(model.Qv(total), 1.0 - c.pT, 1e-15);
        // These identities are checked bit for bit, not to rounding.
        EXPECT_EQ(model.Qv(total) + model.Vv(total), 1.0);
        EXPECT_EQ(model.VvSq(total), model.Vv(total) * model.Vv(total));
        EXPECT_EQ(model.QvSq(total), model.Qv(total) * model.Qv(total));
        EXPECT_NEAR(model.Variance, c.pT * (1.0 - c.pT), 1e-15);
        // Every scale keeps its own fields, whatever the operation reads.
        for (int i = 1; i <= model.Ns; ++i) {
            const double p = c.p[static_cast<std::size_t>(i - 1)];
            EXPECT_EQ(model.Vv(i), p);
            EXPECT_EQ(model.Qv(i), 1.0 - p);
            EXPECT_EQ(model.VvSq(i), p * p);
            EXPECT_EQ(model.QvSq(i), (1.0 - p) * (1.0 - p));
            // Every scale has the constant radius 5, so its grain volume is 4 pi/3 x 125.
            ExpectRel(model.theta(i), -std::log(1.0 - p) / (4.0 * kPi / 3.0 * 125.0), "theta");
        }
        FreeModel(model);
    }
}

// A zero fraction with the Constant law, also given as -0.0 and for an elongated grain, selects
// CovGrain1: Variance is one grain volume and IRange is its square.
TEST(SetupModel, IsolatedGrainsUseOneGrainVolumeWithoutQuadrature) {
    struct Case {
        double vv;
        double nu;
    };
    for (const Case& c : {Case{0.0, 1.0}, Case{-0.0, 1.0}, Case{0.0, 2.0}}) {
        SCOPED_TRACE("aspect ratio " + std::to_string(c.nu));
        const double vgrain = 4.0 * kPi / 3.0 * c.nu * 1000.0;
        RandomSetModel model;
        // Sentinel values set before the call; the checks below must find them unchanged.
        IRangeModel = nullptr;
        IRangeScale = -7.0;
        testing::internal::CaptureStdout();
        // Trailing blanks in the law name are accepted, and the set-up must print nothing here.
        SetupFromScales(model, "Constant  ", 1, {{c.vv, 10.0, 0.0, c.nu}});
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(CovFunction, &CovGrain1);
        EXPECT_EQ(model.theta(1), 0.0);
        ExpectRel(model.Vgrain(1), vgrain, "Vgrain");
        EXPECT_EQ(model.Variance, model.Vgrain(1));
        EXPECT_EQ(model.IRange, model.Vgrain(1) * model.Vgrain(1));
        // No scale search and no quadrature ran.
        EXPECT_EQ(IRangeModel, nullptr);
        EXPECT_EQ(IRangeScale, -7.0);
        FreeModel(model);
    }
}

// The same zero fraction under another law keeps the Boolean covariance, with zero variance and an
// integral range that is not finite.
TEST(SetupModel, EmptyScaleOfAnotherLawIsNotIsolatedGrains) {
    RandomSetModel model;
    SetupFromScales(model, "Exponential", 1, {{0.0, 10.0, 0.0, 1.0}});
    EXPECT_EQ(CovFunction, &CovBoolean1);
    EXPECT_EQ(model.theta(1), 0.0);
    EXPECT_EQ(model.Variance, 0.0);
    EXPECT_FALSE(std::isfinite(model.IRange));
    FreeModel(model);
}

TEST(SetupModel, NormalisationLengthByNormX) {
    struct Case {
        std::string norm_x;
        bool set;
        bool gyration;
    };
    // Only the exact texts rv(1), rg(1) and isolated set the length, with trailing blanks allowed.
    // A leading blank or upper case leaves the length at 0, while norm_x keeps the text as given.
    const std::vector<Case> cases = {
        {"rv(1)", true, false},
        {"rg(1)" + std::string(25, ' '), true, true},
        {"isolated", true, false},
        {" rv(1)", false, false},
        {"RG(1)", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.norm_x + "'");
        RandomSetModel model;
        SetupFromScales(model, "Constant", 1, {{0.2, 10.0, 0.0, 2.0}}, 0, c.norm_x);
        const double expected = !c.set ? 0.0 : c.gyration ? model.rg(1) : model.rv(1);
        EXPECT_EQ(model.NormLength, expected);
        EXPECT_EQ(model.norm_x, c.norm_x);
        FreeModel(model);
    }
}

TEST(SetupModel, CopiesTheRunSettingsAndFreeModelReleasesEveryArray) {
    RandomSetModel model;
    SetupModel(model, 64, 4, 1, 1, "Constant", 1, 1, testing_support::MakeArray({0.2}),
               testing_support::MakeArray({10.0}), testing_support::MakeArray({0.0}),
               testing_support::MakeArray({1.0}), 0, "rv(1)", 1200, "result.txt");
    EXPECT_EQ(model.N, 64);
    EXPECT_EQ(model.M, 4);
    EXPECT_EQ(model.LogScale, 1);
    EXPECT_EQ(model.AbsScale, 1);
    EXPECT_EQ(model.LogShrink, 1200);
    EXPECT_EQ(model.Law, "Constant");
    EXPECT_EQ(model.OUT, "result.txt");
    EXPECT_EQ(model.SetOperation, 1);
    // SpectrumBuffer holds N + 2 = 66 values, Vv holds one value per scale plus one for the
    // combined set, and rv holds one per scale.
    EXPECT_EQ(model.SpectrumBuffer.size(), 66u);
    EXPECT_EQ(model.Vv.size(), 2u);
    EXPECT_EQ(model.rv.size(), 1u);

    FreeModel(model);
    for (const OneBasedArray<double>* a :
         {&model.SpectrumBuffer, &model.Vv, &model.VvSq, &model.Qv, &model.QvSq, &model.theta,
          &model.nu, &model.rv, &model.rg, &model.r76, &model.Vgrain}) {
        EXPECT_FALSE(a->allocated());
    }
    EXPECT_FALSE(model.LawRec.allocated());
    // FreeModel releases the arrays but leaves scalar results such as Ns and IRange in place.
    EXPECT_EQ(model.Ns, 1);
    EXPECT_GT(model.IRange, 0.0);
}

TEST(SetupModelDeathTest, ArraysAreAllocatedOnceAndReleasedOnce) {
    RandomSetModel model;
    SetupFromScales(model, "Constant", 1, {{0.2, 10.0, 0.0, 1.0}});
    // EXPECT_EXIT runs the call in a child process, so the parent's model stays allocated from the
    // first set-up and is freed once below. The second free, again in a child, must end with "not
    // allocated".
    EXPECT_EXIT(SetupFromScales(model, "Constant", 1, {{0.2, 10.0, 0.0, 1.0}}),
                testing::ExitedWithCode(1), "already allocated");
    FreeModel(model);
    EXPECT_EXIT(FreeModel(model), testing::ExitedWithCode(1), "not allocated");
}

// Runs the set-up in a child process whose standard output goes to standard
// error, so that the exit test sees every line the set-up writes.
void SetupWithOutputOnStderr(const std::string& law, int op, int ns) {
    // The flush comes first so that text buffered before the redirection still goes to the real
    // standard output. The model is never freed, because each case ends the process inside the
    // set-up.
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    std::vector<ScaleInput> scales;
    for (int i = 0; i < ns; ++i) scales.push_back({0.2, 5.0, 1.0, 1.0});
    RandomSetModel model;
    SetupFromScales(model, law, op, scales);
}

TEST(SetupModelDeathTest, EndsOfTheRunInsideTheSetUp) {
    const std::string unknown = " Unknown distribution law : ";
    const std::string scales = " Number of scales not implemented\r\n";
    struct Case {
        std::string law;
        int op;
        int ns;
        std::string output;
    };
    // Exit code 0, and the whole output must match exactly, CR LF included. Law names are
    // case-sensitive and leading blanks count, but trailing blanks are dropped from the message.
    const std::vector<Case> cases = {
        {"gamma", 1, 1, unknown + "gamma\r\n"},
        {"GAMMA", 3, 2, unknown + "GAMMA\r\n"},
        {" Gamma", 1, 1, unknown + " Gamma\r\n"},
        {"Weibull" + std::string(23, ' '), 1, 1, unknown + "Weibull\r\n"},
        // Operation 6 fails on its scale count before the law is tested,
        // operations 2 and 3 after it.
        {"Weibull", 6, 1, scales},
        {"Weibull", 2, 1, unknown + "Weibull\r\n"},
        {"Constant", 2, 1, scales},
        {"Constant", 3, 1, scales},
        {"Constant", 6, 1, scales},
        // Scales the operation would read but the model lacks, and codes
        // that name no operation, end before anything reads them.
        {"Weibull", 4, 2, scales},
        {"Constant", 5, 1, scales},
        {"Constant", 1, 0, scales},
        {"Constant", 0, 1, scales},
        {"Constant", 7, 3, scales},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("law '" + c.law + "', operation " + std::to_string(c.op) + ", " +
                     std::to_string(c.ns) + " scales");
        EXPECT_EXIT(SetupWithOutputOnStderr(c.law, c.op, c.ns), testing::ExitedWithCode(0),
                    testing::Eq(c.output));
    }
}

}  // namespace
}  // namespace boolsaxs
