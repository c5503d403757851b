// Writes the source file that defines ShippedPlanningData (planning_data.h):
// for every length 2^kFirst ... 2^kLast, the wisdom that FFTW records when it
// plans the in-place real-to-complex transform with FFTW_ESTIMATE, on a buffer
// at each 8-byte step within a 64-byte boundary (FFTW's plans differ with the
// buffer's alignment). Usage: generator OUTPUT.
#include <fftw3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kFirst = 4;
constexpr int kLast = 22;
constexpr int kAlignment = 64;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    const std::size_t longest = (std::size_t{1} << kLast) + 2;
    const std::size_t bytes = (longest * sizeof(double) + 2 * kAlignment) / kAlignment * kAlignment;
    auto* base = static_cast<double*>(std::aligned_alloc(kAlignment, bytes));
    if (base == nullptr) {
        std::fprintf(stderr, "%s: out of memory\n", argv[0]);
        return 1;
    }
    std::string text =
        "// Generated when the program is built; see planning_data.h.\n"
        "#include \"dfti/planning_data.h\"\n\n"
        "namespace boolsaxs {\nnamespace {\n\nconst char* const kData[] = {\n";
    for (int exponent = kFirst; exponent <= kLast; ++exponent) {
        const int n = 1 << exponent;
        fftw_forget_wisdom();
        for (int offset = 0; offset < kAlignment / 8; ++offset) {
            double* data = base + offset;
            fftw_plan plan = fftw_plan_dft_r2c_1d(n, data, reinterpret_cast<fftw_complex*>(data), FFTW_ESTIMATE);
            if (plan == nullptr) {
                std::fprintf(stderr, "%s: no plan for the length %d\n", argv[0], n);
                return 1;
            }
            fftw_destroy_plan(plan);
        }
        char* wisdom = fftw_export_wisdom_to_string();
        text += "    R\"boolsaxs(";
        text += wisdom;
        text += ")boolsaxs\",\n";
        fftw_free(wisdom);
    }
    text += "};\n\n}  // namespace\n\nconst char* ShippedPlanningData(int exponent) {\n";
    text += "    if (exponent < " + std::to_string(kFirst) + " || exponent > " + std::to_string(kLast) +
            ") return nullptr;\n";
    text += "    return kData[exponent - " + std::to_string(kFirst) + "];\n}\n\n}  // namespace boolsaxs\n";
    std::free(base);
    fftw_cleanup();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
