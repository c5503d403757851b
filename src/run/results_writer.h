// The results file: ten header lines with the axis legends, then one line of
// two numbers (x, y) per written point of the intensity curve, in linear,
// log-log or Guinier form, optionally thinned to a logarithmic spacing. The
// axis legends come from "legendes_xy.txt" in the working directory when that
// file exists.
#pragma once

#include <cstddef>

namespace boolsaxs {

struct RandomSetModel;

// The optional legend file, in the working directory.
inline constexpr const char* kLegendFileName = "legendes_xy.txt";

// The memory that WriteResults needs beyond the model (its block of data
// lines, the file's buffers, the allocator's own margins), which the run sets
// aside before the computation so that the results can always be written.
inline constexpr std::size_t kResultsWriterMemory = std::size_t{2} << 20;

// Writes the results file named by the model's OUT from the spectrum that
// ComputeIntensity left in the model; the model is only read. A legend file
// of fewer than four lines or one that cannot be read, an empty name, and a
// results file that cannot be opened or written end the run (FailRun) with a
// report that names the file; when the legend file is at fault the results
// file is not touched.
void WriteResults(const RandomSetModel& model);

}  // namespace boolsaxs
