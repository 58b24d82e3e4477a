/*
 * Builds a printable copy of user-supplied text, one UTF-8 character at a time. characterLength
 * validates and decodes each character; said escapes each invalid byte on its own, the ASCII
 * controls and the characters hides() picks out, and copies the bytes of every other character
 * unchanged.
 */
#include "files/said.h"

#include <cstdint>
#include <cstdio>

namespace fogloom {
namespace {

// The length of the UTF-8 character that starts at `at`, or 0 when the byte there starts none
// (a continuation byte, an overlong form, a surrogate, past U+10FFFF, or cut short).
std::size_t characterLength(std::string_view text, std::size_t at, char32_t& point) {
    // Reads only bytes already known to lie inside `text`: the lead here, and the others after the
    // length check.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // The second byte's range narrows for some leads: after E0 it must be A0..BF, so E0 80 80 is
    // refused as overlong; ED, F0 and F4 exclude surrogates, overlongs and values past U+10FFFF.
    unsigned char low = 0x80, high = 0xbf;  // the second byte's range
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    // C0 and C1 are excluded because they could only start overlong forms; F5 and above start
    // nothing.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        point = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        point = lead & 0x0f;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        point = lead & 0x07;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    // A character cut short by the end of the text.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xbf)) return 0;
        // Each continuation byte adds 6 bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        point = (point << 6) | (next & 0x3f);
    }
    return length;
}

// Whether a character above ASCII hides or turns round the line it is in.
bool hides(char32_t point) {
    return (point >= 0x80 && point <= 0x9f) || point == 0x061c || point == 0x200e || point == 0x200f ||
           point == 0x2028 || point == 0x2029 || (point >= 0x202a && point <= 0x202e) ||
           (point >= 0x2066 && point <= 0x2069);
}

}  // namespace

std::string said(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    char escape[16];
    for (std::size_t at = 0; at < text.size();) {
        char32_t point = 0;
        const std::size_t length = characterLength(text, at, point);
        // An invalid byte is escaped alone and the scan resumes at the next byte, so FF followed
        // by 'a' shows as \xffa.
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[at]));
            shown += escape;
            ++at;
            continue;
        }
        if (point == '\n') {
            shown += "\\n";
        } else if (point == '\r') {
            shown += "\\r";
        } else if (point == '\t') {
            shown += "\\t";
        } else if (point < 0x20 || point == 0x7f) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(point));
            shown += escape;
        } else if (hides(point)) {
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(point));
            shown += escape;
        } else {
            // The character is copied as its original bytes.
            shown.append(text.substr(at, length));
        }
        at += length;
    }
    return shown;
}

std::string quote(std::string_view text) { return "'" + said(text) + "'"; }

}  // namespace fogloom
