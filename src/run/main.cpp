#include "run/scattering_main.h"

#include <cstdio>
#include <cstring>

namespace {

// The program takes no arguments: what it reads and writes is fixed.
constexpr const char* kUsage[] = {
    "usage: boolsaxs (no arguments)",
    "Reads the parameter file VELDRIMPAR.xml (and the axis legends legendes_xy.txt when present)",
    "from the working directory, reports progress on standard output and writes the results",
    "file that the parameter OUT names. README.md describes the parameters, the outputs and",
    "their units.",
};

// The usage, its lines ended as the stream's other lines are: CR LF on
// standard output, LF on standard error. False when it cannot be written.
bool WriteUsage(std::FILE* stream, const char* lineEnd) {
    bool written = true;
    for (const char* line : kUsage) written = written && std::fprintf(stream, "%s%s", line, lineEnd) >= 0;
    return std::fflush(stream) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
        if (help) {
            return WriteUsage(stdout, "\r\n") ? 0 : 1;
        }
        std::fprintf(stderr, "boolsaxs: takes no arguments (\"%s\" given)\n", argv[1]);
        WriteUsage(stderr, "\n");
        return 2;
    }
    boolsaxs::ScatteringMain();
}
