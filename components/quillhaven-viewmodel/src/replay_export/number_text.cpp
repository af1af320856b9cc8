/*
 * Formats floating-point numbers for the text exports with the fewest digits that read back as the
 * same value. A number is first split into sign, digits and exponent, then laid out in plain or
 * scientific notation depending on the exponent range the caller passes.
 */
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "quillhaven_viewmodel/replay_export/writers.hpp"

namespace quillhaven_viewmodel::replay_export {
namespace {

// 1250.0 is held as digits "125" with exponent 3, meaning 1.25 times ten to the third.
struct Decimal {
  bool negative = false;
  std::string digits;  // no leading or trailing zeros
  int exponent = 0;    // of the first digit
};

// The shortest digits that read back as the same value, from to_chars's scientific form.
template <class F>
Decimal shortest(F value) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  Decimal out;
  if (text.starts_with('-')) {
    out.negative = true;
    text.remove_prefix(1);
  }
  const auto e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') out.digits.push_back(c);
  }
  while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
  // from_chars rejects a leading plus, so it is stepped over; a minus is accepted.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), out.exponent);
  return out;
}

// Plain notation for exponents from `low` to `high`, else d.ddd e±x.
std::string layout(const Decimal& d, int low, int high, bool plus_sign) {
  std::string out = d.negative ? "-" : "";
  // The sign is already in place, so negative zero prints as "-0.0".
  if (d.digits == "0") return out + "0.0";
  const int n = static_cast<int>(d.digits.size());
  const int e = d.exponent;
  if (e >= low && e <= high) {
    if (e < 0) {
      // Digits "5" with exponent -3 need two zeros after the point: 0.005.
      out += "0." + std::string(static_cast<std::size_t>(-e - 1), '0') + d.digits;
    } else if (e < n - 1) {
      out +=
          d.digits.substr(0, static_cast<std::size_t>(e + 1)) + "." + d.digits.substr(static_cast<std::size_t>(e + 1));
    } else {
      // Digits "125" with exponent 3 get one padding zero and ".0", giving 1250.0.
      out += d.digits + std::string(static_cast<std::size_t>(e - n + 1), '0') + ".0";
    }
    return out;
  }
  out += d.digits.substr(0, 1);
  if (n > 1) out += "." + d.digits.substr(1);
  out += "e";
  if (e < 0) {
    out += "-";
  } else if (plus_sign) {
    out += "+";
  }
  out += std::to_string(e < 0 ? -e : e);
  return out;
}

}  // namespace

std::string json_float_text(float value) {
  if (!std::isfinite(value)) return "null";
  return layout(shortest(value), -6, 12, true);
}

std::string json_double_text(double value) {
  if (!std::isfinite(value)) return "null";
  return layout(shortest(value), -5, 15, true);
}

// Unlike the JSON forms, this names non-finite values and omits the plus sign: 1e16 prints as
// "1e16", not "1e+16".
std::string csv_double_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return layout(shortest(value), -5, 15, false);
}

}  // namespace quillhaven_viewmodel::replay_export
