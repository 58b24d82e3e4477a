#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>

#include "files/whole_file.h"

namespace fogloom::cli {
namespace {

// "-s", "--colour": an option's name rather than a value ("-5" is a number).
bool looksLikeOption(std::string_view text) {
    return text.size() >= 2 && text[0] == '-' && (text[1] < '0' || text[1] > '9');
}

// What CLI11 threw, in our words.
std::string reasonOf(const CLI::ParseError& error, const CLI::App& app) {
    const std::string what = error.what();
    // A value missing at the end: "--scale: 1 required TEXT missing".
    const std::string name = what.substr(0, what.find(':'));
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && name != what &&
        app.get_option_no_throw(name) != nullptr)
        return name + " needs a value";
    // Nothing else is expected; should it come, it is said in CLI11's words, lower case.
    std::string reason = what;
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
    return reason;
}

// The first argument that no option took.
std::string strayReason(const std::vector<std::string>& stray) {
    bool afterDashes = false;
    for (const std::string& argument : stray) {
        if (!afterDashes && argument == "--") {
            afterDashes = true;  // everything after "--" is an argument, even "--scale"
            continue;
        }
        if (!afterDashes && looksLikeOption(argument)) {
            // "--colour=red" names the option "--colour".
            const bool longName = argument[1] == '-';
            return "unknown option " + (longName ? argument.substr(0, argument.find('=')) : argument);
        }
        return "unexpected argument '" + argument + "'";
    }
    return "";
}

}  // namespace

std::string readArguments(CLI::App& app, const std::vector<std::string>& arguments) {
    app.allow_extras();  // said below, in our words
    for (CLI::Option* option : app.get_options()) {
        // Every value is kept, so that a second one can be refused rather than silently win.
        if (option->get_expected_max() > 0) option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }
    // CLI11 wants the arguments last to first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        return reasonOf(error, app);
    }
    // "--scale --demo": CLI11 takes the next argument as the value, whatever it is, and what
    // followed it is left over. The value that is missing is the first problem.
    for (const CLI::Option* option : app.get_options()) {
        const std::vector<std::string>& results = option->results();
        if (option->get_expected_max() > 0 && std::any_of(results.begin(), results.end(), looksLikeOption))
            return option->get_name() + " needs a value";
    }
    if (std::string reason = strayReason(app.remaining()); !reason.empty()) return reason;
    for (const CLI::Option* option : app.get_options()) {
        const std::vector<std::string>& results = option->results();
        if (option->get_expected_max() == 0) {
            // A flag's results are "true" for every time it was given, or the value given
            // with "=" (--demo=0), which a flag does not take.
            for (const std::string& result : results)
                if (result != "true") return option->get_name() + " takes no value";
            continue;
        }
        if (results.size() > 1) return option->get_name() + " was given twice";
    }
    return "";
}

std::optional<long long> wholeNumber(std::string_view text, long long low, long long high) {
    if (text.empty()) return std::nullopt;
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, problem] = std::from_chars(text.data(), end, value);
    if (problem != std::errc() || stop != end || value < low || value > high) return std::nullopt;
    return value;
}

std::optional<long long> wholeOrHexNumber(std::string_view text, long long low, long long high) {
    if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return wholeNumber(text, low, high);
    const std::string_view digits = text.substr(2);
    unsigned long long value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, problem] = std::from_chars(digits.data(), end, value, 16);
    if (digits.empty() || problem != std::errc() || stop != end) return std::nullopt;
    if (value > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
    const auto number = static_cast<long long>(value);
    if (number < low || number > high) return std::nullopt;
    return number;
}

std::string usageError(std::string_view program, std::string_view reason, std::string_view usage) {
    std::string message(program);
    message += ": ";
    message += reason;
    message += '\n';
    message += usage;
    return message;
}

int answer(std::string_view program, std::string_view text, bool outputClosed) {
    std::string reason;
    if (outputClosed) {
        reason = "it is closed";
    } else {
        // errno is read only right after a call that failed: a success may leave it set.
        errno = 0;
        int error = 0;
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) error = errno != 0 ? errno : EIO;
        errno = 0;
        if (std::fflush(stdout) != 0 && error == 0) error = errno != 0 ? errno : EIO;
        if (std::ferror(stdout) != 0 && error == 0) error = EIO;
        if (error != 0) reason = files::reasonFromErrno(error);
    }
    if (reason.empty()) return 0;
    // If standard error can't take it either, the status still says it.
    std::fprintf(stderr, "%.*s: cannot write to standard output: %s\n", static_cast<int>(program.size()),
                 program.data(), reason.c_str());
    return 1;
}

}  // namespace fogloom::cli
