// Fogloom: a window of slowly growing, blurring pictures of grey shapes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/system_words.h"
#include "app/window_program.h"
#include "cli/command_line.h"
#include "platform/system/process.h"

namespace {

// What the program is called in what it says.
constexpr const char* Program = "fogloom";

}  // namespace

int main(int argc, char** argv) {
    const fogloom::platform::ClosedStreams closed = fogloom::platform::guardStandardStreams();
    const char* const variable = fogloom::words::ScreensaverWindowVariable;
    const fogloom::CommandLine commandLine = fogloom::parseCommandLine(
        std::vector<std::string>(argv + 1, argv + argc), variable != nullptr ? std::getenv(variable) : nullptr);
    if (!commandLine.options) {
        // An answer (--help, --version) that could not be written whole is no success.
        if (!commandLine.out.empty()) return fogloom::cli::answer(Program, commandLine.out, closed.output);
        std::fputs(commandLine.err.c_str(), stderr);
        return commandLine.status;
    }
    return fogloom::runWindowProgram(*commandLine.options);
}
