/*
 * Runs one scattering computation from start to end. It reads the parameter file and echoes its
 * notes, settles missing values, then checks the parameters and the results name. Next it copies
 * the per-scale values into one-based arrays, sets up the model, times ComputeIntensity and
 * WriteResults, and finally frees the model and arrays before ending the run. The results name is
 * compared with the parameter file name before any defaults are filled in, but it is checked for
 * creatability only after every parameter check passes. The writer's memory is held across the
 * computation.
 */
#include "run/scattering_main.h"

#include "model/intensity.h"
#include "model/one_based_array.h"
#include "model/random_set_model.h"
#include "system/process.h"
#include "text/console.h"
#include "text/fixed_text.h"
#include "run/missing_params.h"
#include "text/number_layouts.h"
#include "run/param_checks.h"
#include "run/param_file_reader.h"
#include "run/param_limits.h"
#include "run/results_name_check.h"
#include "run/results_writer.h"
#include "run/run_parameters.h"

#include <cstdint>
#include <string>
#include <vector>

namespace boolsaxs {
namespace {

// Copies slots 1..Ns of a per-scale parameter for the model set-up.
void CopyScales(OneBasedArray<double>& copy, const double (&slots)[3], int Ns, const char* name) {
    // Slot i of the copy takes slots[i - 1], so copy(1) is slots[0] and only the first Ns slots
    // are used.
    copy.Allocate(Ns, name);
    for (int i = 1; i <= Ns; ++i) copy(i) = slots[i - 1];
}

std::string Sci(double value) { return Scientific(value, 13, 6); }
std::string Seconds(float value) { return Fixed(value, 8, 4); }

}  // namespace

void ScatteringMain() {
    EnableFlushToZero();
    ReportResourceFailures();

    const std::string paramFileName = FixedText("VELDRIMPAR.xml", 32);
    RunParameters params;
    std::vector<std::string> notes;
    ReadParamFile(paramFileName, params, &notes);
    for (const std::string& note : notes) WriteWarningLine("note: " + note);
    CheckResultsNameSparesInputs(params.OUT, paramFileName);
    SettleMissingParams(params);
    CheckParams(params);
    CheckParamLimits(params);
    CheckResultsNameCreatable(params.OUT);

    // The checks leave 4 <= nFFT <= 30 and 1 <= mFFT <= nFFT - 3.
    const int nFFT = *params.nFFT;
    const int mFFT = *params.mFFT;
    // With nFFT = 10 and mFFT = 3, N = 1024 and M = 128; the unsigned shift stays defined up to
    // nFFT = 30.
    const int N = static_cast<int>(std::uint32_t{1} << nFFT);
    const int M = static_cast<int>(std::uint32_t{1} << (nFFT - mFFT));
    const int Ns = *params.Ns;

    OneBasedArray<double> Vv, LawParam1, LawParam2, XForm;
    CopyScales(Vv, params.Vv, Ns, "the volume fractions");
    CopyScales(LawParam1, params.LawParam1, Ns, "the first law parameters");
    CopyScales(LawParam2, params.LawParam2, Ns, "the second law parameters");
    CopyScales(XForm, params.XForm, Ns, "the form factors");

    WriteConsoleLine("SPECIAL MESSAGE Initialisation");
    RandomSetModel model;
    SetupModel(model, N, M, *params.LogScale, *params.AbsScale, params.Law, Ns,
               *params.SetOperation, Vv, LawParam1, LawParam2, XForm,
               *params.choix_r_s_moy_s_loi, params.norm_x, *params.LogShrink, params.OUT);

    const double pi = 3.141592653589793;
    // qmin is pi / M divided by the model's first rv value, and qmax is (N - 4) / 2 times qmin, so
    // N = 1024 gives qmax = 510 * qmin.
    const double qmin = (pi / static_cast<double>(M)) / model.rv(1);
    const double qmax = (static_cast<double>(N - 4) * 0.5) * qmin;
    WriteConsoleLine("SPECIAL MESSAGE Calcul SAXS");
    WriteConsoleLine("qmin = " + Sci(qmin) + ", qmax = " + Sci(qmax));

    // The writer's memory is set aside before the computation, whose threads
    // could otherwise take it, and given back when the results are written.
    MemoryReserve writerMemory(kResultsWriterMemory);
    const float calcStart = ProcessSeconds();
    ComputeIntensity(model);
    const float calcEnd = ProcessSeconds();
    const float calcTime = calcEnd - calcStart;
    WriteConsoleLine("SPECIAL MESSAGE t calcul=" + Seconds(calcTime));
    WriteConsoleLine("SPECIAL MESSAGE Ecriture resultat");

    // The reserve is given back only here, after the computation, so WriteResults finds that
    // memory free.
    writerMemory.Release();
    const float outStart = ProcessSeconds();
    WriteResults(model);
    const float outEnd = ProcessSeconds();
    const float outTime = outEnd - outStart;
    WriteConsoleLine("SPECIAL MESSAGE t calcul/output=" + Seconds(calcTime) + "   " + Seconds(outTime));
    WriteConsoleLine("qmin=" + Sci(qmin) + ", qmax=" + Sci(qmax) + ", Vv=" + Sci(model.Vv(model.Ns + 1)) +
                     ", Sv=" + Sci(model.Sv));

    // The model is freed first, then the arrays in reverse order of their copying, before EndRun.
    FreeModel(model);
    XForm.Release();
    LawParam2.Release();
    LawParam1.Release();
    Vv.Release();
    EndRun();
}

}  // namespace boolsaxs
