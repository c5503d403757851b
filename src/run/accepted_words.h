// The words that the parameter file's text keys accept (the size laws are
// listed with the laws, in model/size_law.h), each with the code it
// stands for. Every other text is accepted as well, with the meaning given
// beside each list; the reader notes it on standard error.
#pragma once

#include "text/fixed_text.h"

#include <cstddef>
#include <string_view>

namespace boolsaxs {

struct AcceptedWord {
    const char* text;
    int code;
};

// ModOp2: any other text uses scale 1 alone (code 1).
inline constexpr AcceptedWord kTwoScaleOperations[] = {
    {"Union", 2},
    {"Intersection", 3},
    {"Compl(S1) n S2", 6},
};

// ModOp3: any other text uses scale 1 alone (code 1).
inline constexpr AcceptedWord kThreeScaleOperations[] = {
    {"Union", 2},
    {"Intersection", 3},
    {"(S1 n S2) u (Compl(S1) n S3)", 4},
    {"(S1 n S2) u S3", 5},
    {"Compl(S1) n S2 n S3", 6},
};

// norm_x: any other text ends the run with a parameter error.
inline constexpr AcceptedWord kNormalisations[] = {
    {"rv(1)", 0},
    {"rg(1)", 0},
    {"isolated", 0},
};

// LogScale, AbsScale, choix_r_s_moy_s_loi: any other text reads as false.
inline constexpr AcceptedWord kFlagWords[] = {
    {"true", 1},
    {"false", 0},
};

// The code of an accepted word, `otherwise` for any other text.
template <std::size_t n>
int WordCode(std::string_view text, const AcceptedWord (&words)[n], int otherwise) {
    for (const AcceptedWord& word : words) {
        if (SameText(text, word.text)) return word.code;
    }
    return otherwise;
}

// Whether the text is one of the words (any list of entries with a `text`).
template <typename Words>
bool IsAccepted(std::string_view text, const Words& words) {
    for (const auto& word : words) {
        if (SameText(text, word.text)) return true;
    }
    return false;
}

}  // namespace boolsaxs
