// A table of the size-averaged ball kernel of one radius law,
//   G(h) = E[(R - h)^2 (R + h/2); R >= h],
// so that the polar-angle integrand of a spheroid covariogram, sin t G(d(t) r/2),
// costs a few multiplications instead of the law's tail moments.
//
// G is positive and falls from G(0) = E[R^3]. The table holds:
// - below h_low = 2^e_low: the cubic E[R^3] - 1.5 h E[R^2] + 0.5 h^3, that is
//   E[(R - h)^2 (R + h/2)] over every radius. G differs from it by the part
//   over R < h, at most 1.5 h^3 P(R < h) <= 1.5 h^3; h_low is chosen so that
//   this is below kLowRelative G(0);
// - from h_low up to h_high = 2^e_high, octave by octave, each octave
//   [2^e, 2^(e+1)) cut into 2^m equal pieces, a Chebyshev series of G on each
//   piece (see the error bound below);
// - from h_high on: 0, where the sum of the terms the law's moments give,
//   an upper bound of G, is below kHighRelative G(0) (G falls, so G stays
//   below that for every larger h).
//
// Error bound of a piece. On [-1, 1], G = sum_j a_j T_j; the series c_j of
// the interpolant through the kNodes Chebyshev points satisfies
// c_j = a_j + sum of a_i over the aliases i = 2 p kNodes +- j (p >= 1), so
// the truncated series q_d = sum_(j <= d) c_j T_j has, as |T_j| <= 1,
//   |G - q_d| <= sum_(d < j < kNodes) |c_j| + 2 sum_(j >= kNodes) |a_j|.
// A piece is kept when the first sum is at most half its tolerance while
// d <= kMaxDegree: then the kNodes - kMaxDegree - 1 last coefficients, 7 of
// them, are all that small, and for a function analytic about
// the piece, whose a_j fall geometrically, the aliased tail beyond kNodes is
// smaller still by far. The tolerance of a piece is the largest of
//   kRelative min G, kNoiseRelative max S, kFloorRelative G(0)
// over its nodes, S being the sum of the absolute terms that G is formed
// from: where the moments cancel, the samples of G carry rounding of the
// order of eps S, and no interpolant is closer to G than its samples are.
// The last two are absolute errors far below the 1e-12 K(0) that matter to
// a covariogram. Clenshaw's recurrence adds rounding of a few eps sum |c_j|,
// about eps G. A piece that does not converge is halved, to at most
// 2^kMaxSplit pieces per octave.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace boolsaxs {

class RadialKernelTable {
public:
    // One value of the kernel as the law's moments give it: G(h) and the sum
    // S(h) of the absolute values of the terms that form it.
    struct Sample {
        double value = 0.0;
        double terms = 0.0;
    };
    using Sampler = std::function<Sample(double h)>;

    static constexpr int kNodes = 16;
    static constexpr int kMaxDegree = 8;
    static constexpr int kMaxSplit = 12;
    static constexpr double kRelative = 2e-14;
    static constexpr double kNoiseRelative = 1e-14;
    static constexpr double kFloorRelative = 1e-32;
    static constexpr double kTrustedRelative = 1e-17;
    static constexpr double kLooseRelative = 1e-11;
    static constexpr double kRoundingEps = 4.0 * 2.220446049250313e-16;
    static constexpr double kLowRelative = 1e-17;
    static constexpr double kHighRelative = 1e-32;

    // Builds the table of a law with full moments E[R^2] and E[R^3] from its
    // sampler; null when a sample or a moment is not a finite number, or the
    // range of h exceeds the double exponents.
    static std::unique_ptr<RadialKernelTable> Build(const Sampler& sample, double second_moment,
                                                    double third_moment);

    // G(h) for h >= 0 (and the cubic for h < 0 or not a number: callers pass
    // h >= 0).
    double operator()(double h) const {
        std::uint64_t bits;
        static_assert(sizeof bits == sizeof h);
        __builtin_memcpy(&bits, &h, sizeof h);
        const int exponent = static_cast<int>(bits >> 52);  // biased; h >= 0 has no sign bit
        if (exponent < biased_low_) return (third_ - 1.5 * h * second_) + 0.5 * h * h * h;
        if (exponent >= biased_high_) return 0.0;
        const Octave& octave = octaves_[static_cast<std::size_t>(exponent - biased_low_)];
        const std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
        const Piece& piece = pieces_[slots_[octave.first + (mantissa >> octave.shift)]];
        return Clenshaw(&coefficients_[piece.offset], piece.degree, (h - piece.center) * piece.inverse_half);
    }

    // Whether the table holds G to its relative bound at every h' <= h: G
    // falls, and where G >= kTrustedRelative G(0) the floor kFloorRelative
    // G(0) is below kRelative G.
    bool Relative(double h) const { return (*this)(h) >= kTrustedRelative * third_; }

    int PieceCount() const { return static_cast<int>(pieces_.size()); }
    double Low() const;
    double High() const;

private:
    // An octave [2^e, 2^(e+1)) is cut into 2^m equal slots, each of which
    // lies in one piece (a piece covers one slot or several).
    struct Octave {
        std::size_t first = 0;  // its first slot
        int shift = 52;         // 52 - m: the mantissa bits below the slot index
    };
    struct Piece {
        double center = 0.0;
        double inverse_half = 0.0;  // 2 / width: h onto [-1, 1]
        std::uint32_t offset = 0;   // its first coefficient
        int degree = 0;
    };

    // Clenshaw's recurrence b_j = c_j + 2u b_(j+1) - b_(j+2), two steps at a
    // time with the two values trading places.
    static double Clenshaw(const double* c, int degree, double u) {
        const double u2 = u + u;
        double b1 = 0.0;  // b_(j+1)
        double b2 = 0.0;  // b_(j+2)
        int j = degree;
        for (; j >= 2; j -= 2) {
            b2 = c[j] + u2 * b1 - b2;      // b_j
            b1 = c[j - 1] + u2 * b2 - b1;  // b_(j-1)
        }
        if (j == 1) {
            const double b0 = c[1] + u2 * b1 - b2;
            b2 = b1;
            b1 = b0;
        }
        return c[0] + u * b1 - b2;  // c[0] holds half the first coefficient
    }

    double second_ = 0.0;
    double third_ = 0.0;
    int biased_low_ = 0;
    int biased_high_ = 0;
    std::vector<Octave> octaves_;
    std::vector<std::uint32_t> slots_;  // piece of each slot
    std::vector<Piece> pieces_;
    std::vector<double> coefficients_;  // degree + 1 per piece
};

// The table of one law, shared by every thread and built once: `kind` tells
// the laws apart and `values` are the law's four values; `build` makes the
// table (it may give null, which is kept as well). The few tables used last
// stay at hand for each thread without a lock.
const RadialKernelTable* SharedRadialKernelTable(
    int kind, const double (&values)[4],
    const std::function<std::unique_ptr<RadialKernelTable>()>& build);

}  // namespace boolsaxs
