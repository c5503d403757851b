// The results file must not be one of the run's input files: written there,
// the results would replace the parameter file or the legend file that the
// user prepared. Checked before anything is computed, like the other faults of
// the results name that the parameter file reader finds.
#pragma once

#include <string>

namespace boolsaxs {

// Ends the run (FailRun) when the results file named by `out` (blank-filled,
// its trailing blanks not part of the name) is the parameter file named by
// `paramFileName` (blank-filled as well) or the legend file, by any path:
// where both files exist they are the same file when they have the same device
// and inode, and where neither exists when their paths lead to the same place
// (a symbolic link whose target does not exist leading to that target, where
// writing through it would create the file).
// An empty name is left to the results writer, which reports it.
void CheckResultsNameSparesInputs(const std::string& out, const std::string& paramFileName);


// Ends the run (FailRun) with the report the results writer would give when
// the results file named by `out` plainly cannot be written, before anything
// is computed: an empty name, a folder that does not exist, is not a folder or
// may not be written, an existing folder in place of the file, an existing
// file that may not be written. Anything it cannot judge without creating a
// file is left to the writer.
void CheckResultsNameCreatable(const std::string& out);

}  // namespace boolsaxs
