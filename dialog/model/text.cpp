// SPDX-License-Identifier: BSD-2-Clause
#include "dialog/model/text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace enk::dialog {
namespace {

// Code points of 0x80..0x9F in Windows-1252; the undefined bytes map to themselves.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes one to three bytes, which covers code points up to U+FFFF, enough for the char16_t values
// passed here. For example 0x20AC gives E2 82 AC: the top 4 bits, the middle 6 and the low 6.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Length of the UTF-8 sequence that starts with lead byte b (1 for stray continuation bytes).
std::size_t SequenceLength(unsigned char b) {
  // Tested from the highest down, since each lead byte range also passes the tests below it. The
  // result can reach past the end of a truncated text, so callers must check it against the size.
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
}

}  // namespace

char16_t Cp1252CodePoint(unsigned char b) noexcept {
  return b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : static_cast<char16_t>(b);
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
  std::string out;
  // A starting guess, not a limit: a byte can take up to three, and the string grows when needed.
  out.reserve(cp1252.size() * 3 / 2);
  // The cast comes first because char may be signed, and a negative value would not select the
  // right character.
  for (char c : cp1252) AppendUtf8(out, Cp1252CodePoint(static_cast<unsigned char>(c)));
  return out;
}

std::u16string Cp1252ToUtf16(std::string_view cp1252) {
  std::u16string out;
  out.reserve(cp1252.size());
  for (char c : cp1252) out += Cp1252CodePoint(static_cast<unsigned char>(c));
  return out;
}

std::string Cp1252ToLatin1(std::string_view cp1252) {
  std::string out(cp1252);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    // The other bytes mean the same in both encodings and stay as they are, so the length does not
    // change.
    if (b >= 0x80 && b < 0xA0) c = '?';
  }
  return out;
}

std::string CleanForDisplay(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b == '\r') {
      out += '\n';
      // Skips the LF of a CR LF pair, so that it makes one line break and not two.
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    } else if (b == '\n') {
      out += '\n';
    } else if (b == '\t') {
      out += ' ';
    } else if (b < 0x20 || b == 0x7F) {
      // Dropped: control characters have no picture.
    } else if (b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
      ++i;  // C1 controls (U+0080..U+009F) likewise
    } else {
      // Bytes of longer sequences pass through one at a time; all are 0x80 or above, so none is
      // taken for an ASCII control.
      out += static_cast<char>(b);
    }
  }
  return out;
}

std::vector<std::string> WrapText(std::string_view utf8, int max_width, FontRole role,
                                  const FontMetrics& metrics) {
  std::vector<std::string> lines;
  if (utf8.empty()) return lines;
  auto fits = [&](std::string_view s) { return metrics.TextWidth(role, s) <= max_width; };

  std::size_t para_start = 0;
  // The test includes the end itself, so a text ending in LF gets one last empty line: "a\n" gives
  // "a" and "".
  while (para_start <= utf8.size()) {
    std::size_t para_end = utf8.find('\n', para_start);
    if (para_end == std::string_view::npos) para_end = utf8.size();
    const std::string_view para = utf8.substr(para_start, para_end - para_start);

    std::string line;
    bool line_has_words = false;
    std::size_t pos = 0;
    bool emitted = false;
    while (pos < para.size()) {
      // The next word with the spaces in front of it.
      std::size_t word_start = para.find_first_not_of(' ', pos);
      // Only spaces are left, so they are dropped from the line's end.
      if (word_start == std::string_view::npos) break;
      std::size_t word_end = para.find(' ', word_start);
      if (word_end == std::string_view::npos) word_end = para.size();
      const std::string_view spaces = para.substr(pos, word_start - pos);
      std::string_view word = para.substr(word_start, word_end - word_start);
      pos = word_end;

      // The whole line is measured again with the new word, not the sum of the parts, so the fit
      // is judged on the text as it will stand.
      std::string candidate = line;
      if (line_has_words || !spaces.empty()) candidate.append(spaces);
      candidate.append(word);
      if (fits(candidate)) {
        line = std::move(candidate);
        line_has_words = true;
        continue;
      }
      if (line_has_words) {
        // The spaces before the word that did not fit are dropped with the break, and the new line
        // starts at the word.
        lines.push_back(std::move(line));
        emitted = true;
        line.clear();
        line_has_words = false;
      }
      // The word starts a fresh line; break it between characters while it is too wide.
      while (!word.empty() && !fits(word)) {
        // At least one character per line, however narrow the line.
        std::size_t cut =
            std::min(word.size(), SequenceLength(static_cast<unsigned char>(word[0])));
        // Grows the piece a whole character at a time, so no UTF-8 sequence is split, and stops at
        // the first one that no longer fits.
        while (cut < word.size()) {
          const std::size_t next =
              std::min(word.size(), cut + SequenceLength(static_cast<unsigned char>(word[cut])));
          if (!fits(word.substr(0, next))) break;
          cut = next;
        }
        lines.emplace_back(word.substr(0, cut));
        emitted = true;
        word.remove_prefix(cut);
      }
      // What is left of a broken word stays open, so the next word can follow it on the same line.
      line.assign(word);
      line_has_words = !word.empty();
    }
    // A paragraph that produced nothing, empty or all spaces, still adds an empty line, which
    // keeps blank lines in the message.
    if (line_has_words || !emitted) lines.push_back(std::move(line));
    if (para_end == utf8.size()) break;
    para_start = para_end + 1;
  }
  return lines;
}

std::string Ellipsize(std::string_view utf8, int max_width, FontRole role,
                      const FontMetrics& metrics) {
  if (metrics.TextWidth(role, utf8) <= max_width) return std::string(utf8);
  return CutWithEllipsis(utf8, max_width, role, metrics);
}

std::string CutWithEllipsis(std::string_view utf8, int max_width, FontRole role,
                            const FontMetrics& metrics) {
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  std::size_t keep = 0;
  std::size_t next = 0;
  while (next < utf8.size()) {
    next += SequenceLength(static_cast<unsigned char>(utf8[next]));
    // A sequence cut off by the end of the text is left out whole.
    if (next > utf8.size()) break;
    std::string candidate(utf8.substr(0, next));
    candidate.append(kEllipsis);
    // The mark is measured along with the text, so the result fits with it. If even the first
    // character fails, keep stays 0 and the mark is returned alone, whatever its width.
    if (metrics.TextWidth(role, candidate) > max_width) break;
    keep = next;
  }
  std::string out(utf8.substr(0, keep));
  out.append(kEllipsis);
  return out;
}

}  // namespace enk::dialog
