/*
 * Converts text between the character sets the window layer deals with. Windows-1252 bytes go to
 * UTF-8 or to Latin-1 one byte at a time, and only 0x80..0x9F go through the 32-entry tables.
 * UTF-8 input is decoded into code points, with each bad byte replaced. A code point is turned
 * back into a code page 437 code by searching the 128-entry upper-half table. The functions share
 * only the constant tables and keep no state.
 */
#include "platform/core/codepage.h"

#include <cstdint>

namespace fogloom::platform {
namespace {

// Code page 437, codes 128..255.
constexpr char16_t UpperCp437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Windows-1252, bytes 0x80..0x9F; 0 marks the unassigned ones.
constexpr char16_t Windows1252Upper[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Windows-1252, bytes 0x80..0x9F, as the Latin-1 text that stands in for them.
constexpr const char* Windows1252InLatin1[32] = {"EUR", "?",  ",", "f",  "\"", "...", "+",  "+", "^",  "%",  "S",
                                                 "<",   "OE", "?", "Z",  "?",  "?",   "'",  "'", "\"", "\"", "*",
                                                 "-",   "-",  "~", "TM", "s",  ">",   "oe", "?", "z",  "Y"};

// Encodes one code point in one to four bytes chosen by its size; for example U+0100 is at least
// 0x80 and below 0x800, so it becomes the two bytes 0xC4 0x80.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string windows1252ToUtf8(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        char32_t c = b;
        // Only 0x80..0x9F are looked up; every other byte is already the Unicode code point of the
        // same value, so 0xE9 stays U+00E9 and becomes two UTF-8 bytes.
        if (b >= 0x80 && b < 0xA0) c = Windows1252Upper[b - 0x80] != 0 ? Windows1252Upper[b - 0x80] : 0xFFFD;
        appendUtf8(out, c);
    }
    return out;
}

std::string windows1252ToLatin1(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        // Each byte in 0x80..0x9F becomes a replacement of one to three characters, so the output
        // can be longer than the input; all other bytes are copied unchanged.
        if (b >= 0x80 && b < 0xA0)
            out += Windows1252InLatin1[b - 0x80];
        else
            out += ch;
    }
    return out;
}

std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t c = 0;
        // The lead byte sets the sequence length and supplies its payload bits; a byte matching no
        // pattern (a stray continuation byte or 0xF8..0xFF) leaves length 0, which marks the
        // sequence invalid.
        if (b0 < 0x80) {
            length = 1;
            c = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            length = 2;
            c = b0 & 0x1F;
        } else if ((b0 & 0xF0) == 0xE0) {
            length = 3;
            c = b0 & 0x0F;
        } else if ((b0 & 0xF8) == 0xF0) {
            length = 4;
            c = b0 & 0x07;
        }
        // A sequence cut short by the end of the text, or one with a byte that is not of the form
        // 10xxxxxx, is rejected before it is used.
        bool valid = length > 0 && i + length <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80)
                valid = false;
            else
                c = (c << 6) | (b & 0x3F);
        }
        static constexpr char32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms, values past U+10FFFF and surrogates; for example C0 AF packs to
        // 0x2F, below the two-byte minimum 0x80.
        if (valid && (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
        // Only one byte is skipped, so the next byte is tried as a new lead; C0 AF thus yields two
        // U+FFFD, since AF on its own also matches no lead pattern.
        if (!valid) {
            out += U'\uFFFD';
            ++i;
        } else {
            out += c;
            i += length;
        }
    }
    return out;
}

// Codes below 0x80 map to themselves; a higher code point is searched for linearly, and the first
// match at index i gives 128 + i.
int cp437FromUnicode(char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    for (int i = 0; i < 128; ++i)
        if (UpperCp437[i] == c) return 128 + i;
    // Any code point the table lacks becomes '?', which is 63.
    return '?';
}

}  // namespace fogloom::platform
