#pragma once
// The players' table of a Discord battle post: monospaced columns inside a Markdown code block, widths
// counted in Unicode scalar values.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::integrations::discord {

// The number of scalar values of UTF-8 text (each byte that does not continue a sequence counts one).
[[nodiscard]] std::size_t scalar_count(std::string_view text);

// Left-aligned in exactly `width` (at least 1) scalars: padded with blanks, or cut to width - 1 and "…".
[[nodiscard]] std::string pad_or_ellipsize(std::string_view text, std::size_t width);
// Right-aligned in at least `width` scalars; a longer text is never cut.
[[nodiscard]] std::string pad_left(std::string_view text, std::size_t width);

// A JSON number as a whole number: truncated toward zero and saturated to the signed 64-bit range; none for
// anything that is not a number.
[[nodiscard]] std::optional<std::int64_t> whole_number(const nlohmann::ordered_json& value);

// "Joueur", "Navire", "Dégâts", "Frg", "Repér." (and "PR") fitted like a row: 58 scalars, 65 with PR.
[[nodiscard]] std::string table_header_row(bool show_pr);
// One player of the export's vehicle list, without a line break; a missing field gives "?" or "-".
[[nodiscard]] std::string format_player_row(const nlohmann::ordered_json& vehicle, bool show_pr);

}  // namespace quillhaven::integrations::discord
