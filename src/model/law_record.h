// The size-law record of one scale: four doubles in the form that the grain
// covariograms read. Slots the law does not use hold 0.
//   slot 1: exponential mean b, or gamma scale a
//   slot 2: gamma shape k
//   slot 3: constant radius, or log-normal mu (mean of ln R)
//   slot 4: log-normal sigma (standard deviation of ln R)
#pragma once

namespace boolsaxs {

struct LawRecord {
    double slot[4] = {0.0, 0.0, 0.0, 0.0};

    // 1-based access, as the slots are numbered.
    double& operator()(int i) { return slot[i - 1]; }
    const double& operator()(int i) const { return slot[i - 1]; }
};

}  // namespace boolsaxs
