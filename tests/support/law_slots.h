// A size-law record written out slot by slot, for the covariogram tests.
#pragma once

#include "model/law_record.h"

namespace boolsaxs::testing_support {

inline LawRecord Law(double s1, double s2, double s3, double s4) {
    LawRecord law;
    law(1) = s1;
    law(2) = s2;
    law(3) = s3;
    law(4) = s4;
    return law;
}

}  // namespace boolsaxs::testing_support
