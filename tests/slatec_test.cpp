/*
 * Checks the SLATEC error handler, the gamma and incomplete gamma functions, and the adaptive
 * quadratures DQAG and DQAGI. The handler's control flag is global: XSETF sets it, XGETF reads it,
 * and XERMSG uses it to decide whether a report is printed, printed as a block, or ends the run.
 * The fixture resets the flag to 2 around every test so that one test's setting cannot change
 * another's output. Runs that end are observed through RunToEnd, which gives the exit flag, the
 * status and the printed text. The quadrature tests pick integrands and limits that lead to each
 * ier code.
 */
#include "slatec/slatec.h"

#include "support/ended_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace boolsaxs {
namespace {

using testing_support::RunToEnd;

constexpr double kPi = 3.14159265358979323846;

// Prints the block of the error handler as it looks at control flag 2.
std::string Block(const std::string& routine, const std::string& kind, const std::string& message,
                  int number) {
    // Builds the seven CR LF lines of one report, e.g. routine DQAGI with number 4 gives a block
    // that ends with " *  ERROR NUMBER = 4", a line with only the asterisk, the end line and a
    // blank line.
    return " ***MESSAGE FROM ROUTINE " + routine + " IN LIBRARY SLATEC.\r\n ***" + kind +
           ", TRACEBACK REQUESTED\r\n *  " + message + "\r\n *  ERROR NUMBER = " +
           std::to_string(number) + "\r\n *   \r\n ***END OF MESSAGE\r\n \r\n";
}

class Slatec : public testing::Test {
protected:
    // Resetting in TearDown as well keeps a test that sets flag 0 or fails midway from leaving the
    // handler silent for later tests.
    void SetUp() override { XSETF(2); }
    void TearDown() override { XSETF(2); }
};

TEST_F(Slatec, ControlFlagTwoPrintsTheInformativeBlockAndReturns) {
    EXPECT_EQ(XGETF(), 2);
    testing::internal::CaptureStdout();
    // The last argument is the level: at level 0 and flag 2 the block is printed and the call
    // returns, so the captured text is that block alone.
    XERMSG("SLATEC", "DQAGI", "ABNORMAL RETURN", 4, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              Block("DQAGI", "INFORMATIVE MESSAGE, PROG CONTINUES", "ABNORMAL RETURN", 4));
}

TEST_F(Slatec, ControlFlagZeroSilencesWarningsAndRecoverableErrors) {
    XSETF(0);
    EXPECT_EQ(XGETF(), 0);
    testing::internal::CaptureStdout();
    XERMSG("SLATEC", "DQAG", "ABNORMAL RETURN", 1, 0);
    // At flag 0 a level 1 report neither prints nor ends the run, so the output stays empty.
    XERMSG("SLATEC", "DQAG", "ABNORMAL RETURN", 6, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Fatal errors end the run with exit status 0 after their message, at either
// flag; at flag 2 a recoverable error is fatal too.
TEST_F(Slatec, FatalErrorsEndTheRunAfterTheirMessage) {
    struct Case {
        int flag;
        std::function<void()> body;
        std::string output;
    };
    // At flag 0 a fatal report prints only its message line; at flag 2 it prints the full block.
    // An invalid flag passed to XSETF is itself fatal.
    const Case cases[] = {
        {0, [] { DGAMMA(171.6144788718230); }, " *  X SO BIG GAMMA OVERFLOWS\r\n"},
        {0, [] { DGAMIC(2.0, -1e-300); }, " *  X IS NEGATIVE\r\n"},
        {2, [] { DGAMMA(200.0); },
         Block("DGAMMA", "FATAL ERROR, PROG ABORTED", "X SO BIG GAMMA OVERFLOWS", 3)},
        {2, [] { DGAMIC(0.5, -2.0); },
         Block("DGAMIC", "FATAL ERROR, PROG ABORTED", "X IS NEGATIVE", 2)},
        {2, [] { XERMSG("SLATEC", "DQAG", "ABNORMAL RETURN", 6, 1); },
         Block("DQAG", "POTENTIALLY RECOVERABLE ERROR, PROG ABORTED", "ABNORMAL RETURN", 6)},
        {0, [] { XSETF(3); }, " *  INVALID ARGUMENT = 3\r\n"},
    };
    for (const Case& c : cases) {
        const auto outcome = RunToEnd([&] {
            // The flag is set inside the body, so it is in force where the body runs and ends.
            XSETF(c.flag);
            c.body();
        });
        EXPECT_TRUE(outcome.exited);
        // Even a fatal error ends the run with status 0, not a failure status.
        EXPECT_EQ(outcome.exitStatus, 0);
        EXPECT_EQ(outcome.out, c.output);
    }
}

TEST_F(Slatec, GammaFunctionReachesItsBound) {
    EXPECT_NEAR(DGAMMA(5.0), 24.0, 24.0 * 1e-15);
    EXPECT_NEAR(DGAMMA(0.5), std::sqrt(kPi), 1e-15);
    // This argument gives the largest finite result; the slightly larger one in the fatal cases
    // overflows.
    const double largest = DGAMMA(171.61447887182297);
    EXPECT_TRUE(std::isfinite(largest));
    EXPECT_GT(largest, 1e308);
}

TEST_F(Slatec, IncompleteGammaValues) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double a, x, expected, relative;
    };
    // Each row is a, x, the expected value and the relative tolerance. At x = 0 the result is the
    // complete gamma function. Rows that expect infinity or 0 are compared exactly.
    const Case cases[] = {
        {2.0, 0.0, 1.0, 1e-15},                                            // Gamma(2)
        {3.5, 0.0, 15.0 / 8.0 * std::sqrt(kPi), 1e-14},                    // Gamma(7/2)
        {1.0, 2.0, std::exp(-2.0), 1e-14},                                 // e^-x
        {2.0, 3.0, 4.0 * std::exp(-3.0), 1e-14},                           // (1 + x) e^-x
        {0.5, 2.0, std::sqrt(kPi) * std::erfc(std::sqrt(2.0)), 1e-14},     // sqrt(pi) erfc(sqrt x)
        {300.0, 1.0, inf, 0.0},                                            // beyond the range
        {2.0, 1e4, 0.0, 0.0},                                              // below the range
    };
    // Stdout is captured to show that the out-of-range rows return infinity or 0 without any
    // report at flag 2.
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        const double value = DGAMIC(c.a, c.x);
        if (std::isinf(c.expected) || c.expected == 0.0) {
            EXPECT_EQ(value, c.expected) << c.a << " " << c.x;
        } else {
            EXPECT_NEAR(value, c.expected, c.relative * c.expected) << c.a << " " << c.x;
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Integrands that drive the adaptive quadratures into each of their ends.
double Sine(const double& x) { return std::sin(x); }
double SquareRoot(const double& x) { return std::sqrt(x); }
double InverseSquareRootPole(const double& x) { return 1.0 / std::sqrt(std::fabs(x - 0.3)); }
double NotANumber(const double&) { return std::numeric_limits<double>::quiet_NaN(); }
// Finite outside (0.3, 0.4) and not a number inside it, so only subintervals that reach that band
// see the bad values.
double NotANumberNearAThird(const double& x) { return x > 0.3 && x < 0.4 ? NotANumber(x) : x; }
double InfiniteNearAThird(const double& x) {
    return x > 0.3 && x < 0.4 ? std::numeric_limits<double>::infinity() : x;
}
double DecayingExponential(const double& x) { return x * x * std::exp(-x); }
double Lorentzian(const double& x) { return 1.0 / (1.0 + x * x); }
double DampedCosine(const double& x) { return std::cos(x) / (1.0 + x * x); }
double Harmonic(const double& x) { return 1.0 / (1.0 + x); }

TEST_F(Slatec, FiniteIntervalQuadratureErrorCodes) {
    QuadratureWorkspace work(100);
    struct Case {
        SlatecIntegrand f;
        double a, b, epsabs, epsrel;
        int limit, ier;
    };
    const Case cases[] = {
        {&Sine, 0.0, kPi, 1e-12, 1e-10, 100, 0},
        {&SquareRoot, 0.0, 1.0, 1e-12, 1e-10, 1, 1},      // one subinterval is not enough
        {&SquareRoot, 0.0, 1.0, 0.0, 1.2e-14, 100, 2},    // roundoff
        {&InverseSquareRootPole, 0.0, 1.0, 1e-12, 1e-10, 100, 3},
        {&NotANumber, 0.0, 1.0, 1e-12, 1e-10, 100, 1},    // QUADPACK bisects up to its limit
        {&InfiniteNearAThird, 0.0, 1.0, 1e-12, 1e-10, 100, 1},
        {&NotANumberNearAThird, 0.0, 1.0, 1e-12, 1e-10, 100, 1},
        {&Sine, 0.0, std::nan(""), 1e-12, 1e-10, 100, 1},
        {&Sine, 0.0, 1.0, 0.0, 1e-15, 100, 6},            // tolerance out of reach
        {&Sine, 0.0, 1.0, 1e-12, 1e-10, 101, 6},          // more than the work space holds
    };
    // At flag 0 the abnormal-return reports neither print nor end the run, so every case gets back
    // its ier.
    XSETF(0);
    for (const Case& c : cases) {
        double result = -1.0, abserr = -1.0;
        int neval = -1, ier = -1, last = -1;
        // Key 2 selects the 21-point rule. The work length is 4 × limit, and limit 101 exceeds the
        // workspace of 100, which gives ier 6.
        DQAG(c.f, c.a, c.b, c.epsabs, c.epsrel, 2, result, abserr, neval, ier, c.limit, 4 * c.limit,
             last, work);
        EXPECT_EQ(ier, c.ier) << c.limit << " " << c.epsrel;
    }
    double result = 0.0, abserr = 0.0;
    int neval = 0, ier = 0, last = 0;
    DQAG(&Sine, 0.0, kPi, 1e-12, 1e-10, 2, result, abserr, neval, ier, 100, 400, last, work);
    EXPECT_NEAR(result, 2.0, 1e-12);
    // Each bisection adds two rule applications to the first one: 2 × last − 1 in all, each of 21
    // points. For example, last = 3 gives 105.
    EXPECT_EQ(neval, 21 * (2 * last - 1));
    // A work length of 399, below 4 × 100, is invalid input: ier 6 with the result left at 0.
    DQAG(&Sine, 0.0, 1.0, 1e-12, 1e-10, 2, result, abserr, neval, ier, 100, 399, last, work);
    EXPECT_EQ(ier, 6);
    EXPECT_EQ(result, 0.0);
}

TEST_F(Slatec, InfiniteIntervalQuadratureErrorCodes) {
    QuadratureWorkspace work(10000);
    struct Case {
        SlatecIntegrand f;
        int inf, limit, ier;
    };
    const Case cases[] = {
        {&DecayingExponential, 1, 10000, 0},
        {&DecayingExponential, 1, 1, 1},
        {&DampedCosine, 1, 10000, 2},
        {&Harmonic, 1, 10000, 3},
        {&NotANumber, 1, 10000, 2},   // values that are not finite: QUADPACK's roundoff test
        {&NotANumberNearAThird, 1, 10000, 2},
        {&InfiniteNearAThird, 1, 10000, 2},
        {&Sine, 1, 10000, 4},   // roundoff in the extrapolation table
        {&InverseSquareRootPole, 1, 10000, 5},
        {&Lorentzian, 2, 10000, 6},
    };
    // The inf argument 1 means the interval from the bound to +infinity, and 2 means the whole
    // line.
    XSETF(0);
    for (const Case& c : cases) {
        double result = 0.0, abserr = 0.0;
        int neval = 0, ier = -1, last = 0;
        DQAGI(c.f, 0.0, c.inf, 1e-6, 1e-8, result, abserr, neval, ier, c.limit, 4 * c.limit, last,
              work);
        EXPECT_EQ(ier, c.ier) << c.limit;
    }
    double result = 0.0, abserr = 0.0;
    int neval = 0, ier = 0, last = 0;
    // The integral of 1/(1+x²) over [0, ∞) is π/2, and that of x² e^−x is Γ(3) = 2.
    DQAGI(&Lorentzian, 0.0, 1, 1e-6, 1e-8, result, abserr, neval, ier, 10000, 40000, last, work);
    EXPECT_EQ(ier, 0);
    EXPECT_NEAR(result, kPi / 2.0, 1e-8 * kPi);
    DQAGI(&DecayingExponential, 0.0, 1, 1e-6, 1e-8, result, abserr, neval, ier, 10000, 40000, last,
          work);
    EXPECT_NEAR(result, 2.0, 2e-8);
}

// The quadratures report an abnormal end to the error handler, which prints
// the block only while the control flag is still 2.
TEST_F(Slatec, AbnormalReturnReachesTheErrorHandler) {
    QuadratureWorkspace work(10000);
    double result = 0.0, abserr = 0.0;
    int neval = 0, ier = 0, last = 0;
    testing::internal::CaptureStdout();
    // At flag 2 this call ends with ier 4 and prints an informative block with number 4; the DQAG
    // call below, with limit 1, prints one with number 1. After XSETF(0) the repeated DQAGI call
    // prints nothing.
    DQAGI(&Sine, 0.0, 1, 1e-6, 1e-8, result, abserr, neval, ier, 10000, 40000, last, work);
    DQAG(&SquareRoot, 0.0, 1.0, 1e-12, 1e-10, 2, result, abserr, neval, ier, 1, 4, last, work);
    XSETF(0);
    DQAGI(&Sine, 0.0, 1, 1e-6, 1e-8, result, abserr, neval, ier, 10000, 40000, last, work);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              Block("DQAGI", "INFORMATIVE MESSAGE, PROG CONTINUES", "ABNORMAL RETURN", 4) +
                  Block("DQAG", "INFORMATIVE MESSAGE, PROG CONTINUES", "ABNORMAL RETURN", 1));
}

}  // namespace
}  // namespace boolsaxs
