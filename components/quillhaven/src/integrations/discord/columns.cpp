/*
 * Lays out match results as fixed-width text rows, a header and one row per player, whose columns
 * line up when each Unicode scalar takes one cell. Values come from JSON through lookups that
 * tolerate absent or mistyped fields and fall back to a placeholder. Text is then padded or cut by
 * scalar count, not bytes, so accented names keep the alignment. The header and the player row
 * repeat the same widths, so a change to one needs the same change in the other.
 */
#include "quillhaven/integrations/discord/columns.hpp"

#include "quillhaven_viewmodel/formatting/grouping.hpp"

#include <cmath>
#include <limits>

namespace quillhaven::integrations::discord {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …

// UTF-8 bytes after the first of a sequence have the top bits 10, so skipping them counts one per
// scalar.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte offset where the scalar numbered `count` (from 0) begins, or the text's size.
std::size_t scalar_offset(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  // For "éab" and count 1, the two bytes of é are passed and offset 2 is returned.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(text[i])) continue;
    if (seen == count) return i;
    ++seen;
  }
  return text.size();
}

// Accepts null and passes it on, so nested lookups chain without checks between them. The pointer
// refers into the given object and is valid while that stays unchanged.
const nlohmann::ordered_json* member(const nlohmann::ordered_json* object, std::string_view name) {
  if (object == nullptr || !object->is_object()) return nullptr;
  const auto it = object->find(name);
  return it == object->end() ? nullptr : &*it;
}

std::string text_or(const nlohmann::ordered_json* value, std::string_view fallback) {
  if (value != nullptr && value->is_string()) return value->get_ref<const std::string&>();
  return std::string(fallback);
}

// An integer of the signed 64-bit range; a fraction or a larger unsigned value is none.
std::optional<std::int64_t> exact_integer(const nlohmann::ordered_json* value) {
  if (value == nullptr) return std::nullopt;
  // Tested first because is_number_integer is also true for unsigned values, and reading a large
  // one as signed would wrap.
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}

std::string spaced(const nlohmann::ordered_json* value) {
  if (value == nullptr) return "-";
  return quillhaven_viewmodel::format_spaced_integer(whole_number(*value));
}

}  // namespace

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += is_continuation(c) ? 0 : 1;
  return count;
}

// Needs a width of at least 1, as one cell is kept for the ellipsis: "abcdef" at width 4 becomes
// "abc…".
std::string pad_or_ellipsize(std::string_view text, std::size_t width) {
  const std::size_t n = scalar_count(text);
  if (n > width) {
    std::string out(text.substr(0, scalar_offset(text, width - 1)));
    out += kEllipsis;
    return out;
  }
  std::string out;
  out.reserve(text.size() + (width - n));
  out += text;
  out.append(width - n, ' ');
  return out;
}

// Does not cut: text wider than the column is kept whole and pushes the rest of the row right.
std::string pad_left(std::string_view text, std::size_t width) {
  const std::size_t n = scalar_count(text);
  std::string out;
  if (n < width) {
    out.reserve(text.size() + (width - n));
    out.append(width - n, ' ');
  }
  out += text;
  return out;
}

// Clamps to the signed range where exact_integer gives none, and truncates fractions toward zero:
// 12.9 gives 12, -12.9 gives -12.
std::optional<std::int64_t> whole_number(const nlohmann::ordered_json& value) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (!value.is_number_float()) return std::nullopt;
  const double d = std::trunc(value.get<double>());
  // NaN fails both range tests below, and casting it to an integer is undefined, so it leaves
  // here.
  if (std::isnan(d)) return std::nullopt;
  // 2^63 is the first double above the range; -2^63 is in it.
  if (d >= 9223372036854775808.0) return kMax;
  if (d <= -9223372036854775808.0) return kMin;
  return static_cast<std::int64_t>(d);
}

std::string table_header_row(bool show_pr) {
  // The widths and separators add up to 58 cells, or 65 with the PR column.
  std::string row = pad_or_ellipsize("Joueur", 20) + ' ' + pad_or_ellipsize("Navire", 16) + ' ' +
                    pad_left("D\xC3\xA9g\xC3\xA2ts", 8) + ' ' + pad_left("Frg", 3) + ' ' + pad_left("Rep\xC3\xA9r.", 7);
  if (show_pr) row += ' ' + pad_left("PR", 6);
  return row;
}

std::string format_player_row(const nlohmann::ordered_json& vehicle, bool show_pr) {
  const auto* player = member(&vehicle, "player");
  const std::string clan = text_or(member(player, "clan"), "");
  const std::string name = text_or(member(player, "name"), "?");
  // The clan tag shares the 20 cells of the name, so a long name loses its end, not its tag.
  const std::string label = clan.empty() ? name : "[" + clan + "] " + name;

  const std::string ship = text_or(member(&vehicle, "name"), "?") + " T" +
                           std::to_string(exact_integer(member(&vehicle, "tier")).value_or(0));

  const auto* results = member(&vehicle, "server_results");
  const auto kills = exact_integer(member(results, "kills"));

  std::string row = pad_or_ellipsize(label, 20);
  row += ' ';
  row += pad_or_ellipsize(ship, 16);
  row += ' ';
  row += pad_left(spaced(member(results, "damage")), 8);
  row += ' ';
  // Without a kill count the cell shows a dash, which keeps it distinct from a real 0.
  row += pad_left(kills ? std::to_string(*kills) : std::string("-"), 3);
  row += ' ';
  row += pad_left(spaced(member(results, "spotting_damage")), 7);
  if (show_pr) {
    const auto* rating = member(&vehicle, "personal_rating");
    const auto value = rating != nullptr ? whole_number(*rating) : std::nullopt;
    row += ' ';
    row += pad_left(value ? std::to_string(*value) : std::string("-"), 6);
  }
  return row;
}

}  // namespace quillhaven::integrations::discord
