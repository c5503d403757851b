// The SLATEC routines that the model calls, as a thin layer over GSL: the
// error handler with its control flag, the adaptive quadratures DQAG and
// DQAGI (QUADPACK, as GSL holds it) and the gamma functions DGAMIC and DGAMMA.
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

// Upper incomplete gamma function Gamma(A, X), not normalised.
double DGAMIC(double A, double X);

// Largest argument whose gamma function the double range holds; DGAMMA
// refuses larger ones as a fatal error.
constexpr double kGammaArgumentBound = 171.61447887182297;

// Gamma function.
double DGAMMA(double X);

// Replaces GSL's aborting error handler by one that records the last reason.
// Called once at start; the quadratures call it themselves as well.
void InstallGslErrorHandler();

}  // namespace boolsaxs
