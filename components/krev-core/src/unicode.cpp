/*
 * Changes the case of UTF-8 text, classifies it and trims it by Unicode rules, with ICU supplying
 * the character data. Both case functions go through map_case, which converts to UTF-16, maps
 * there and converts back. The other functions walk the bytes with decode_utf8, one unit at a
 * time, so ill-formed bytes count as neither letters nor white space and still move the walk
 * forward. Nothing is kept between calls.
 */
#include "krev_core/unicode.hpp"

#include "krev_core/utf8.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

namespace krev_core {

namespace {

using CaseMap = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

std::string map_case(std::string_view text, CaseMap map) {
  if (text.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  // With no buffer ICU only sets units and reports an overflow, so the status is reset before the
  // real conversion.
  u_strFromUTF8WithSub(nullptr, 0, &units, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  status = U_ZERO_ERROR;
  std::vector<UChar> source(static_cast<std::size_t>(units) + 1);
  u_strFromUTF8WithSub(source.data(), units + 1, &units, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                       nullptr, &status);
  if (U_FAILURE(status)) return std::string(text);
  // Case mapping can grow a text (İ gives i and a combining dot, ß gives SS); three times is always enough.
  std::vector<UChar> lowered(static_cast<std::size_t>(units) * 3 + 1);
  status = U_ZERO_ERROR;
  // The empty locale name is ICU's root locale, so the result does not depend on the user's
  // language.
  const int32_t lowered_len =
      map(lowered.data(), static_cast<int32_t>(lowered.size()), source.data(), units, "", &status);
  if (U_FAILURE(status)) return std::string(text);
  // A UTF-16 unit needs at most three bytes in UTF-8; a surrogate pair needs four for its two
  // units.
  std::string out(static_cast<std::size_t>(lowered_len) * 3, '\0');
  int32_t out_len = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_len, lowered.data(), lowered_len, &status);
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<std::size_t>(out_len));
  return out;
}

}  // namespace

std::string to_lower_unicode(std::string_view text) { return map_case(text, u_strToLower); }
std::string to_upper_unicode(std::string_view text) { return map_case(text, u_strToUpper); }

bool is_unicode_alphabetic(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC) != 0; }

// An empty text gives true.
bool is_all_alphabetic(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Unit unit = decode_utf8(text, pos);
    if (!unit.valid || !is_unicode_alphabetic(unit.code_point)) return false;
    pos += unit.length;
  }
  return true;
}

bool is_unicode_white_space(char32_t cp) { return u_isUWhiteSpace(static_cast<UChar32>(cp)) != 0; }

std::size_t white_space_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  const Utf8Unit unit = decode_utf8(text, pos);
  return unit.valid && is_unicode_white_space(unit.code_point) ? unit.length : 0;
}

std::string_view trim_unicode(std::string_view text) {
  std::size_t start = 0;
  while (const std::size_t n = white_space_at(text, start)) start += n;
  std::size_t end = start;
  std::size_t content_end = start;
  // content_end moves only past content, so inner white space stays: " a b " gives start 1,
  // content_end 4 and the result "a b".
  while (end < text.size()) {
    const std::size_t n = white_space_at(text, end);
    end += n != 0 ? n : decode_utf8(text, end).length;
    if (n == 0) content_end = end;
  }
  return text.substr(start, content_end - start);
}

}  // namespace krev_core
