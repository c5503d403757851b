#include "slatec/slatec.h"

#include "system/process.h"
#include "text/console.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>
#include <gsl/gsl_sf_gamma.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace boolsaxs {
namespace {

// The error handler's control flag: 2 prints every message with its header
// and makes recoverable errors fatal; 0 prints fatal errors only, in one line.
// Each thread has its own; a thread that computes part of a loop starts from
// the flag of the thread that runs the loop.
thread_local int control_flag = 2;

// Last reason that GSL reported (GSL passes string literals). The status of
// every GSL call is read; the reason only tells apart two causes that share
// one status. GSL calls the handler in the thread where the error arose.
thread_local const char* last_gsl_reason = nullptr;

void RecordGslError(const char* reason, const char* /*file*/, int /*line*/, int /*gsl_errno*/) {
    last_gsl_reason = reason;
}

// Installed as soon as the library is loaded, and again (once) by the first
// call that needs it, whatever the order of static initialisation.
const bool gsl_handler_at_load = (InstallGslErrorHandler(), true);

// The text by which GSL's extrapolating quadrature tells a roundoff error in
// its extrapolation table from one in the subdivision.
constexpr const char* kExtrapolationRoundoff = "roundoff error detected in the extrapolation table";

// Evaluates a quadrature integrand for GSL, which passes the abscissa by value
// and the function through its parameter pointer.
double CallIntegrand(double x, void* params) {
    const SlatecIntegrand f = *static_cast<const SlatecIntegrand*>(params);
    return f(x);
}

gsl_integration_workspace* GslWorkspace(QuadratureWorkspace& work) {
    return static_cast<gsl_integration_workspace*>(work.gsl());
}

// A non-zero error code of a quadrature goes to the error handler, as an
// informative message, or as a recoverable error for invalid input (code 6).
void ReportAbnormalReturn(std::string_view routine, int ier) {
    if (ier != 0) XERMSG("SLATEC", routine, "ABNORMAL RETURN", ier, ier == 6 ? 1 : 0);
}

// Adaptive quadrature on a finite interval: its error code from GSL's status.
// GSL stops with a generic failure when the error estimate is not a number:
// the integrand gave a value that is not a number or infinite (or a bound is
// not a number). QUADPACK's DQAG then goes on bisecting up to its limit of
// subintervals, which is code 1.
int FiniteIntervalCode(int status) {
    switch (status) {
        case GSL_SUCCESS: return 0;
        case GSL_EMAXITER: return 1;
        case GSL_EROUND: return 2;
        case GSL_ESING: return 3;
        case GSL_EFAILED: return 1;
        case GSL_EBADTOL:
        case GSL_EINVAL: return 6;
        default: return 3;
    }
}

// Extrapolating quadrature on an infinite interval: its error code from GSL's
// status and reason, and its error estimate. GSL reports an integrand that
// gave a value that is not a number or infinite as bad integrand behaviour,
// with an error estimate that is not finite; QUADPACK's DQAGI ends that case
// on its roundoff test, code 2.
int InfiniteIntervalCode(int status, const char* reason, double abserr) {
    switch (status) {
        case GSL_SUCCESS: return 0;
        case GSL_EMAXITER: return 1;
        case GSL_EROUND:
            return reason != nullptr && std::strcmp(reason, kExtrapolationRoundoff) == 0 ? 4 : 2;
        case GSL_ESING: return std::isfinite(abserr) ? 3 : 2;
        case GSL_EDIVERGE: return 5;
        case GSL_EBADTOL:
        case GSL_EINVAL: return 6;
        default: return 3;
    }
}

// The outputs of a quadrature before it runs: nothing computed, and the code
// of invalid input until the input is found valid.
void ClearQuadratureOutputs(double& RESULT, double& ABSERR, int& NEVAL, int& IER, int& LAST) {
    RESULT = 0.0;
    ABSERR = 0.0;
    NEVAL = 0;
    LAST = 0;
    IER = 6;
}

// Points of the Gauss-Kronrod rule of a key 1..6: 15, 21, 31, 41, 51, 61.
int RulePoints(int key) { return key == 1 ? 15 : 10 * key + 1; }

}  // namespace

void InstallGslErrorHandler() {
    static const bool installed = (gsl_set_error_handler(&RecordGslError), true);
    (void)installed;
}

QuadratureWorkspace::QuadratureWorkspace(int limit) : workspace_(nullptr), limit_(limit) {
    InstallGslErrorHandler();
    if (limit < 1) FailRun("internal error: a quadrature work space needs at least one subinterval");
    workspace_ = gsl_integration_workspace_alloc(static_cast<std::size_t>(limit));
    if (workspace_ == nullptr) FailRun("out of memory allocating a quadrature work space");
}

QuadratureWorkspace::~QuadratureWorkspace() { gsl_integration_workspace_free(GslWorkspace(*this)); }

void XSETF(int flag) {
    if (flag < -2 || flag > 2) {
        XERMSG("SLATEC", "XSETF", "INVALID ARGUMENT = " + std::to_string(flag), 1, 2);
        return;
    }
    control_flag = flag;
}

int XGETF() { return control_flag; }

void XERMSG(std::string_view library, std::string_view routine, std::string_view message,
            int error_number, int level) {
    const int flag = control_flag;
    // A recoverable error ends the run when the flag asks for it (2 or -2).
    const bool fatal = level >= 2 || (level == 1 && (flag == 2 || flag == -2));
    if (flag > 0) {
        std::string header = " ***MESSAGE FROM ROUTINE ";
        header += routine;
        header += " IN LIBRARY ";
        header += library;
        header += '.';
        WriteConsoleLine(header);
        std::string kind = " ***";
        kind += level <= 0 ? "INFORMATIVE MESSAGE," : level == 1 ? "POTENTIALLY RECOVERABLE ERROR,"
                                                                 : "FATAL ERROR,";
        kind += fatal ? " PROG ABORTED," : " PROG CONTINUES,";
        kind += " TRACEBACK REQUESTED";
        WriteConsoleLine(kind);
        WriteConsoleLine(std::string(" *  ") + std::string(message));
        WriteConsoleLine(" *  ERROR NUMBER = " + std::to_string(error_number));
        WriteConsoleLine(" *   ");
        WriteConsoleLine(" ***END OF MESSAGE");
        WriteConsoleLine(" ");
    } else if (fatal) {
        WriteConsoleLine(std::string(" *  ") + std::string(message));
    }
    if (fatal) EndRunAfterOutput();
}

void DQAG(SlatecIntegrand F, double A, double B, double EPSABS, double EPSREL, int KEY,
          double& RESULT, double& ABSERR, int& NEVAL, int& IER, int LIMIT, int LENW, int& LAST,
          QuadratureWorkspace& work) {
    InstallGslErrorHandler();
    ClearQuadratureOutputs(RESULT, ABSERR, NEVAL, IER, LAST);
    if (LIMIT >= 1 && LENW >= 4 * LIMIT && LIMIT <= work.limit()) {
        const int key = std::clamp(KEY, 1, 6);
        SlatecIntegrand integrand = F;
        gsl_function function{&CallIntegrand, &integrand};
        gsl_integration_workspace* workspace = GslWorkspace(work);
        const int status = gsl_integration_qag(&function, A, B, EPSABS, EPSREL,
                                               static_cast<std::size_t>(LIMIT), key, workspace,
                                               &RESULT, &ABSERR);
        LAST = static_cast<int>(workspace->size);
        NEVAL = RulePoints(key) * std::max(2 * LAST - 1, 1);
        IER = FiniteIntervalCode(status);
    }
    ReportAbnormalReturn("DQAG", IER);
}

void DQAGI(SlatecIntegrand F, double BOUND, int INF, double EPSABS, double EPSREL, double& RESULT,
           double& ABSERR, int& NEVAL, int& IER, int LIMIT, int LENW, int& LAST,
           QuadratureWorkspace& work) {
    InstallGslErrorHandler();
    ClearQuadratureOutputs(RESULT, ABSERR, NEVAL, IER, LAST);
    // Only the interval [BOUND, +inf) is served.
    if (INF == 1 && LIMIT >= 1 && LENW >= 4 * LIMIT && LIMIT <= work.limit()) {
        SlatecIntegrand integrand = F;
        gsl_function function{&CallIntegrand, &integrand};
        gsl_integration_workspace* workspace = GslWorkspace(work);
        last_gsl_reason = nullptr;
        const int status = gsl_integration_qagiu(&function, BOUND, EPSABS, EPSREL,
                                                 static_cast<std::size_t>(LIMIT), workspace,
                                                 &RESULT, &ABSERR);
        LAST = static_cast<int>(workspace->size);
        NEVAL = RulePoints(1) * std::max(2 * LAST - 1, 1);
        IER = InfiniteIntervalCode(status, last_gsl_reason, ABSERR);
    }
    ReportAbnormalReturn("DQAGI", IER);
}

double QuietDQAG(SlatecIntegrand F, double A, double B, double EPSABS, double EPSREL,
                 QuadratureWorkspace& work) {
    // At control flag 0 no error code of DQAG is fatal or written.
    const int flag = XGETF();
    XSETF(0);
    double result = 0.0;
    double abserr = 0.0;
    int neval = 0;
    int ier = 0;
    int last = 0;
    DQAG(F, A, B, EPSABS, EPSREL, 2, result, abserr, neval, ier, work.limit(), 4 * work.limit(), last, work);
    XSETF(flag);
    return result;
}

double QuietDQAGI(SlatecIntegrand F, double BOUND, double EPSABS, double EPSREL,
                  QuadratureWorkspace& work) {
    const int flag = XGETF();
    XSETF(0);
    double result = 0.0;
    double abserr = 0.0;
    int neval = 0;
    int ier = 0;
    int last = 0;
    DQAGI(F, BOUND, 1, EPSABS, EPSREL, result, abserr, neval, ier, work.limit(), 4 * work.limit(), last,
          work);
    XSETF(flag);
    return result;
}

double DGAMIC(double A, double X) {
    if (X < 0.0) {
        XERMSG("SLATEC", "DGAMIC", "X IS NEGATIVE", 2, 2);
        return std::numeric_limits<double>::quiet_NaN();  // reached only if the run goes on
    }
    if (X == 0.0) {
        // The integral from 0 diverges for a shape of 0 or less.
        if (A <= 0.0) return std::numeric_limits<double>::infinity();
        return DGAMMA(A);
    }
    InstallGslErrorHandler();
    gsl_sf_result value;
    const int status = gsl_sf_gamma_inc_e(A, X, &value);
    if (status == GSL_EOVRFLW) return std::numeric_limits<double>::infinity();
    if (status == GSL_EUNDRFLW) return 0.0;
    return value.val;
}

double DGAMMA(double X) {
    if (X > kGammaArgumentBound) {
        XERMSG("SLATEC", "DGAMMA", "X SO BIG GAMMA OVERFLOWS", 3, 2);
        return std::numeric_limits<double>::infinity();  // reached only if the run goes on
    }
    return std::tgamma(X);
}

double RegularisedUpperGamma(double s, double x) {
    InstallGslErrorHandler();
    gsl_sf_result q;
    const int status = gsl_sf_gamma_inc_Q_e(s, x, &q);
    if (status == GSL_EUNDRFLW) return 0.0;
    return q.val;
}

double AccurateLogGamma(double z) {
    InstallGslErrorHandler();
    gsl_sf_result value;
    gsl_sf_lngamma_e(z, &value);
    return value.val;
}

bool GslGamma(double s, double& gamma_s) {
    InstallGslErrorHandler();
    gsl_sf_result value;
    const int status = gsl_sf_gamma_e(s, &value);
    gamma_s = value.val;
    return status == GSL_SUCCESS;
}

double UpperGammaGivenGamma(double s, double x, double gamma_s) {
    InstallGslErrorHandler();
    gsl_sf_result q;
    const int status = gsl_sf_gamma_inc_Q_e(s, x, &q);
    if (status == GSL_EOVRFLW) return std::numeric_limits<double>::infinity();
    if (status == GSL_EUNDRFLW) return 0.0;
    return gamma_s * q.val;
}

}  // namespace boolsaxs
