#include "support/limited_run.h"

#include <unistd.h>

namespace boolsaxs::testing_support {

EndedRun RunProgramWithin(const std::string& folder, unsigned seconds, const std::string& setup) {
    const std::string script = setup + "\nexec \"$0\"";
    return RunToEnd([&] {
        if (::chdir(folder.c_str()) == 0) {
            // A pending alarm outlives exec: it ends the program itself.
            ::alarm(seconds);
            ::execl("/bin/sh", "sh", "-c", script.c_str(), BOOLSAXS_BINARY, static_cast<char*>(nullptr));
        }
        ::_exit(127);
    });
}

}  // namespace boolsaxs::testing_support
