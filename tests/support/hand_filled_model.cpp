/*
 * Sets the model's counts and sizes its arrays: Ns for the per-scale arrays, Ns + 1 for the
 * fraction arrays, and N + 2 for the spectrum buffer, summed in long long.
 */
#include "support/hand_filled_model.h"

namespace boolsaxs {

void AllocateHandFilledModel(RandomSetModel& model, int Ns, int N, int M) {
    model.Ns = Ns;
    model.N = N;
    model.M = M;
    model.Vv.Allocate(Ns + 1);
    model.VvSq.Allocate(Ns + 1);
    model.Qv.Allocate(Ns + 1);
    model.QvSq.Allocate(Ns + 1);
    model.theta.Allocate(Ns);
    model.nu.Allocate(Ns);
    model.rv.Allocate(Ns);
    model.rg.Allocate(Ns);
    model.r76.Allocate(Ns);
    model.Vgrain.Allocate(Ns);
    model.LawRec.Allocate(Ns);
    model.SpectrumBuffer.Allocate(static_cast<long long>(N) + 2);
}

}  // namespace boolsaxs
