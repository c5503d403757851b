/*
 * Switches to the scratch folder before each test and restores the saved working directory after
 * it.
 */
#include "support/in_scratch_dir.h"

namespace boolsaxs::testing_support {

void InScratchDir::SetUp() {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
}

void InScratchDir::TearDown() { std::filesystem::current_path(previous_); }

}  // namespace boolsaxs::testing_support
