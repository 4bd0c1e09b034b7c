// SPDX-License-Identifier: BSD-2-Clause
// Host texts arrive as bytes in the Windows ANSI code page 1252; the model measures and shows
// them as UTF-8 and wraps them against the shell's font metrics.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dialog/model/display_list.h"

namespace enk::dialog {

// Measures text in the fonts the shell will draw with.
class FontMetrics {
 public:
  virtual ~FontMetrics() = default;
  virtual int TextWidth(FontRole role, std::string_view utf8) const = 0;
  virtual int Ascent(FontRole role) const = 0;
  virtual int Descent(FontRole role) const = 0;
};

// The character that byte b of Windows-1252 stands for. The five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 controls of the same value, so that
// every byte has a character and each character gives back its byte.
char16_t Cp1252CodePoint(unsigned char b) noexcept;
// Windows-1252 to UTF-8, by Cp1252CodePoint.
std::string Cp1252ToUtf8(std::string_view cp1252);
// Windows-1252 to UTF-16 code units, for the wide Windows API.
std::u16string Cp1252ToUtf16(std::string_view cp1252);
// Windows-1252 to ISO 8859-1 for the X STRING type: the bytes 0x80..0x9F, which differ, become '?'.
std::string Cp1252ToLatin1(std::string_view cp1252);

// Text for display: CR LF and lone CR become LF, tabs become a space, other control characters
// (NUL included) are dropped. Input and output are UTF-8.
std::string CleanForDisplay(std::string_view utf8);

// Breaks text into lines no wider than max_width: paragraphs at LF, then at spaces; a word
// wider than a line is broken between characters. An empty text gives no lines.
std::vector<std::string> WrapText(std::string_view utf8, int max_width, FontRole role,
                                  const FontMetrics& metrics);

// Cuts text to fit max_width, ending with an ellipsis when anything had to go.
std::string Ellipsize(std::string_view utf8, int max_width, FontRole role,
                      const FontMetrics& metrics);
// The text with an ellipsis after it, as much of it as fits max_width with the mark: the end of
// a text that goes on beyond. Just the mark when no character fits beside it.
std::string CutWithEllipsis(std::string_view utf8, int max_width, FontRole role,
                            const FontMetrics& metrics);

}  // namespace enk::dialog
