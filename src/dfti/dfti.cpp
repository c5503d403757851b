#include "dfti/dfti.h"

#include "dfti/planning_data.h"

#include <fftw3.h>

#include <climits>
#include <cstddef>
#include <new>

namespace boolsaxs {

// One real-to-complex transform: its length, its forward scale and the state
// of its set-up. FFTW plans for a given array, so the plan is made when the
// buffer is known: at DftiCommitDescriptorFor, or else in DftiComputeForward.
// FFTW_ESTIMATE planning never touches the data, so samples already in the
// buffer survive it, and a buffer may be planned for before it is filled.
struct DftiDescriptor {
    int length = 0;
    double forward_scale = 1.0;
    bool committed = false;
    fftw_plan plan = nullptr;        // made by DftiCommitDescriptorFor
    const double* planned = nullptr;  // the array that plan transforms
};

namespace {

// FFTW's planner allocates its tables as it goes and aborts the process when
// an allocation fails; it offers no hook for that. So one block of the size
// that the planner may need is allocated and released just before it runs.
// For the in-place real transform of length n its tables came to at most
// 1.13 n doubles and 150 KB besides, over the lengths 2^4 to 2^28; the block
// is 1.25 n doubles and 1 MiB. Executing a plan allocates nothing.
bool PlannerMemoryAvailable(int n) {
    const std::size_t bytes =
        static_cast<std::size_t>(n) * sizeof(double) / 4 * 5 + (std::size_t{1} << 20);
    void* block = fftw_malloc(bytes);
    if (block == nullptr) return false;
    fftw_free(block);
    return true;
}

// In place: the n reals in, n/2+1 complex values (n+2 doubles) out, which is
// the CCS order Re X_0, Im X_0, Re X_1, ... Planned on this very buffer, so
// its alignment is the one the plan assumes. Null when memory is short.
// A power-of-two length takes its plan from the planning data shipped with
// the program, which holds the plan that FFTW_ESTIMATE chooses: the same plan
// without the planner's search. Where the data hold none for this buffer, the
// data are dropped again and FFTW_ESTIMATE plans as it would without them.
fftw_plan PlanInPlace(int n, double* data) {
    if (!PlannerMemoryAvailable(n)) return nullptr;
    auto* out = reinterpret_cast<fftw_complex*>(data);
    int exponent = 0;
    while (exponent < 30 && (1 << exponent) < n) ++exponent;
    const char* shipped = (1 << exponent) == n ? ShippedPlanningData(exponent) : nullptr;
    if (shipped != nullptr && fftw_import_wisdom_from_string(shipped) != 0) {
        fftw_plan plan = fftw_plan_dft_r2c_1d(n, data, out, FFTW_ESTIMATE | FFTW_WISDOM_ONLY);
        if (plan != nullptr) return plan;
        fftw_forget_wisdom();
    }
    return fftw_plan_dft_r2c_1d(n, data, out, FFTW_ESTIMATE);
}

void ReleasePlan(DftiDescriptor& descriptor) {
    if (descriptor.plan != nullptr) fftw_destroy_plan(descriptor.plan);
    descriptor.plan = nullptr;
    descriptor.planned = nullptr;
}

}  // namespace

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
    ReleasePlan(*handle);
    return DFTI_NO_ERROR;
}

long DftiCommitDescriptor(DFTI_DESCRIPTOR_HANDLE handle) {
    if (handle == nullptr) return DFTI_NULL_HANDLE;
    handle->committed = true;
    return DFTI_NO_ERROR;
}

long DftiCommitDescriptorFor(DFTI_DESCRIPTOR_HANDLE handle, double* data) {
    if (handle == nullptr) return DFTI_NULL_HANDLE;
    if (data == nullptr) return DFTI_NULL_DATA;
    ReleasePlan(*handle);
    handle->committed = false;
    handle->plan = PlanInPlace(handle->length, data);
    if (handle->plan == nullptr) return DFTI_MEMORY_ERROR;
    handle->planned = data;
    handle->committed = true;
    return DFTI_NO_ERROR;
}

long DftiComputeForward(DFTI_DESCRIPTOR_HANDLE handle, double* data) {
    if (handle == nullptr) return DFTI_NULL_HANDLE;
    if (!handle->committed) return DFTI_NOT_COMMITTED;
    if (data == nullptr) return DFTI_NULL_DATA;
    const int n = handle->length;
    if (handle->plan != nullptr && handle->planned == data) {
        fftw_execute(handle->plan);
    } else {
        fftw_plan plan = PlanInPlace(n, data);
        if (plan == nullptr) return DFTI_MEMORY_ERROR;
        fftw_execute(plan);
        fftw_destroy_plan(plan);
    }
    const double scale = handle->forward_scale;
    if (scale != 1.0) {
        const long long count = static_cast<long long>(n) + 2;
        for (long long i = 0; i < count; ++i) data[i] *= scale;
    }
    return DFTI_NO_ERROR;
}

long DftiFreeDescriptor(DFTI_DESCRIPTOR_HANDLE* handle) {
    if (handle == nullptr || *handle == nullptr) return DFTI_NULL_HANDLE;
    ReleasePlan(**handle);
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
