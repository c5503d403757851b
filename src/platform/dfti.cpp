#include "platform/dfti.h"

#include <fftw3.h>

#include <climits>
#include <new>

namespace boolsaxs {

// One real-to-complex transform: its length, its forward scale and the state
// of its set-up. FFTW plans for a given array, so the plan is made when the
// buffer is known, in DftiComputeForward; FFTW_ESTIMATE planning never touches
// the data, so the samples already in the buffer survive it.
struct DftiDescriptor {
    int length = 0;
    double forward_scale = 1.0;
    bool committed = false;
};

long DftiCreateDescriptor(DFTI_DESCRIPTOR_HANDLE* handle, DftiConfigValue precision,
                          DftiConfigValue domain, long dimension, long length) {
    if (handle == nullptr) return DFTI_NULL_HANDLE;
    *handle = nullptr;
    if (precision != DFTI_DOUBLE || domain != DFTI_REAL) return DFTI_UNSUPPORTED_CONFIGURATION;
    if (dimension != 1 || length < 1 || length > INT_MAX - 2) return DFTI_INVALID_LENGTH;
    auto* descriptor = new (std::nothrow) DftiDescriptor;
    if (descriptor == nullptr) return DFTI_MEMORY_ERROR;
    descriptor->length = static_cast<int>(length);
    *handle = descriptor;
    return DFTI_NO_ERROR;
}

long DftiSetValue(DFTI_DESCRIPTOR_HANDLE handle, DftiConfigParam param, double value) {
    if (handle == nullptr) return DFTI_NULL_HANDLE;
    if (param != DFTI_FORWARD_SCALE) return DFTI_UNSUPPORTED_CONFIGURATION;
    handle->forward_scale = value;
    handle->committed = false;
    return DFTI_NO_ERROR;
}

long DftiCommitDescriptor(DFTI_DESCRIPTOR_HANDLE handle) {
    if (handle == nullptr) return DFTI_NULL_HANDLE;
    handle->committed = true;
    return DFTI_NO_ERROR;
}

long DftiComputeForward(DFTI_DESCRIPTOR_HANDLE handle, double* data) {
    if (handle == nullptr) return DFTI_NULL_HANDLE;
    if (!handle->committed) return DFTI_NOT_COMMITTED;
    if (data == nullptr) return DFTI_NULL_DATA;
    const int n = handle->length;
    // In place: the n reals in, n/2+1 complex values (n+2 doubles) out, which
    // is the CCS order Re X_0, Im X_0, Re X_1, ... Planned on this very
    // buffer, so its alignment is the one the plan assumes.
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, data, reinterpret_cast<fftw_complex*>(data),
                                          FFTW_ESTIMATE);
    if (plan == nullptr) return DFTI_MEMORY_ERROR;
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    const double scale = handle->forward_scale;
    if (scale != 1.0) {
        const long long count = static_cast<long long>(n) + 2;
        for (long long i = 0; i < count; ++i) data[i] *= scale;
    }
    return DFTI_NO_ERROR;
}

long DftiFreeDescriptor(DFTI_DESCRIPTOR_HANDLE* handle) {
    if (handle == nullptr || *handle == nullptr) return DFTI_NULL_HANDLE;
    delete *handle;
    *handle = nullptr;
    // One transform per run: the planner's tables are not kept.
    fftw_cleanup();
    return DFTI_NO_ERROR;
}

const char* DftiErrorMessage(long status) {
    switch (status) {
        case DFTI_NO_ERROR: return "no error";
        case DFTI_MEMORY_ERROR: return "out of memory";
        case DFTI_INVALID_LENGTH: return "invalid transform length or dimension";
        case DFTI_UNSUPPORTED_CONFIGURATION: return "unsupported configuration";
        case DFTI_NULL_HANDLE: return "no descriptor";
        case DFTI_NOT_COMMITTED: return "descriptor not committed";
        case DFTI_NULL_DATA: return "no data buffer";
        default: return "unknown error";
    }
}

}  // namespace boolsaxs
