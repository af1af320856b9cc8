#include "quillhaven/data/game_data_cache/cache_entry_version.hpp"

#include <array>
#include <charconv>

namespace quillhaven::data::game_data_cache {

namespace {

// A part with white space around it still counts ("14 . 2 . 3").
std::string_view trim(std::string_view text) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

std::optional<std::uint32_t> read_number(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<krev_core::GameVersion> cache_entry_version(std::string_view version_text, std::uint32_t build) {
  if (build == 0) return std::nullopt;
  std::array<std::optional<std::uint32_t>, 3> parts;
  std::size_t index = 0;
  std::size_t start = 0;
  while (index < parts.size()) {
    const auto dot = version_text.find('.', start);
    parts[index++] = read_number(version_text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (!parts[0]) return std::nullopt;
  return krev_core::GameVersion{*parts[0], parts[1].value_or(0), parts[2].value_or(0), build};
}

}  // namespace quillhaven::data::game_data_cache
