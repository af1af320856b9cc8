#pragma once
// UTF-8 and UTF-16 conversion for data shaped by Windows interfaces (registry values, version resources).

#include <string>
#include <string_view>

namespace qh_platform {

// Invalid UTF-8 sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

}  // namespace qh_platform

namespace qh_platform {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace qh_platform
