// A test fixture whose tests run with a fresh scratch folder as the working
// directory, as the program does in its own folder; the previous working
// directory returns and the folder is removed after each test.
#pragma once

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace boolsaxs::testing_support {

class InScratchDir : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ScratchDir dir_;

private:
    std::filesystem::path previous_;
};

}  // namespace boolsaxs::testing_support
