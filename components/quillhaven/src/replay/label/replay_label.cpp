/*
 * Builds the readable label of a replay from its date, player, map and the rest of its file name,
 * and turns such a label into a file path. Dates are written with dashes and an underscore,
 * without colons or slashes, so they fit in a file name.
 */
#include "quillhaven/replay/label/replay_label.hpp"

#include "krev_core/file_name.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>

namespace quillhaven::replay::label {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads 1 to `max_digits` digits at `pos`.
std::optional<int> number(std::string_view text, std::size_t& pos, std::size_t min_digits, std::size_t max_digits) {
  // At most four digits are asked for in this code, so the int cannot overflow. On too few digits
  // pos has already moved, which is harmless as the callers give up then.
  std::size_t count = 0;
  int value = 0;
  while (pos < text.size() && count < max_digits && is_digit(text[pos])) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++count;
  }
  if (count < min_digits) return std::nullopt;
  return value;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// The month must be 1 to 12, as it indexes the table. 2000 and 2024 are leap years, 1900 is not.
int days_in_month(int year, int month) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// "%d.%m.%Y %H:%M:%S" as a valid calendar date and time of day, rendered "%Y-%m-%d_%H-%M-%S".
std::optional<std::string> metadata_date(std::string_view text) {
  std::size_t pos = 0;
  const auto day = number(text, pos, 1, 2);
  if (!day || !expect(text, pos, '.')) return std::nullopt;
  const auto month = number(text, pos, 1, 2);
  if (!month || !expect(text, pos, '.')) return std::nullopt;
  const auto year = number(text, pos, 4, 4);
  if (!year || !expect(text, pos, ' ')) return std::nullopt;
  const auto hour = number(text, pos, 1, 2);
  if (!hour || !expect(text, pos, ':')) return std::nullopt;
  const auto minute = number(text, pos, 1, 2);
  if (!minute || !expect(text, pos, ':')) return std::nullopt;
  const auto second = number(text, pos, 1, 2);
  if (!second || pos != text.size()) return std::nullopt;
  // The month is tested before the day because days_in_month relies on it.
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  return fmt::format("{:04}-{:02}-{:02}_{:02}-{:02}-{:02}", *year, *month, *day, *hour, *minute, *second);
}

}  // namespace

// The date in the metadata wins, and the one in the file name is only a fallback. The date prefix
// is cut from the stem in both cases, so it does not show up twice. Without either date the label
// starts with the player name.
std::string format_replay_timestamp(const krev_replays::ReplayMeta& meta, std::string_view map_text,
                                    std::optional<std::string_view> stem) {
  std::optional<std::string> file_date;
  std::string_view remainder;
  if (stem) {
    remainder = *stem;
    const std::string_view s = *stem;
    // The length test comes first and guards the indexing. "20240305_070809_abc" passes, giving
    // "2024-03-05_07-08-09" and the remainder "abc". Only digits are tested here, not calendar
    // ranges.
    bool dated = s.size() >= 15 && s[8] == '_';
    for (std::size_t i = 0; dated && i < 15; ++i) dated = i == 8 || is_digit(s[i]);
    if (dated) {
      file_date = fmt::format("{}-{}-{}_{}-{}-{}", s.substr(0, 4), s.substr(4, 2), s.substr(6, 2), s.substr(9, 2),
                              s.substr(11, 2), s.substr(13, 2));
      remainder = s.substr(15);
      if (remainder.starts_with('_')) remainder.remove_prefix(1);
    }
  }
  std::optional<std::string> timestamp = metadata_date(meta.dateTime);
  if (!timestamp) timestamp = std::move(file_date);

  std::string label;
  if (timestamp) label = *timestamp + " - ";
  label += meta.playerName;
  label += " - ";
  label += map_text;
  if (stem && !remainder.empty()) {
    label += " - ";
    label += remainder;
  }
  return label;
}

// Label and extension are joined first, so the name is judged as a whole. No dot is added: the
// extension has to bring its own. An empty result means that the name was refused.
std::optional<std::filesystem::path> label_file_path(const std::filesystem::path& folder, std::string_view label,
                                                     std::string_view extension) {
  return krev_core::join_file_name(folder, std::string(label) + std::string(extension));
}

}  // namespace quillhaven::replay::label
