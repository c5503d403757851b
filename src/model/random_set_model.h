// The run's model record, filled from the run parameters by SetupModel and
// released by FreeModel. Per-scale arrays run over 1..Ns; the arrays of volume
// fractions keep the combined set's totals at index Ns+1.
#pragma once

#include "model/law_record.h"
#include "model/one_based_array.h"
#include "model/size_law.h"

#include <optional>
#include <string>

namespace boolsaxs {

struct RandomSetModel {
    int Ns = 0;
    double Sv = 0.0;
    OneBasedArray<double> Vv;      // 1..Ns+1: volume fraction p_i; Ns+1: pT
    OneBasedArray<double> VvSq;    // 1..Ns+1: Vv squared
    OneBasedArray<double> Qv;      // 1..Ns+1: complement 1 - p_i; Ns+1: qT
    OneBasedArray<double> QvSq;    // 1..Ns+1: Qv squared
    OneBasedArray<double> theta;   // 1..Ns: Boolean intensity
    OneBasedArray<double> nu;      // 1..Ns: aspect ratio
    OneBasedArray<double> rv;      // 1..Ns: E[R^4]/E[R^3]
    OneBasedArray<double> rg;      // 1..Ns: radius of gyration
    OneBasedArray<double> r76;     // 1..Ns: E[R^7]/E[R^6]
    OneBasedArray<double> Vgrain;  // 1..Ns: mean grain volume
    OneBasedArray<LawRecord> LawRec;  // 1..Ns
    std::string Law;               // 30 characters, blank-padded
    std::optional<SizeLaw> LawKind;  // the law that Law names; empty for another text
    int SetOperation = 0;
    bool IsolatedGrains = false;   // decided once by the set-up (set_operation.h)
    double NormLength = 0.0;
    double IRange = 0.0;
    double Variance = 0.0;
    int N = 0;
    int M = 0;
    OneBasedArray<double> SpectrumBuffer;  // 1..N+2
    int LogScale = 0;
    int AbsScale = 0;
    int LogShrink = 0;
    std::string norm_x;            // 30 characters, blank-padded
    std::string OUT;               // 256 characters, blank-padded
};

// Fills the model (its arrays must not be allocated yet). The per-scale inputs
// Vv, LawParam1, LawParam2 and XForm are read at 1..Ns. May end the run on an
// unknown law name or a scale count that the set operation cannot serve.
void SetupModel(RandomSetModel& model, int N, int M, int LogScale, int AbsScale,
                const std::string& Law, int Ns, int SetOperation,
                const OneBasedArray<double>& Vv, const OneBasedArray<double>& LawParam1,
                const OneBasedArray<double>& LawParam2, const OneBasedArray<double>& XForm,
                int choix_r_s_moy_s_loi, const std::string& norm_x, int LogShrink,
                const std::string& OUT);

// Releases the twelve arrays; scalar and text fields keep their values.
void FreeModel(RandomSetModel& model);

}  // namespace boolsaxs
