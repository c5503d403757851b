#include "dfti/dfti.h"
#include "dfti/planning_data.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace boolsaxs {
namespace {

struct FreeAligned {
    void operator()(double* p) const { std::free(p); }
};

// At least `count` doubles on a 64-byte boundary (the size a multiple of it).
std::unique_ptr<double, FreeAligned> AlignedDoubles(std::size_t count) {
    const std::size_t bytes = (count * sizeof(double) + 63) / 64 * 64;
    return std::unique_ptr<double, FreeAligned>(static_cast<double*>(std::aligned_alloc(64, bytes)));
}

// The shipped data hold a plan for every power-of-two length 2^4 ... 2^22 on
// a buffer at each 8-byte step of a 64-byte boundary, and FFTW can use them
// as they are: planning from them alone (FFTW_WISDOM_ONLY) finds a plan.
TEST(DftiPlanningData, EveryShippedLengthAndAlignmentPlansFromTheDataAlone) {
    EXPECT_EQ(ShippedPlanningData(3), nullptr);
    EXPECT_EQ(ShippedPlanningData(23), nullptr);
    const std::size_t doubles = (std::size_t{1} << 22) + 2 + 8;
    const auto base = AlignedDoubles(doubles);
    ASSERT_NE(base, nullptr);
    for (int exponent = 4; exponent <= 22; ++exponent) {
        const char* data = ShippedPlanningData(exponent);
        ASSERT_NE(data, nullptr) << exponent;
        fftw_forget_wisdom();
        ASSERT_NE(fftw_import_wisdom_from_string(data), 0) << exponent;
        for (int offset = 0; offset < 8; ++offset) {
            double* buffer = base.get() + offset;
            fftw_plan plan = fftw_plan_dft_r2c_1d(1 << exponent, buffer, reinterpret_cast<fftw_complex*>(buffer),
                                                  FFTW_ESTIMATE | FFTW_WISDOM_ONLY);
            EXPECT_NE(plan, nullptr) << "2^" << exponent << " offset " << offset * 8;
            if (plan != nullptr) fftw_destroy_plan(plan);
        }
    }
    fftw_cleanup();
}

// The transform that plans from the shipped data gives the very doubles of
// the plan that FFTW_ESTIMATE chooses without them, at every alignment.
TEST(DftiPlanningData, TransformEqualsTheEstimatedPlanBitForBit) {
    for (const int exponent : {4, 7, 10, 13, 16}) {
        const int n = 1 << exponent;
        const std::size_t doubles = static_cast<std::size_t>(n) + 2 + 8;
        const auto a = AlignedDoubles(doubles);
        const auto b = AlignedDoubles(doubles);
        ASSERT_TRUE(a != nullptr && b != nullptr);
        for (int offset = 0; offset < 8; ++offset) {
            double* shipped = a.get() + offset;
            double* estimated = b.get() + offset;
            for (int j = 0; j < n; ++j) shipped[j] = estimated[j] = std::sin(0.37 * j) + 1e-3 * j;

            DFTI_DESCRIPTOR_HANDLE handle = nullptr;
            ASSERT_EQ(DftiCreateDescriptor(&handle, DFTI_DOUBLE, DFTI_REAL, 1, n), DFTI_NO_ERROR);
            ASSERT_EQ(DftiSetValue(handle, DFTI_FORWARD_SCALE, 1.0), DFTI_NO_ERROR);
            ASSERT_EQ(DftiCommitDescriptorFor(handle, shipped), DFTI_NO_ERROR);
            ASSERT_EQ(DftiComputeForward(handle, shipped), DFTI_NO_ERROR);
            ASSERT_EQ(DftiFreeDescriptor(&handle), DFTI_NO_ERROR);

            fftw_forget_wisdom();
            fftw_plan plan = fftw_plan_dft_r2c_1d(n, estimated, reinterpret_cast<fftw_complex*>(estimated), FFTW_ESTIMATE);
            ASSERT_NE(plan, nullptr);
            fftw_execute(plan);
            fftw_destroy_plan(plan);
            fftw_cleanup();
            EXPECT_EQ(std::memcmp(shipped, estimated, (static_cast<std::size_t>(n) + 2) * sizeof(double)), 0)
                << "2^" << exponent << " offset " << offset * 8;
        }
    }
}

}  // namespace
}  // namespace boolsaxs
