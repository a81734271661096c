// Vespra: a countdown window that powers the machine off when it runs out.
// On Linux it answers --help and --version as GNU programs do; every other
// argument is ignored.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/information_request.h"
#include "app/vespra.h"

int main(int argc, char** argv) {
    const std::optional<std::string> answer = app::InformationRequested(std::vector<std::string>(argv + 1, argv + argc));
    if (!answer) return app::RunVespra();
    // A full disk or a closed pipe is a failure, as GNU programs report it.
    if (std::fputs(answer->c_str(), stdout) == EOF || std::fflush(stdout) == EOF || std::ferror(stdout)) {
        std::perror("vespra: cannot write the answer");
        return 1;
    }
    return 0;
}
