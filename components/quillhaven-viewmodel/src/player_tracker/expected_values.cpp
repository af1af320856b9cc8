/*
 * Locates the stored expected-values file and decides whether it needs to be replaced. Age is
 * tested first, and the content is read and parsed only for a file that is recent enough.
 */
#include "quillhaven_viewmodel/player_tracker/expected_values.hpp"

#include "krev_core/file_bytes.hpp"
#include "krev_replay_insights/expected_values/expected_values.hpp"
#include "quillhaven_config/paths.hpp"

#include <string_view>
#include <system_error>

namespace quillhaven_viewmodel::player_tracker {

namespace {
constexpr std::string_view kFileName = "pr_expected_values.json";
// 604800 seconds are seven days; a file of exactly that age still counts as fresh.
constexpr auto kMaxAge = std::chrono::seconds(604800);
}  // namespace

std::filesystem::path expected_values_path() {
  if (auto dir = quillhaven_config::app_data_dir()) return *dir / kFileName;
  // Without an application data directory the bare name is used, relative to the working
  // directory.
  return kFileName;
}

bool expected_values_stale() { return expected_values_stale(expected_values_path(), std::chrono::system_clock::now()); }

bool expected_values_stale(const std::filesystem::path& file, std::chrono::system_clock::time_point now) {
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(file, ec);
  // A missing file ends up here, so it counts as stale.
  if (ec) return true;
  const auto modified = std::chrono::file_clock::to_sys(written);
  // A modification time in the future also counts as stale, since such a file would otherwise look
  // fresh until the clock caught up.
  if (modified > now || now - modified > kMaxAge) return true;
  // A fresh file that holds no values (cut short, or emptied) would block ratings until it ages out.
  auto bytes = krev_core::read_file_bytes(file);
  return !bytes || expected_values_are_empty(std::as_bytes(std::span(*bytes)));
}

bool expected_values_are_empty(std::span<const std::byte> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto data = krev_replay_insights::expected_values::ExpectedValuesData::from_json(text);
  // Text that cannot be parsed is treated like a file without values.
  if (!data) return true;
  for (const auto& [ship, entry] : data->data)
    if (entry.has_value()) return false;
  return true;
}

}  // namespace quillhaven_viewmodel::player_tracker
