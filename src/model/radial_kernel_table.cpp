#include "model/radial_kernel_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

namespace boolsaxs {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kBias = 1023;

// cos(pi j (i + 1/2) / n): the Chebyshev points x_i (j = 1) and the
// polynomials T_j at them.
struct ChebyshevBasis {
    std::array<std::array<double, RadialKernelTable::kNodes>, RadialKernelTable::kNodes> t{};
    ChebyshevBasis() {
        constexpr int n = RadialKernelTable::kNodes;
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) t[j][i] = std::cos(kPi * j * (i + 0.5) / n);
        }
    }
};

const ChebyshevBasis& Basis() {
    static const ChebyshevBasis basis;
    return basis;
}

// The series of one piece [left, right], or false when a sample is not finite.
struct PieceFit {
    std::array<double, RadialKernelTable::kNodes> c{};
    int degree = 0;
    bool converged = false;
    double error = 0.0;   // sum of |c_j| beyond kMaxDegree
    double excess = 0.0;  // the larger of that and the rounding, over half the tolerance
    double loose = 0.0;  // kLooseRelative of the smallest sample
};

bool FitPiece(const RadialKernelTable::Sampler& sample, double left, double right, double g0,
              PieceFit& fit) {
    constexpr int n = RadialKernelTable::kNodes;
    const ChebyshevBasis& basis = Basis();
    const double middle = 0.5 * (left + right);
    const double half = 0.5 * (right - left);
    std::array<double, n> values{};
    // The tolerance is that of the node where it is smallest: the error of a
    // series is spread over the piece, and G may fall by orders of magnitude
    // across it.
    double tolerance = HUGE_VAL;
    double smallest = HUGE_VAL;
    for (int i = 0; i < n; ++i) {
        const RadialKernelTable::Sample s = sample(middle + half * basis.t[1][i]);
        if (!std::isfinite(s.value) || !std::isfinite(s.terms)) return false;
        values[i] = s.value;
        smallest = std::min(smallest, s.value);
        tolerance = std::min(tolerance, std::max({RadialKernelTable::kRelative * s.value,
                                                  RadialKernelTable::kNoiseRelative * s.terms,
                                                  RadialKernelTable::kFloorRelative * g0}));
    }
    for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i) sum += values[i] * basis.t[j][i];
        fit.c[j] = sum * (2.0 / n);
    }
    fit.c[0] *= 0.5;
    // The smallest degree whose dropped coefficients sum to at most half the
    // tolerance.
    double tail = 0.0;
    int degree = n - 1;
    while (degree > 0 && tail + std::fabs(fit.c[degree]) <= 0.5 * tolerance) {
        tail += std::fabs(fit.c[degree]);
        --degree;
    }
    // Clenshaw's recurrence rounds to a few eps of the sum of |c_j|: where G
    // falls steeply across the piece that exceeds eps of its smallest value.
    double size = 0.0;
    for (int j = 0; j <= degree; ++j) size += std::fabs(fit.c[j]);
    fit.degree = degree;
    fit.error = 0.0;
    for (int j = RadialKernelTable::kMaxDegree + 1; j < n; ++j) fit.error += std::fabs(fit.c[j]);
    fit.excess = 2.0 * std::max(fit.error, RadialKernelTable::kRoundingEps * size) / tolerance;
    fit.converged = degree <= RadialKernelTable::kMaxDegree && fit.excess <= 1.0;
    fit.loose = RadialKernelTable::kLooseRelative * std::max(smallest, 0.0);
    return true;
}

// A piece that the table keeps: [left, right], the index-th of the
// 2^depth equal pieces of its octave.
struct Refined {
    double left = 0.0;
    double right = 0.0;
    int depth = 0;
    std::uint64_t index = 0;
    PieceFit fit;
};

// Fits [left, right] and halves it until the fits converge. Halving stops as
// well where it no longer helps: where a half fits no better than a quarter
// of its whole's error (a step in the samples, as where the law's special
// function changes its method, or their noise), the whole is kept at full
// degree, provided its error is below kLooseRelative of its values; and at
// kMaxSplit. False when a sample is not finite.
bool Refine(const RadialKernelTable::Sampler& sample, double left, double right, int depth,
            std::uint64_t index, double g0, const PieceFit* known, std::vector<Refined>& leaves) {
    Refined whole;
    whole.left = left;
    whole.right = right;
    whole.depth = depth;
    whole.index = index;
    if (known != nullptr) {
        whole.fit = *known;
    } else if (!FitPiece(sample, left, right, g0, whole.fit)) {
        return false;
    }
    if (whole.fit.converged || depth == RadialKernelTable::kMaxSplit) {
        leaves.push_back(whole);
        return true;
    }
    const double middle = 0.5 * (left + right);
    PieceFit halves[2];
    if (!FitPiece(sample, left, middle, g0, halves[0]) || !FitPiece(sample, middle, right, g0, halves[1])) {
        return false;
    }
    const double worst_half = std::max(halves[0].excess, halves[1].excess);
    if (worst_half > 0.25 * whole.fit.excess && whole.fit.error <= whole.fit.loose) {
        whole.fit.degree = RadialKernelTable::kNodes - 1;
        leaves.push_back(whole);
        return true;
    }
    return Refine(sample, left, middle, depth + 1, 2 * index, g0, &halves[0], leaves) &&
           Refine(sample, middle, right, depth + 1, 2 * index + 1, g0, &halves[1], leaves);
}

}  // namespace

double RadialKernelTable::Low() const { return std::ldexp(1.0, biased_low_ - kBias); }
double RadialKernelTable::High() const { return std::ldexp(1.0, biased_high_ - kBias); }

std::unique_ptr<RadialKernelTable> RadialKernelTable::Build(const Sampler& sample, double second_moment,
                                                            double third_moment) {
    if (!(third_moment > 0.0 && std::isfinite(third_moment) && second_moment > 0.0 &&
          std::isfinite(second_moment))) {
        return nullptr;
    }
    auto table = std::unique_ptr<RadialKernelTable>(new RadialKernelTable);
    table->second_ = second_moment;
    table->third_ = third_moment;
    // 1.5 h^3 <= kLowRelative G(0) below h_low, a power of two.
    int low = 0;
    std::frexp(std::cbrt(kLowRelative * third_moment / 1.5), &low);
    low -= 1;  // 2^low <= that root
    int high = low;
    for (;; ++high) {
        if (high + kBias >= 2046) return nullptr;
        const Sample s = sample(std::ldexp(1.0, high));
        if (!std::isfinite(s.terms)) return nullptr;
        if (s.terms <= kHighRelative * third_moment) break;
    }
    if (low + kBias < 1) return nullptr;
    table->biased_low_ = low + kBias;
    table->biased_high_ = high + kBias;

    for (int e = low; e < high; ++e) {
        const double start = std::ldexp(1.0, e);
        std::vector<Refined> leaves;
        if (!Refine(sample, start, 2.0 * start, 0, 0, third_moment, nullptr, leaves)) return nullptr;
        int m = 0;
        for (const Refined& leaf : leaves) m = std::max(m, leaf.depth);
        Octave octave;
        octave.first = table->slots_.size();
        octave.shift = 52 - m;
        table->octaves_.push_back(octave);
        table->slots_.resize(table->slots_.size() + (std::size_t{1} << m));
        for (const Refined& leaf : leaves) {
            const int spread = m - leaf.depth;
            const std::uint64_t first = leaf.index << spread;
            const std::uint64_t count = std::uint64_t{1} << spread;
            for (std::uint64_t i = 0; i < count; ++i) {
                table->slots_[octave.first + first + i] = static_cast<std::uint32_t>(table->pieces_.size());
            }
            Piece piece;
            piece.center = 0.5 * (leaf.left + leaf.right);
            piece.inverse_half = 2.0 / (leaf.right - leaf.left);
            piece.degree = leaf.fit.degree;
            piece.offset = static_cast<std::uint32_t>(table->coefficients_.size());
            table->pieces_.push_back(piece);
            table->coefficients_.insert(table->coefficients_.end(), leaf.fit.c.begin(),
                                        leaf.fit.c.begin() + leaf.fit.degree + 1);
        }
    }
    return table;
}

namespace {

struct TableEntry {
    int kind = 0;
    double values[4] = {};
    std::shared_ptr<const RadialKernelTable> table;

    bool Matches(int k, const double (&v)[4]) const {
        return kind == k && std::memcmp(values, v, sizeof values) == 0;
    }
};

// Tables stay for the process; beyond kKept laws the oldest is let go (a
// thread that still uses it keeps it alive).
constexpr std::size_t kKept = 16;
constexpr std::size_t kAtHand = 4;

std::mutex shared_mutex;
std::vector<std::shared_ptr<const TableEntry>> shared_entries;  // guarded by shared_mutex
thread_local std::array<std::shared_ptr<const TableEntry>, kAtHand> at_hand;

}  // namespace

const RadialKernelTable* SharedRadialKernelTable(
    int kind, const double (&values)[4],
    const std::function<std::unique_ptr<RadialKernelTable>()>& build) {
    for (std::size_t i = 0; i < kAtHand; ++i) {
        if (at_hand[i] != nullptr && at_hand[i]->Matches(kind, values)) {
            if (i != 0) std::swap(at_hand[0], at_hand[i]);
            return at_hand[0]->table.get();
        }
    }
    std::shared_ptr<const TableEntry> found;
    {
        const std::lock_guard<std::mutex> lock(shared_mutex);
        for (const auto& entry : shared_entries) {
            if (entry->Matches(kind, values)) found = entry;
        }
        if (found == nullptr) {
            auto entry = std::make_shared<TableEntry>();
            entry->kind = kind;
            std::memcpy(entry->values, values, sizeof entry->values);
            entry->table = build();
            if (shared_entries.size() >= kKept) shared_entries.erase(shared_entries.begin());
            shared_entries.push_back(entry);
            found = std::move(entry);
        }
    }
    std::rotate(at_hand.begin(), at_hand.end() - 1, at_hand.end());
    at_hand[0] = found;
    return found->table.get();
}

}  // namespace boolsaxs
