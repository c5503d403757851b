#include "run/scattering_main.h"

#include "platform/process.h"

namespace boolsaxs {

void ScatteringMain() {
    EnableFlushToZero();
    EndRun();
}

}  // namespace boolsaxs
