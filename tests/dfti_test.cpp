#include "dfti/dfti.h"

#include "support/ended_run.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace boolsaxs {
namespace {

// The forward transform against the defining sum, evaluated directly in long
// double: X_m = (1/N) sum_j x_j exp(-2 pi i j m / N), packed as Re X_0, Im X_0,
// Re X_1, ... Re X_(N/2), Im X_(N/2).
TEST(Dfti, ScaledInPlaceTransformMatchesTheDefiningSumInPackedOrder) {
    for (int n : {2, 16, 24}) {
        std::vector<double> data(static_cast<std::size_t>(n) + 2, -7.0);
        for (int j = 0; j < n; ++j) data[j] = std::sin(0.7 * j + 0.3) + 0.1 * j * j;
        const std::vector<double> input(data.begin(), data.begin() + n);

        DFTI_DESCRIPTOR_HANDLE handle = nullptr;
        ASSERT_EQ(DftiCreateDescriptor(&handle, DFTI_DOUBLE, DFTI_REAL, 1, n), DFTI_NO_ERROR);
        ASSERT_EQ(DftiSetValue(handle, DFTI_FORWARD_SCALE, 1.0 / n), DFTI_NO_ERROR);
        ASSERT_EQ(DftiCommitDescriptor(handle), DFTI_NO_ERROR);
        ASSERT_EQ(DftiComputeForward(handle, data.data()), DFTI_NO_ERROR);
        ASSERT_EQ(DftiFreeDescriptor(&handle), DFTI_NO_ERROR);
        EXPECT_EQ(handle, nullptr);

        const long double two_pi = 2.0L * std::acos(-1.0L);
        for (int m = 0; m <= n / 2; ++m) {
            long double re = 0.0L;
            long double im = 0.0L;
            for (int j = 0; j < n; ++j) {
                re += input[j] * std::cos(two_pi * j * m / n);
                im -= input[j] * std::sin(two_pi * j * m / n);
            }
            // Sums of n terms of magnitude <= 60: a few hundred ulps at most.
            EXPECT_NEAR(data[2 * m], static_cast<double>(re / n), 1e-12) << "n " << n << " m " << m;
            EXPECT_NEAR(data[2 * m + 1], static_cast<double>(im / n), 1e-12)
                << "n " << n << " m " << m;
        }
    }
}

TEST(Dfti, RejectsWhatItCannotServe) {
    DFTI_DESCRIPTOR_HANDLE handle = nullptr;
    EXPECT_NE(DftiCreateDescriptor(&handle, DFTI_REAL, DFTI_REAL, 1, 16), DFTI_NO_ERROR);
    EXPECT_NE(DftiCreateDescriptor(&handle, DFTI_DOUBLE, DFTI_REAL, 2, 16), DFTI_NO_ERROR);
    EXPECT_NE(DftiCreateDescriptor(&handle, DFTI_DOUBLE, DFTI_REAL, 1, 0), DFTI_NO_ERROR);
    EXPECT_EQ(handle, nullptr);

    ASSERT_EQ(DftiCreateDescriptor(&handle, DFTI_DOUBLE, DFTI_REAL, 1, 16), DFTI_NO_ERROR);
    std::vector<double> data(18, 1.0);
    EXPECT_NE(DftiComputeForward(handle, data.data()), DFTI_NO_ERROR);  // not committed
    EXPECT_EQ(data[0], 1.0);
    ASSERT_EQ(DftiCommitDescriptor(handle), DFTI_NO_ERROR);
    EXPECT_NE(DftiComputeForward(handle, nullptr), DFTI_NO_ERROR);
    EXPECT_EQ(DftiFreeDescriptor(&handle), DFTI_NO_ERROR);
    EXPECT_NE(DftiFreeDescriptor(&handle), DFTI_NO_ERROR);
    EXPECT_STRNE(DftiErrorMessage(DFTI_NOT_COMMITTED), DftiErrorMessage(DFTI_NO_ERROR));
}

// Committed for its array before the array is filled, the transform gives
// the same bits as one planned when it is computed, and it still serves
// another array of the same length.
TEST(Dfti, CommittedForAnArrayBeforeItIsFilled) {
    for (int n : {16, 4096, 1 << 16}) {
        std::vector<double> data(static_cast<std::size_t>(n) + 2, 0.0);
        DFTI_DESCRIPTOR_HANDLE handle = nullptr;
        ASSERT_EQ(DftiCreateDescriptor(&handle, DFTI_DOUBLE, DFTI_REAL, 1, n), DFTI_NO_ERROR);
        ASSERT_EQ(DftiSetValue(handle, DFTI_FORWARD_SCALE, 1.0 / n), DFTI_NO_ERROR);
        ASSERT_EQ(DftiCommitDescriptorFor(handle, data.data()), DFTI_NO_ERROR);
        for (int j = 0; j < n; ++j) data[j] = std::exp(-0.001 * j) * std::cos(0.05 * j);
        std::vector<double> other(data);
        ASSERT_EQ(DftiComputeForward(handle, data.data()), DFTI_NO_ERROR);
        ASSERT_EQ(DftiComputeForward(handle, other.data()), DFTI_NO_ERROR);
        ASSERT_EQ(DftiFreeDescriptor(&handle), DFTI_NO_ERROR);

        std::vector<double> reference(other.size(), 0.0);
        for (int j = 0; j < n; ++j) reference[j] = std::exp(-0.001 * j) * std::cos(0.05 * j);
        ASSERT_EQ(DftiCreateDescriptor(&handle, DFTI_DOUBLE, DFTI_REAL, 1, n), DFTI_NO_ERROR);
        ASSERT_EQ(DftiSetValue(handle, DFTI_FORWARD_SCALE, 1.0 / n), DFTI_NO_ERROR);
        ASSERT_EQ(DftiCommitDescriptor(handle), DFTI_NO_ERROR);
        ASSERT_EQ(DftiComputeForward(handle, reference.data()), DFTI_NO_ERROR);
        ASSERT_EQ(DftiFreeDescriptor(&handle), DFTI_NO_ERROR);
        EXPECT_EQ(std::memcmp(data.data(), reference.data(), data.size() * sizeof(double)), 0) << n;
        EXPECT_EQ(std::memcmp(other.data(), reference.data(), data.size() * sizeof(double)), 0) << n;
    }
    DFTI_DESCRIPTOR_HANDLE handle = nullptr;
    ASSERT_EQ(DftiCreateDescriptor(&handle, DFTI_DOUBLE, DFTI_REAL, 1, 16), DFTI_NO_ERROR);
    EXPECT_EQ(DftiCommitDescriptorFor(handle, nullptr), DFTI_NULL_DATA);
    EXPECT_EQ(DftiCommitDescriptorFor(nullptr, nullptr), DFTI_NULL_HANDLE);
    EXPECT_EQ(DftiFreeDescriptor(&handle), DFTI_NO_ERROR);
}

#if !defined(__SANITIZE_ADDRESS__)
// Under a limit of the address space too small for the transform's tables, the
// commit reports a memory error instead of the library aborting the process.
// The array is never read or written before the transform is computed, so a
// small one stands in for the 2^26 doubles.
TEST(Dfti, CommitReportsMissingMemoryInsteadOfAborting) {
    const testing_support::EndedRun run = testing_support::RunToEnd([] {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = rlim_t{256} << 20;
        if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
        std::vector<double> data(18, 0.0);
        DFTI_DESCRIPTOR_HANDLE handle = nullptr;
        const long n = 1L << 26;
        if (DftiCreateDescriptor(&handle, DFTI_DOUBLE, DFTI_REAL, 1, n) != DFTI_NO_ERROR) std::_Exit(4);
        if (DftiCommitDescriptorFor(handle, data.data()) != DFTI_MEMORY_ERROR) std::_Exit(5);
        if (DftiFreeDescriptor(&handle) != DFTI_NO_ERROR) std::_Exit(6);
    });
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "<returned>");
    EXPECT_EQ(run.err, "");
}
#endif

}  // namespace
}  // namespace boolsaxs
