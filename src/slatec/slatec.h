// The SLATEC routines that the model calls, as a thin layer over GSL: the
// error handler with its control flag, the adaptive quadratures DQAG and
// DQAGI (QUADPACK, as GSL holds it), the gamma functions DGAMIC and DGAMMA,
// and the GSL gamma forms that reproduce DGAMIC's doubles.
#pragma once

#include <string_view>

namespace boolsaxs {

// Integrand of a quadrature: F(X), X read only.
using SlatecIntegrand = double (*)(const double& x);

// Work space of one quadrature caller, allocated once for the process with
// room for `limit` subintervals. It stands in for SLATEC's IWORK and WORK.
class QuadratureWorkspace {
public:
    explicit QuadratureWorkspace(int limit);
    ~QuadratureWorkspace();
    QuadratureWorkspace(const QuadratureWorkspace&) = delete;
    QuadratureWorkspace& operator=(const QuadratureWorkspace&) = delete;
    void* gsl() const { return workspace_; }
    int limit() const { return limit_; }

private:
    void* workspace_;
    int limit_;
};

// Error handler control flag (starts at 2; one per thread) and message
// routine. A fatal error ends the run after its message (EndRunAfterOutput).
void XSETF(int flag);
int XGETF();
void XERMSG(std::string_view library, std::string_view routine, std::string_view message,
            int error_number, int level);

// Adaptive Gauss-Kronrod quadrature on [A, B]; KEY 2 is the 21-point rule.
void DQAG(SlatecIntegrand F, double A, double B, double EPSABS, double EPSREL, int KEY,
          double& RESULT, double& ABSERR, int& NEVAL, int& IER, int LIMIT, int LENW, int& LAST,
          QuadratureWorkspace& work);

// Adaptive quadrature on [BOUND, +inf) for INF = 1.
void DQAGI(SlatecIntegrand F, double BOUND, int INF, double EPSABS, double EPSREL, double& RESULT,
           double& ABSERR, int& NEVAL, int& IER, int LIMIT, int LENW, int& LAST,
           QuadratureWorkspace& work);

// The same two quadratures (the 21-point rule on [A, B]; [BOUND, +inf))
// without the error handler: the estimate is returned whatever the error
// code, and nothing is written at any control flag. For integrals that only
// check another result.
double QuietDQAG(SlatecIntegrand F, double A, double B, double EPSABS, double EPSREL,
                 QuadratureWorkspace& work);
double QuietDQAGI(SlatecIntegrand F, double BOUND, double EPSABS, double EPSREL,
                  QuadratureWorkspace& work);

// Upper incomplete gamma function Gamma(A, X), not normalised.
double DGAMIC(double A, double X);

// Largest argument whose gamma function the double range holds; DGAMMA
// refuses larger ones as a fatal error.
constexpr double kGammaArgumentBound = 171.61447887182297;

// Gamma function.
double DGAMMA(double X);

// Regularised upper incomplete gamma function Q(s, x) = Gamma(s, x)/Gamma(s)
// for s > 0 and x >= 0, in range for every shape; 0 where it underflows.
double RegularisedUpperGamma(double s, double x);

// ln Gamma(z) to full double precision, for z > 0.
double AccurateLogGamma(double z);

// GSL forms its upper incomplete gamma function, and so DGAMIC, for s > 0 and
// x > 0 as the product Gamma(s) Q(s, x). Split so, a caller with many x for
// one s computes Gamma(s) once and gets the very doubles of DGAMIC(s, x):
// GslGamma gives Gamma(s) (false where GSL cannot), UpperGammaGivenGamma the
// product, +infinity on overflow and 0 on underflow as DGAMIC.
bool GslGamma(double s, double& gamma_s);
double UpperGammaGivenGamma(double s, double x, double gamma_s);

// Replaces GSL's aborting error handler by one that records the last reason.
// Called once at start; the quadratures call it themselves as well.
void InstallGslErrorHandler();

}  // namespace boolsaxs
