// The command lines of both programs in one style: options read with CLI11, every problem
// said in one lower-case line of the program's own words followed by the usage, and the
// answers to --help and --version either written whole or reported as not written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace fogloom::cli {

// Reads `arguments` (those after the program's name) into `app`, whose options are all
// declared, flags unbound (read them by their count). A flag takes no value and may come
// more than once; an option with a value comes at most once, and its value is no option.
// Returns the first problem, or "" when there is none:
//   "unknown option -s", "unexpected argument 'picture'", "--scale needs a value",
//   "--scale was given twice", "--demo takes no value".
std::string readArguments(CLI::App& app, const std::vector<std::string>& arguments);

// A whole number in [low, high], written in full: decimal digits after an optional minus.
std::optional<long long> wholeNumber(std::string_view text, long long low, long long high);
// The same, or written in hexadecimal digits after 0x (or 0X), with no sign.
std::optional<long long> wholeOrHexNumber(std::string_view text, long long low, long long high);

// What a usage error prints on standard error: "PROGRAM: REASON", then the usage.
std::string usageError(std::string_view program, std::string_view reason, std::string_view usage);

// Writes an answer (the help, the version) to standard output. Returns 0 when all of it was
// written; otherwise 1, after "PROGRAM: cannot write to standard output: REASON" on standard
// error. `outputClosed` says that standard output was closed when the program started (and
// has been put on /dev/null since): nothing written there reaches anyone.
int answer(std::string_view program, std::string_view text, bool outputClosed);

}  // namespace fogloom::cli
