// A name or value the user gave, as the programs' messages show it.
#pragma once

#include <string>
#include <string_view>

namespace fogloom {

// `text` made safe to show in a line of a message: every character that would break the line,
// colour or move the terminal's text, or hide or turn round what quotes it, is written as an
// escape, and so is every byte that is no part of UTF-8:
//   "\n", "\r", "\t" for those three; "\xHH" for the other controls below 0x80 (ESC, DEL) and
//   for a byte that is no part of UTF-8 ("\xff"); "\uHHHH" for the C1 controls, the line and
//   paragraph separators and the marks that set the direction of text.
// Everything else, a backslash and any other UTF-8 character included, is shown as it is.
std::string said(std::string_view text);

// The same between single quotes: "'" + said(text) + "'" (a name of its own: std::quoted is
// found for a std::string by its namespace).
std::string quote(std::string_view text);

}  // namespace fogloom
