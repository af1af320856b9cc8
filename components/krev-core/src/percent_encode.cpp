/*
 * Appends text to out, leaving unreserved characters and those in keep as they are and writing
 * other bytes as % and two hex digits.
 */
#include "krev_core/percent_encode.hpp"

namespace krev_core {

void append_percent_encoded(std::string& out, std::string_view text, std::string_view keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    // Unsigned, so bytes above 127 index kHex correctly: é in UTF-8 becomes %C3%A9.
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (unreserved || keep.find(c) != std::string_view::npos) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
}

}  // namespace krev_core
