#include "model/set_covariances.h"

#include <cmath>

namespace boolsaxs {
namespace {

// (a1 + c1)(a2 + c2) - a1 a2, expanded so that every term holds a c.
double TwoMemberRule(double a1, double c1, double a2, double c2) {
    return (a2 + c2) * c1 + c2 * a1;
}

// (a1 + c1)(a2 + c2)(a3 + c3) - a1 a2 a3, expanded the same way.
double ThreeMemberRule(double a1, double c1, double a2, double c2, double a3, double c3) {
    const double s = a3 + c3;
    const double t = c2 * s;
    return (s * a2 + t) * c1 + (t + c3 * a2) * a1;
}

}  // namespace

double BooleanTerm(KFunctionPtr K, const RandomSetModel& model, int scale, const double& r) {
    const double k = K(r, model.LawRec(scale), model.nu(scale));
    const double x = model.theta(scale) * k;
    double s;
    if (x < 1e-5) {
        // exp(x) - 1 by its series x + x^2/2 + x^3/6, free of cancellation;
        // also taken by a slightly negative x.
        s = ((0.16666666666666666 * x + 0.5) * x) * x + x;
    } else {
        s = std::exp(x) - 1.0;
    }
    return model.QvSq(scale) * s;
}

double CovBoolean1(KFunctionPtr K, const RandomSetModel& model, const double& r) {
    return BooleanTerm(K, model, 1, r);
}

double CovGrain1(KFunctionPtr K, const RandomSetModel& model, const double& r) {
    return K(r, model.LawRec(1), model.nu(1));
}

// A union is the complement of the intersection of the complements: every
// member enters with the weight q_i^2.
double CovUnion2(KFunctionPtr K, const RandomSetModel& model, const double& r) {
    const double c1 = BooleanTerm(K, model, 1, r);
    const double c2 = BooleanTerm(K, model, 2, r);
    return TwoMemberRule(model.QvSq(1), c1, model.QvSq(2), c2);
}

double CovUnion3(KFunctionPtr K, const RandomSetModel& model, const double& r) {
    const double c1 = BooleanTerm(K, model, 1, r);
    const double c2 = BooleanTerm(K, model, 2, r);
    const double c3 = BooleanTerm(K, model, 3, r);
    return ThreeMemberRule(model.QvSq(1), c1, model.QvSq(2), c2, model.QvSq(3), c3);
}

double CovInter2(KFunctionPtr K, const RandomSetModel& model, const double& r) {
    const double c1 = BooleanTerm(K, model, 1, r);
    const double c2 = BooleanTerm(K, model, 2, r);
    return TwoMemberRule(model.VvSq(1), c1, model.VvSq(2), c2);
}

double CovInter3(KFunctionPtr K, const RandomSetModel& model, const double& r) {
    const double c1 = BooleanTerm(K, model, 1, r);
    const double c2 = BooleanTerm(K, model, 2, r);
    const double c3 = BooleanTerm(K, model, 3, r);
    return ThreeMemberRule(model.VvSq(1), c1, model.VvSq(2), c2, model.VvSq(3), c3);
}

double CovCompl1Inter2(KFunctionPtr K, const RandomSetModel& model, const double& r) {
    const double c1 = BooleanTerm(K, model, 1, r);
    const double c2 = BooleanTerm(K, model, 2, r);
    return TwoMemberRule(model.QvSq(1), c1, model.VvSq(2), c2);
}

double CovCompl1Inter3(KFunctionPtr K, const RandomSetModel& model, const double& r) {
    const double c1 = BooleanTerm(K, model, 1, r);
    const double c2 = BooleanTerm(K, model, 2, r);
    const double c3 = BooleanTerm(K, model, 3, r);
    return ThreeMemberRule(model.QvSq(1), c1, model.VvSq(2), c2, model.VvSq(3), c3);
}

// T = S1 n S2 has the centred covariance w and the complement fraction
// v = 1 - p1 p2; T and S3 are independent, so they combine as a union of two.
double CovInter12Union3(KFunctionPtr K, const RandomSetModel& model, const double& r) {
    const double c1 = BooleanTerm(K, model, 1, r);
    const double c2 = BooleanTerm(K, model, 2, r);
    const double c3 = BooleanTerm(K, model, 3, r);
    const double w = (model.VvSq(2) + c2) * c1 + c2 * model.VvSq(1);
    const double v = 1.0 - model.Vv(1) * model.Vv(2);
    return (v * v + w) * c3 + w * model.QvSq(3);
}

// S1 n S2 and Compl(S1) n S3 are disjoint and both depend on S1, so the set
// is not a union of independent members. Conditioning both points on their
// membership of S1 (in/in: p1^2 + c1, out/out: q1^2 + c1, mixed: p1 q1 - c1
// each way) gives
//   P(x, y in X) = (p1^2 + c1)(p2^2 + c2) + (q1^2 + c1)(p3^2 + c3)
//                  + 2 (p1 q1 - c1) p2 p3,
// and with pT = p1 p2 + q1 p3 the centred covariance reduces to
//   C = c1 ((p2 - p3)^2 + c2 + c3) + p1^2 c2 + q1^2 c3,
// where every term holds a c_i.
double CovInter12UnionCompl1Inter3(KFunctionPtr K, const RandomSetModel& model, const double& r) {
    const double c1 = BooleanTerm(K, model, 1, r);
    const double c2 = BooleanTerm(K, model, 2, r);
    const double c3 = BooleanTerm(K, model, 3, r);
    const double d = model.Vv(2) - model.Vv(3);
    return c1 * ((d * d + c2) + c3) + model.VvSq(1) * c2 + model.QvSq(1) * c3;
}

}  // namespace boolsaxs
