#include "model/random_set_model.h"

#include "model/integral_range.h"
#include "model/set_operation.h"
#include "model/size_law.h"
#include "text/fixed_text.h"

#include <cmath>

namespace boolsaxs {
namespace {

constexpr double kFourPiOverThree = 4.1887902047863905;

// Moments of the radius law and the Boolean intensity of scale i.
void SetScaleMoments(RandomSetModel& model, int i, double nu) {
    const SizeLaw law = *model.LawKind;  // the law was recognised before this pass
    const GrainMoments m = GrainMomentsOf(law, model.LawRec(i), nu);
    model.rv(i) = m.rv;
    model.rg(i) = m.rg;
    model.r76(i) = m.r76;
    model.Vgrain(i) = m.Vgrain;
    // Intensity of a Boolean model with volume fraction p: -ln(1 - p) / Vgrain.
    if (HasFixedRadius(law) && model.Vv(i) == 0.0) {
        model.theta(i) = 0.0;
    } else {
        model.theta(i) = -std::log(model.Qv(i)) / model.Vgrain(i);
    }
}

}  // namespace

void SetupModel(RandomSetModel& model, int N, int M, int LogScale, int AbsScale,
                const std::string& Law, int Ns, int SetOperation,
                const OneBasedArray<double>& Vv, const OneBasedArray<double>& LawParam1,
                const OneBasedArray<double>& LawParam2, const OneBasedArray<double>& XForm,
                int choix_r_s_moy_s_loi, const std::string& norm_x, int LogShrink,
                const std::string& OUT) {
    // 1. The arrays; a negative extent is taken as 0.
    const long long totals = static_cast<long long>(Ns) + 1;
    model.Vv.Allocate(totals, "Vv");
    model.VvSq.Allocate(totals, "VvSq");
    model.Qv.Allocate(totals, "Qv");
    model.QvSq.Allocate(totals, "QvSq");
    model.theta.Allocate(Ns, "theta");
    model.LawRec.Allocate(Ns, "LawRec");
    model.nu.Allocate(Ns, "nu");
    model.rv.Allocate(Ns, "rv");
    model.rg.Allocate(Ns, "rg");
    model.r76.Allocate(Ns, "r76");
    model.Vgrain.Allocate(Ns, "Vgrain");
    model.SpectrumBuffer.Allocate(static_cast<long long>(N) + 2, "SpectrumBuffer");

    // 2. The scalars and texts.
    model.N = N;
    model.M = M;
    model.LogScale = LogScale;
    model.AbsScale = AbsScale;
    model.LogShrink = LogShrink;
    model.Law = Law;
    model.LawKind = SizeLawNamed(Law);
    model.SetOperation = SetOperation;
    model.Ns = Ns;
    model.norm_x = norm_x;
    model.OUT = OUT;

    // 3. Fractions, aspect ratios and law records of the scales.
    for (int i = 1; i <= Ns; ++i) {
        const double p = Vv(i);
        model.Vv(i) = p;
        model.Qv(i) = 1.0 - p;
        model.VvSq(i) = p * p;
        model.QvSq(i) = model.Qv(i) * model.Qv(i);
        model.nu(i) = XForm(i);
        model.LawRec(i) =
            MakeLawRecord(model.LawKind, choix_r_s_moy_s_loi == 1, LawParam1(i), LawParam2(i));
    }

    // 4. Totals of the combined set.
    const CombinedFraction combined = CombinedSetFraction(model);
    const double pT = combined.pT;
    const double qT = combined.qT;
    model.Vv(Ns + 1) = pT;
    model.Qv(Ns + 1) = qT;
    model.QvSq(Ns + 1) = qT * qT;
    model.VvSq(Ns + 1) = pT * pT;

    // 5. and 6. The grain covariogram and the covariance of the combined set.
    ChooseKFunction(model.LawKind, Law);
    model.IsolatedGrains = ChooseCovFunction(model);

    // 7. Variance of the combined set; for isolated grains the volume of one
    // grain, so that the intensity is that of one grain.
    model.Variance = pT * qT;
    if (model.IsolatedGrains) {
        const double a = LawParam1(1);
        model.Variance = (kFourPiOverThree * XForm(1)) * (a * a * a);
    }

    // 8. Moments of the radius laws and Boolean intensities.
    for (int i = 1; i <= Ns; ++i) SetScaleMoments(model, i, XForm(i));

    // 9. Integral range.
    ComputeIntegralRange(model, model.IsolatedGrains);

    // 10. Normalisation length; another text leaves it as it was.
    if (SameText(norm_x, "rv(1)") || SameText(norm_x, "isolated")) {
        model.NormLength = model.rv(1);
    } else if (SameText(norm_x, "rg(1)")) {
        model.NormLength = model.rg(1);
    }
}

void FreeModel(RandomSetModel& model) {
    model.SpectrumBuffer.Release("SpectrumBuffer");
    model.Vv.Release("Vv");
    model.VvSq.Release("VvSq");
    model.Qv.Release("Qv");
    model.QvSq.Release("QvSq");
    model.theta.Release("theta");
    model.LawRec.Release("LawRec");
    model.nu.Release("nu");
    model.rv.Release("rv");
    model.rg.Release("rg");
    model.r76.Release("r76");
    model.Vgrain.Release("Vgrain");
}

}  // namespace boolsaxs
