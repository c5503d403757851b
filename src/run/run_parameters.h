// The run parameters read from the parameter file. Scalar fields whose key is
// absent stay unset (an empty optional); texts are blank-padded to their width.
#pragma once

#include <optional>
#include <string>

namespace boolsaxs {

struct RunParameters {
    std::string OUT = std::string(256, ' ');
    std::optional<int> nFFT;
    std::optional<int> mFFT;
    std::optional<int> LogShrink;
    std::optional<int> LogScale;
    std::optional<int> AbsScale;
    std::optional<int> Ns;
    std::string Law = std::string(30, ' ');
    std::optional<int> SetOperation;
    double Vv[3] = {0.0, 0.0, 0.0};         // slots for scales 1..3 at [0..2]
    double LawParam1[3] = {0.0, 0.0, 0.0};
    double LawParam2[3] = {0.0, 0.0, 0.0};
    double XForm[3] = {0.0, 0.0, 0.0};
    std::optional<int> choix_r_s_moy_s_loi;
    std::string norm_x = std::string(30, ' ');
};

}  // namespace boolsaxs
