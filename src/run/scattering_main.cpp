#include "run/scattering_main.h"

#include "platform/process.h"
#include "run/fixed_text.h"
#include "run/missing_params.h"
#include "run/param_checks.h"
#include "run/param_file_reader.h"
#include "run/param_limits.h"
#include "run/run_parameters.h"

#include <string>

namespace boolsaxs {

void ScatteringMain() {
    EnableFlushToZero();

    const std::string paramFileName = FixedText("VELDRIMPAR.xml", 32);
    RunParameters params;
    ReadParamFile(paramFileName, params);
    SettleMissingParams(params);
    CheckParams(params);
    CheckParamLimits(params);

    EndRun();
}

}  // namespace boolsaxs
