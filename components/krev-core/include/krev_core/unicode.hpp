#pragma once
// Unicode text helpers over UTF-8.

#include <string>
#include <string_view>

namespace krev_core {

// Full Unicode lower-casing (root locale); invalid bytes become U+FFFD.
std::string to_lower_unicode(std::string_view text);
// Full Unicode upper-casing (root locale); invalid bytes become U+FFFD.
std::string to_upper_unicode(std::string_view text);

// Removes Unicode white space at both ends.
std::string_view trim_unicode(std::string_view text);

}  // namespace krev_core
