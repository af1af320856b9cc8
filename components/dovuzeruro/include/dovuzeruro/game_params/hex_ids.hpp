#pragma once
// Resource and path ids written as hexadecimal JSON texts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dovuzeruro::game_params {

// "0x" and 16 lower-case hex digits.
std::string hex_id_text(std::uint64_t id);
// A JSON string of hex_id_text.
std::string serialize_hex_id(std::uint64_t id);
// A JSON array of hex id strings, one per line, written as a member value at `depth` with `unit`
// as the indent ("[]" when empty).
std::string serialize_hex_ids(const std::vector<std::uint64_t>& ids, std::size_t depth, std::string_view unit = "  ");

}  // namespace dovuzeruro::game_params
