#include "model/intensity.h"

#include "model/grid_resolution.h"
#include "model/model_functions.h"
#include "tasks/ordered_tasks.h"
#include "model/random_set_model.h"
#include "model/set_operation.h"
#include "model/slatec_task_threads.h"
#include "dfti/dfti.h"
#include "system/process.h"

#include <chrono>
#include <string>

namespace boolsaxs {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// How long the sampling runs in the calling thread alone before it is shared.
constexpr std::chrono::milliseconds kAlone{2};

// The grid needs a transform of at least two points per factor M (so that the
// distance 2L is sampled by 2^mFFT >= 2 points), a positive normalisation
// length and a set-up model; anything else would sample C at undefined
// distances.
void RequireComputableModel(const RandomSetModel& model) {
    const char* problem = nullptr;
    if (CovFunction == nullptr) {
        problem = "no covariance function has been chosen";
    } else if (model.N < 1 || model.M < 1 || model.N / model.M < 2) {
        problem = "the sampling grid needs N >= 2M >= 2 (mFFT of at least 1)";
    } else if (!(model.NormLength > 0.0)) {
        problem = "the normalisation length is not positive";
    } else if (model.Ns < 1 || model.Vv.size() < static_cast<std::size_t>(model.Ns) + 1 ||
               model.theta.size() < 1 ||
               model.SpectrumBuffer.size() < static_cast<std::size_t>(model.N) + 2) {
        problem = "the model has not been set up";
    }
    if (problem != nullptr) FailRun(std::string("cannot compute the intensity: ") + problem);
}

void CheckTransform(long status, const char* step, DFTI_DESCRIPTOR_HANDLE* handle) {
    if (status == DFTI_NO_ERROR) return;
    if (handle != nullptr && *handle != nullptr) DftiFreeDescriptor(handle);
    FailRun(std::string("Fourier transform failed (") + step + "): " + DftiErrorMessage(status));
}

// Samples C(r_j) at r_j = (2j / P) L, j = 0 .. N/2 - 1, into the spectrum
// buffer, mirrored about (N-1)/2: x_(N-1-j) = x_j. The distances are
// independent and share the run's threads; each writes its own two elements,
// and the model is only read. Kept out of line so that a profile shows the
// sampling as a function of its own.
[[gnu::noinline]] void SampleCovariance(RandomSetModel& model, double P, double L) {
    OneBasedArray<double>& buffer = model.SpectrumBuffer;
    const long long n = model.N;
    const long long e = n / 2;
    auto sample = [&](long long j) {
        const double r = ((static_cast<double>(j) * 2.0) / P) * L;
        const double c = CovFunction(KFunction, model, r);
        buffer(j + 1) = c;
        buffer(n - j) = c;
    };
    // Threads pay only for work that lasts: the first samples are taken in
    // this thread, and what is left after kAlone goes to the run's threads,
    // so that a short sampling starts none. In order, as the plain loop.
    const int threads = ThreadCount();
    long long done = 0;
    if (threads > 1) {
        const auto start = std::chrono::steady_clock::now();
        while (done < e) {
            sample(done++);
            if (done % 16 == 0 && std::chrono::steady_clock::now() - start >= kAlone) break;
        }
    }
    RunTasksInOrder(e - done, threads, [&](long long i) { sample(done + i); }, SlatecFlagForTasks());
}

}  // namespace

void ComputeIntensity(RandomSetModel& model) {
    RequireComputableModel(model);
    OneBasedArray<double>& buffer = model.SpectrumBuffer;
    const long long n = model.N;
    const int M = model.M;
    const double L = model.NormLength;
    const long long e = n / 2;
    // N/M - 1 in integers: the last point of the 2^mFFT samples of [0, 2L].
    const double P = static_cast<double>(model.N / M - 1);

    // The transform and all the memory it needs are set up before the samples
    // are taken, so that a lack of memory ends the run before the long part
    // (the intensities need none: they are formed in place).
    DFTI_DESCRIPTOR_HANDLE handle = nullptr;
    CheckTransform(DftiCreateDescriptor(&handle, DFTI_DOUBLE, DFTI_REAL, 1, model.N), "create",
                   &handle);
    CheckTransform(DftiSetValue(handle, DFTI_FORWARD_SCALE, 1.0 / model.N), "scale", &handle);
    CheckTransform(DftiCommitDescriptorFor(handle, buffer.data()), "commit", &handle);

    SampleCovariance(model, P, L);

    WarnWhenGridTooShort(model);

    // Specific surface from the slope of C at the origin, C(0) - C(h) ~ Sv h / 4.
    // With a total volume fraction of 0 (isolated grains) C(0) is one grain's
    // volume and Sv becomes a surface per unit of grain volume.
    const double h = (0.002 / P) * L;
    const double zero = 0.0;
    const double c0 = CovFunction(KFunction, model, zero);
    const double ch = CovFunction(KFunction, model, h);
    const double s = ((c0 - ch) * 4) / h;
    if (model.Vv(model.Ns + 1) == 0.0) {
        model.Sv = s / CovFunction(KFunction, model, zero);
    } else {
        model.Sv = s;
    }

    // One forward real transform, in place, scaled by 1/N: afterwards element
    // 2m+1 holds Re X_m = (1/N) sum_j x_j cos(2 pi j m / N).
    CheckTransform(DftiComputeForward(handle, buffer.data()), "compute", &handle);
    CheckTransform(DftiFreeDescriptor(&handle), "free", nullptr);

    // I(q) = -(4 pi / q) F'(q), F the cosine transform of C; F' by the central
    // difference of neighbouring real parts. Only k = 1 .. e-2 have both
    // neighbours, so only those intensities are kept; isolated grains keep
    // I(q) itself, otherwise I(q) / Variance goes to slot e+k.
    //
    // In place, without an array of intensities: slot e+k is element e+k,
    // while I(q_k) reads elements 2k-1 and 2k+3. Taken from k = e-2 down, no
    // write touches an element that a later (smaller) k reads: those lie at
    // or below 2k+1 < e+k, and the elements written so far lie above e+k.
    // The q values go to the first half once every intensity is formed.
    const double twoM = static_cast<double>(M) + static_cast<double>(M);
    const double lambda = (((((L * L) * L) * twoM) * twoM) * twoM) / kTwoPi * 0.5;
    const bool isolated = IsolatedGrainLayout(model);
    for (long long k = e - 2; k >= 1; --k) {
        const double intensity = -(((buffer(2 * k + 3) - buffer(2 * k - 1)) * lambda) /
                                   static_cast<double>(k));
        buffer(e + k) = isolated ? intensity : intensity / model.Variance;
    }
    for (long long k = 1; k <= e - 1; ++k) {
        buffer(k) = (static_cast<double>(k) * kTwoPi) / twoM;
    }
}

}  // namespace boolsaxs
