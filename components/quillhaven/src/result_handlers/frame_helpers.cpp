#include "quillhaven/result_handlers/frame_helpers.hpp"

#include "dovuzeruro/game_params/text_keys.hpp"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace quillhaven::result_handlers {

namespace {

std::string_view trim(std::string_view text) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// An unsigned 32-bit decimal with an optional leading "+"; anything else is no number.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  text = trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string localized_map_name(std::string_view name, const std::optional<game_data::SharedBuildData>& build_data) {
  if (build_data && *build_data) {
    std::shared_lock lock((*build_data)->lock);
    if (const auto& metadata = (*build_data)->data.game_metadata) {
      return dovuzeruro::game_params::translate_ids(name, *metadata);
    }
  }
  constexpr std::string_view kPrefix = "spaces/";
  if (name.size() >= kPrefix.size() && name.starts_with(kPrefix)) name.remove_prefix(kPrefix.size());
  if (const auto underscore = name.find('_'); underscore != std::string_view::npos) {
    name.remove_prefix(underscore + 1);
  }
  std::string shown(name);
  std::ranges::replace(shown, '_', ' ');
  return shown;
}

std::optional<krev_core::GameVersion> parse_version_triplet(BuildRecord record) {
  std::vector<std::string_view> parts;
  std::string_view rest = record.version;
  while (parts.size() < 3) {
    const auto stop = rest.find('.');
    parts.push_back(rest.substr(0, stop));
    if (stop == std::string_view::npos) break;
    rest.remove_prefix(stop + 1);
  }
  const auto major = parse_u32(parts[0]);
  if (!major || record.build == 0) return std::nullopt;
  const auto part = [&](std::size_t i) { return i < parts.size() ? parse_u32(parts[i]).value_or(0) : 0U; };
  return krev_core::GameVersion{*major, part(1), part(2), record.build};
}

std::optional<task::BackgroundTask> drop_finished_task(std::span<const std::size_t> finished,
                                                       std::pair<std::size_t, task::BackgroundTask> entry) {
  if (std::ranges::find(finished, entry.first) == finished.end()) return std::move(entry.second);
  // Releasing the receiver closes its queue under the queue's lock.
  entry.second.receiver.reset();
  return std::nullopt;
}

}  // namespace quillhaven::result_handlers
