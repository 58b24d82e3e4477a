// The command lines of both programs in one style: options read with CLI11, every problem
// said in one lower-case line of the program's own words followed by the usage, and the
// answers to --help and --version either written whole or reported as not written.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace fogloom::cli {

// Reads `arguments` (those after the program's name) into `app`, whose options are all
// declared, flags unbound (read them by their count). A flag takes no value and may come
// more than once; an option with a value comes at most once. Its value is the rest of its
// argument after '=' (--save=-x is the folder "-x", --scale= is the empty value), or else
// the next argument, which must not be an option ("-5" is a number, not an option). The
// values are judged as they are read, by what takes() says of their options. Returns the
// first problem, or "" when there is none:
//   "--scale needs a value", "--scale takes a whole number from 1 to 8, not '2x'",
//   "unknown option -s", "unexpected argument 'picture'", "--demo takes no value",
//   "--scale was given twice".
std::string readArguments(CLI::App& app, const std::vector<std::string>& arguments);

// Numbers are read alike by both programs (and so by the page, which hands the address's
// parameters to the program as options), whole, with nothing around them: no spaces, no '+'.
//  - a whole number: decimal digits, after a '-' only when the range holds negative numbers;
//  - a window id or generator state: the same, or hexadecimal digits (either case) after
//    "0x" (a lower-case x: "0X3" is refused, as the page refuses it);
//  - seconds: decimal digits with an optional fraction after a '.' ("2.5"), no sign, no
//    exponent, no hexadecimal.
std::optional<long long> wholeNumber(std::string_view text, long long low, long long high);
std::optional<long long> wholeOrHexNumber(std::string_view text, long long low, long long high);
std::optional<double> seconds(std::string_view text, double most);

// Has `option` refuse, as the arguments are read, every value that `accepts` refuses, in the
// words "OPTION takes WHAT, not 'VALUE'". An empty value is a value like any other.
void takes(CLI::Option& option, std::string what, std::function<bool(std::string_view)> accepts);
// The same for a whole number in [low, high]: "a whole number from LOW to HIGH".
void takesWholeNumber(CLI::Option& option, long long low, long long high);

// What a usage error prints on standard error: "PROGRAM: REASON", then the usage.
std::string usageError(std::string_view program, std::string_view reason, std::string_view usage);

// Writes an answer (the help, the version) to standard output. Returns 0 when all of it was
// written; otherwise 1, after "PROGRAM: cannot write to standard output: REASON" on standard
// error. `outputClosed` says that standard output was closed when the program started (and
// has been put on /dev/null since): nothing written there reaches anyone.
int answer(std::string_view program, std::string_view text, bool outputClosed);

}  // namespace fogloom::cli
