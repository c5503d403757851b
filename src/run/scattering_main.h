// The run: read and check the parameters, set up the model, compute the
// intensity, write the results file, report on the console. Ends the process.
#pragma once

namespace boolsaxs {

[[noreturn]] void ScatteringMain();

}  // namespace boolsaxs
