#include "run/scattering_main.h"

int main() {
    boolsaxs::ScatteringMain();
}
