#pragma once
// UTF-8 and UTF-16 conversion for data shaped by Windows interfaces (registry values, version resources).

#include <string>
#include <string_view>

namespace qh_platform {

// Each ill-formed part of the UTF-8 becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

}  // namespace qh_platform
