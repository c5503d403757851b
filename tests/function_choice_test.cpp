/*
 * Checks the function choices the model makes through global pointers. ChooseKFunction sets
 * KFunction from a size-law name. ChooseCovFunction sets CovFunction from the set operation, the
 * scale count, the law and Vv(1), and returns whether the grains count as isolated. Each case
 * first resets the pointer to nullptr, so a choice left over from an earlier case cannot make it
 * pass.
 */
#include "model/set_operation.h"
#include "model/grain_covariograms.h"
#include "model/model_functions.h"
#include "model/set_covariances.h"
#include "model/size_law.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace boolsaxs {
namespace {

TEST(FunctionChoice, GrainCovariogramByLawName) {
    struct Case {
        std::string law;
        KFunctionPtr expected;
    };
    const std::vector<Case> cases = {
        {"Constant", &KConst},
        {"Exponential", &KExp},
        {"Gamma" + std::string(25, ' '), &KGamma},
        {"Log-Normal", &KLogNormal},
    };
    for (const Case& c : cases) {
        KFunction = nullptr;
        ChooseKFunction(SizeLawNamed(c.law), c.law);
        EXPECT_EQ(KFunction, c.expected) << c.law;
    }
}

TEST(FunctionChoice, CovarianceByOperationAndScaleCount) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int op;
        int ns;
        std::string law;
        double vv1;
        CovFunctionPtr expected;
        bool isolated;
    };
    // Operation 1 with law Constant and Vv(1) equal to zero gives the isolated-grain CovGrain1,
    // and trailing blanks in the name or -0.0 still count. A NaN Vv(1), a lowercase name or the
    // Exponential law keep CovBoolean1. Operations 2 to 6 are not reported isolated here, even
    // where Vv(1) is 0.
    const std::vector<Case> cases = {
        {1, 1, "Constant", 0.2, &CovBoolean1, false},
        {1, 1, "Constant  ", 0.0, &CovGrain1, true},
        {1, 1, "Constant", -0.0, &CovGrain1, true},
        {1, 1, "Constant", nan, &CovBoolean1, false},
        {1, 1, "Exponential", 0.0, &CovBoolean1, false},
        {1, 1, "constant", 0.0, &CovBoolean1, false},
        {1, 3, "Gamma", 0.2, &CovBoolean1, false},
        {1, 3, "Constant", 0.0, &CovGrain1, true},
        {2, 2, "Constant", 0.0, &CovUnion2, false},
        {2, 3, "Constant", 0.2, &CovUnion3, false},
        {3, 2, "Constant", 0.2, &CovInter2, false},
        {3, 3, "Constant", 0.2, &CovInter3, false},
        {4, 3, "Constant", 0.2, &CovInter12UnionCompl1Inter3, false},
        {5, 3, "Constant", 0.2, &CovInter12Union3, false},
        {6, 2, "Constant", 0.2, &CovCompl1Inter2, false},
        {6, 3, "Constant", 0.0, &CovCompl1Inter3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("operation " + std::to_string(c.op) + ", " + std::to_string(c.ns) +
                     " scales, law '" + c.law + "', Vv(1) " + std::to_string(c.vv1));
        RandomSetModel model;
        model.Ns = c.ns;
        model.SetOperation = c.op;
        model.Law = c.law;
        model.LawKind = SizeLawNamed(c.law);
        model.Vv.Allocate(c.ns + 1);
        model.Vv(1) = c.vv1;
        CovFunction = nullptr;
        EXPECT_EQ(ChooseCovFunction(model), c.isolated);
        EXPECT_EQ(CovFunction, c.expected);
    }
}

}  // namespace
}  // namespace boolsaxs
