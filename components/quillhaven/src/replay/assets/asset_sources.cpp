#include "quillhaven/replay/assets/asset_sources.hpp"

#include "dovuzeruro/game_params/icons.hpp"
#include "krev_core/file_bytes.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/cas_vfs.hpp"
#include "quillhaven/data/game_data/dump_support.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <string>

namespace quillhaven::replay::assets {
namespace {

constexpr const char* kLogTarget = "quillhaven::replay::renderer";
// builds.toml lists a few hundred builds at most; a larger file is not an index.
constexpr std::uintmax_t kMaxIndexBytes = 16U * 1024U * 1024U;

namespace gp = dovuzeruro::game_params;

bool has_gui_icons(const BuildVfs& fs) {
  const gp::IconRequest probe{gp::IconRequest::MinimapShip{gp::Species::Destroyer, gp::MinimapVisibility::Visible}};
  return gp::read_icon_file(probe, fs).has_value();
}

std::optional<std::filesystem::path> usable_folder(const std::optional<std::filesystem::path>& game_data_dir) {
  if (!game_data_dir || !krev_core::is_valid_utf8(game_data_dir->native())) return std::nullopt;
  return game_data_dir;
}

// The index's entries; none for a missing, unreadable, oversized or malformed file.
std::vector<krev_data_mgr::BuildEntry> read_index(const std::filesystem::path& folder) {
  const auto path = folder / "builds.toml";
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error || size > kMaxIndexBytes) return {};
  const auto text = krev_core::read_file_text(path);
  if (!text) return {};
  auto index = krev_data_mgr::BuildsIndex::from_toml(*text);
  if (!index) return {};
  return std::move(index->builds);
}

// The dump's tree; a folder text that is not one plain name could lead outside the store and is refused.
std::optional<BuildVfs> open_entry(const std::filesystem::path& folder, const krev_data_mgr::BuildEntry& entry,
                                   const DumpOpener& open_dump) {
  if (!open_dump || !krev_data_mgr::is_plain_dir_name(entry.dir)) return std::nullopt;
  return open_dump(folder / entry.dir);
}

std::string build_field(const VersionKey& version) {
  return version && version->build != 0 ? std::to_string(version->build) : std::string();
}

}  // namespace

std::optional<BuildVfs> open_dumped_build_files(const std::filesystem::path& dump_folder) {
  auto build = krev_data_mgr::open_dumped_build(dump_folder);
  if (!build) return std::nullopt;
  return krev_data_mgr::CasVfs::open(*build);
}

IconSource resolve_icon_source(const BuildVfs& fs, const VersionKey& version,
                               const std::optional<std::filesystem::path>& game_data_dir, const DumpOpener& open_dump) {
  IconSource own{fs, version};
  if (has_gui_icons(fs)) return own;
  const auto folder = usable_folder(game_data_dir);
  if (!folder) return own;
  const auto entries = read_index(*folder);
  if (entries.empty()) return own;
  // The highest build; of equal builds the one listed last.
  auto donor = entries.begin();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->build >= donor->build) donor = it;
  }
  auto donor_fs = open_entry(*folder, *donor, open_dump);
  if (!donor_fs) return own;
  const VersionKey donor_version = data::game_data::parse_dump_version(donor->version, donor->build);
  krev_core::logging::get(kLogTarget)
      ->info("renderer build ships no GUI icons; borrowing icons from newest dump own_build={} borrowed_build={}",
             build_field(version), build_field(donor_version));
  return IconSource{std::move(*donor_fs), donor_version};
}

std::vector<BuildVfs> font_fallback_sources(const std::optional<std::filesystem::path>& game_data_dir,
                                            const DumpOpener& open_dump) {
  const auto folder = usable_folder(game_data_dir);
  if (!folder) return {};
  auto entries = read_index(*folder);
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.build > b.build; });
  std::vector<BuildVfs> sources;
  for (const auto& entry : entries) {
    if (auto opened = open_entry(*folder, entry, open_dump)) sources.push_back(std::move(*opened));
  }
  return sources;
}

}  // namespace quillhaven::replay::assets
