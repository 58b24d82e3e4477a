#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>

#include "files/said.h"
#include "files/whole_file.h"

namespace fogloom::cli {
namespace {

// "-s", "--colour": an option's name rather than a value ("-5" is a number).
bool looksLikeOption(std::string_view text) {
    return text.size() >= 2 && text[0] == '-' && (text[1] < '0' || text[1] > '9');
}

// What CLI11 threw, in our words.
std::string reasonOf(const CLI::ParseError& error) {
    const std::string what = error.what();
    // A value refused by takes(): "--scale: --scale takes a whole number ...".
    if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr && what.find(": ") != std::string::npos)
        return what.substr(what.find(": ") + 2);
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
            return "unknown option " + said(longName ? argument.substr(0, argument.find('=')) : argument);
        }
        return "unexpected argument " + quote(argument);
    }
    return "";
}

// "123": decimal digits only, at least one.
bool decimalDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string readArguments(CLI::App& app, const std::vector<std::string>& arguments) {
    app.allow_extras();                  // said below, in our words
    std::vector<std::string> withValue;  // the names of the options that take a value
    for (CLI::Option* option : app.get_options()) {
        if (option->get_expected_max() == 0) continue;
        // Every value is kept, so that a second one can be refused rather than silently win.
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        for (const std::string& name : option->get_lnames()) withValue.push_back("--" + name);
        for (const std::string& name : option->get_snames()) withValue.push_back("-" + name);
    }
    // Each option's value is found here and handed to CLI11 as the next argument, which it
    // takes whatever it is: so "--save=-x" keeps its folder, and "--scale=" followed by "2"
    // is the empty scale and a stray "2" rather than a scale of 2.
    std::vector<std::string> given;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") {
            given.insert(given.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
            break;
        }
        const bool longName = argument.rfind("--", 0) == 0;
        const std::size_t equals = longName ? argument.find('=') : std::string::npos;
        const std::string name = argument.substr(0, equals);
        if (std::find(withValue.begin(), withValue.end(), name) == withValue.end()) {
            given.push_back(argument);
            continue;
        }
        given.push_back(name);
        if (equals != std::string::npos) {
            given.push_back(argument.substr(equals + 1));
        } else if (i + 1 < arguments.size() && !looksLikeOption(arguments[i + 1])) {
            given.push_back(arguments[++i]);
        } else {
            // "--scale --demo", or --scale last: the value that is missing is the first problem.
            return name + " needs a value";
        }
    }
    // CLI11 wants the arguments last to first.
    std::vector<std::string> reversed(given.rbegin(), given.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        return reasonOf(error);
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
    // A '-' only where the range holds negative numbers: "-0" is no window id.
    const bool negative = !text.empty() && text[0] == '-';
    if (negative && low >= 0) return std::nullopt;
    if (!decimalDigits(negative ? text.substr(1) : text)) return std::nullopt;
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, problem] = std::from_chars(text.data(), end, value);
    if (problem != std::errc() || stop != end || value < low || value > high) return std::nullopt;
    return value;
}

std::optional<long long> wholeOrHexNumber(std::string_view text, long long low, long long high) {
    if (text.size() < 2 || text[0] != '0' || text[1] != 'x') return wholeNumber(text, low, high);
    const std::string_view digits = text.substr(2);
    if (digits.empty() || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return std::nullopt;
    unsigned long long value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, problem] = std::from_chars(digits.data(), end, value, 16);
    if (problem != std::errc() || stop != end) return std::nullopt;
    if (value > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
    const auto number = static_cast<long long>(value);
    if (number < low || number > high) return std::nullopt;
    return number;
}

std::optional<double> seconds(std::string_view text, double most) {
    const std::size_t point = text.find('.');
    const std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    if (point != std::string_view::npos && !decimalDigits(fraction)) return std::nullopt;
    const auto whole = wholeNumber(text.substr(0, point), 0, static_cast<long long>(most));
    if (!whole || text[0] == '-') return std::nullopt;
    // The fraction's first digits as a whole number over a power of ten: 0.3 is 3 / 10, the
    // nearest double to 0.3, as a literal would be. Digits past the 15th are too small to matter.
    long long numerator = 0;
    double denominator = 1;
    for (const char digit : fraction.substr(0, 15)) {
        numerator = numerator * 10 + (digit - '0');
        denominator *= 10;
    }
    const double value = static_cast<double>(*whole) + static_cast<double>(numerator) / denominator;
    if (value > most) return std::nullopt;
    return value;
}

void takes(CLI::Option& option, std::string what, std::function<bool(std::string_view)> accepts) {
    const std::string name = option.get_name();
    option.check(CLI::Validator(
        [name, what = std::move(what), accepts = std::move(accepts)](std::string& value) {
            return accepts(value) ? std::string() : name + " takes " + what + ", not " + quote(value);
        },
        ""));
}

void takesWholeNumber(CLI::Option& option, long long low, long long high) {
    takes(option, "a whole number from " + std::to_string(low) + " to " + std::to_string(high),
          [low, high](std::string_view text) { return wholeNumber(text, low, high).has_value(); });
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
