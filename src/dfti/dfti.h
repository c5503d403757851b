// The discrete Fourier transform interface that the intensity computation
// calls: one forward real-to-complex transform of length N, in place on N+2
// doubles, with a forward scale, result in the CCS packed layout. A thin layer
// over FFTW.
#pragma once

namespace boolsaxs {

using DFTI_DESCRIPTOR_HANDLE = struct DftiDescriptor*;

enum DftiConfigParam { DFTI_FORWARD_SCALE = 1 };
enum DftiConfigValue { DFTI_DOUBLE = 1, DFTI_SINGLE, DFTI_REAL, DFTI_COMPLEX };

constexpr long DFTI_NO_ERROR = 0;
constexpr long DFTI_MEMORY_ERROR = 1;
constexpr long DFTI_INVALID_LENGTH = 2;
constexpr long DFTI_UNSUPPORTED_CONFIGURATION = 3;
constexpr long DFTI_NULL_HANDLE = 4;
constexpr long DFTI_NOT_COMMITTED = 5;
constexpr long DFTI_NULL_DATA = 6;

long DftiCreateDescriptor(DFTI_DESCRIPTOR_HANDLE* handle, DftiConfigValue precision,
                          DftiConfigValue domain, long dimension, long length);
long DftiSetValue(DFTI_DESCRIPTOR_HANDLE handle, DftiConfigParam param, double value);
long DftiCommitDescriptor(DFTI_DESCRIPTOR_HANDLE handle);
// Commits the descriptor for the one array of length+2 doubles that
// DftiComputeForward will then transform: the transform is planned for that
// array now, and all the memory it needs is obtained now, without reading or
// writing the array. A lack of memory shows here as DFTI_MEMORY_ERROR; the
// computation on that array then needs no more memory.
long DftiCommitDescriptorFor(DFTI_DESCRIPTOR_HANDLE handle, double* data);
long DftiComputeForward(DFTI_DESCRIPTOR_HANDLE handle, double* data);
long DftiFreeDescriptor(DFTI_DESCRIPTOR_HANDLE* handle);

// A short text for a status returned by the functions above.
const char* DftiErrorMessage(long status);

}  // namespace boolsaxs
