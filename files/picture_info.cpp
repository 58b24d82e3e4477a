/*
 * Converts a PictureInfo to and from four named text chunks. Reading looks each keyword up, parses
 * the numbers strictly and rejects the whole description when any field is missing or malformed.
 */
#include "files/picture_info.h"

#include <charconv>

namespace fogloom::files {
namespace {

// The first chunk with the keyword wins; a later duplicate is ignored.
const std::string* find(std::span<const TextChunk> text, const char* keyword) {
    for (const TextChunk& chunk : text)
        if (chunk.keyword == keyword) return &chunk.text;
    return nullptr;
}

template <typename Number>
bool parseWhole(const std::string& text, Number& value) {
    const char* end = text.data() + text.size();
    const auto [stop, problem] = std::from_chars(text.data(), end, value);
    // The whole string must be a number. "12x" and "" are refused, and so are a leading '+' or
    // space, and a value that overflows, such as a State beyond 4294967295.
    return problem == std::errc() && stop == end && !text.empty();
}

}  // namespace

std::vector<TextChunk> pictureTextChunks(const PictureInfo& info) {
    return {{"Kind", info.kind},
            {"Layers", std::to_string(info.layers)},
            {"State", std::to_string(info.state)},
            {"Version", info.version}};
}

std::optional<PictureInfo> pictureInfoFromText(std::span<const TextChunk> text) {
    const std::string* kind = find(text, "Kind");
    const std::string* layers = find(text, "Layers");
    const std::string* state = find(text, "State");
    const std::string* version = find(text, "Version");
    if (kind == nullptr || layers == nullptr || state == nullptr || version == nullptr || kind->empty())
        return std::nullopt;
    PictureInfo info;
    info.kind = *kind;
    info.version = *version;
    // Version may be empty but Kind may not. Layers must be at least 1, so "0" and "-1" parse but
    // are refused.
    if (!parseWhole(*layers, info.layers) || info.layers < 1 || !parseWhole(*state, info.state)) return std::nullopt;
    return info;
}

}  // namespace fogloom::files
