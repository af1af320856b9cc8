/*
 * Formats 64-bit ids as quoted, fixed-width hexadecimal text, alone or as an indented JSON array,
 * with each level building on the one before.
 */
#include "dovuzeruro/game_params/hex_ids.hpp"

#include <cstdio>

namespace dovuzeruro::game_params {

std::string hex_id_text(std::uint64_t id) {
  // Two characters for 0x, sixteen digits and the terminator make exactly 19.
  char buf[19];
  std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(id));
  return buf;
}

std::string serialize_hex_id(std::uint64_t id) {
  std::string out = "\"";
  out.append(hex_id_text(id));
  out.push_back('"');
  return out;
}

// depth is the level of the closing bracket; the ids sit one unit deeper. The caller indents the
// opening bracket, and an empty list stays on one line.
std::string serialize_hex_ids(const std::vector<std::uint64_t>& ids, std::size_t depth, std::string_view unit) {
  if (ids.empty()) return "[]";
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    for (std::size_t d = 0; d < depth + 1; ++d) out += unit;
    out += serialize_hex_id(ids[i]);
  }
  out += "\n";
  for (std::size_t d = 0; d < depth; ++d) out += unit;
  return out + "]";
}

}  // namespace dovuzeruro::game_params
