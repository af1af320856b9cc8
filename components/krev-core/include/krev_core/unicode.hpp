#pragma once
// Unicode text helpers over UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace krev_core {

// Full Unicode lower-casing (root locale); invalid bytes become U+FFFD.
std::string to_lower_unicode(std::string_view text);
// Full Unicode upper-casing (root locale); invalid bytes become U+FFFD.
std::string to_upper_unicode(std::string_view text);

// Whether `cp` has the Unicode Alphabetic property.
bool is_unicode_alphabetic(char32_t cp);
// Whether every character of `text` is alphabetic (true for an empty text, false for ill-formed bytes).
bool is_all_alphabetic(std::string_view text);

// Whether `cp` has the Unicode White_Space property.
bool is_unicode_white_space(char32_t cp);
// The length in bytes of the white-space character at `pos`, or 0 when there is none there;
// ill-formed bytes are never white space.
std::size_t white_space_at(std::string_view text, std::size_t pos);
// Removes Unicode white space at both ends.
std::string_view trim_unicode(std::string_view text);

}  // namespace krev_core
