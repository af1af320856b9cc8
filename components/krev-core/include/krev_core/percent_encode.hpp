#pragma once
// Percent-encoding for URLs built from outside text: every byte outside the unreserved set (letters,
// digits, "-", ".", "_", "~") and outside `keep` becomes "%XX", so the text cannot change what a URL asks
// for.

#include <string>
#include <string_view>

namespace krev_core {

void append_percent_encoded(std::string& out, std::string_view text, std::string_view keep = {});

inline std::string percent_encode(std::string_view text, std::string_view keep = {}) {
  std::string out;
  out.reserve(text.size());
  append_percent_encoded(out, text, keep);
  return out;
}

}  // namespace krev_core
