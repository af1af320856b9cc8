#pragma once
// The loaded game data of one build and the handle through which it is shared.

#include "dovuzeruro/data/vfs.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_core/error_report.hpp"
#include "krev_core/game_version.hpp"
#include "krev_replay_insights/build_data.hpp"
#include "quillhaven/data/game_data/game_icons.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace quillhaven::data::game_data {

class BuildData final : public krev_replay_insights::BuildData {
 public:
  BuildData(std::uint32_t build_number, dovuzeruro::data::VirtualPath root)
      : build(build_number), vfs(std::move(root)) {}

  dovuzeruro::data::VirtualPath vfs_root() const override { return vfs; }

  std::uint32_t build = 0;
  std::optional<krev_core::GameVersion> version;  // as handed to the loader
  dovuzeruro::data::VirtualPath vfs;
  // The constants JSON document in use, and whether it was made for another build.
  std::shared_ptr<const std::string> versioned_constants;
  bool constants_mismatch = false;
  // Absent when the build's game parameters did not load.
  std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> game_metadata;
  std::shared_ptr<const dovuzeruro::rpc::GameConstants> constants;
  std::optional<std::filesystem::path> dump_dir;  // absent for data of the installation
  // The folder whose replays belong to this build; set by the game-files load.
  std::optional<std::filesystem::path> replays_dir;
  // Raw icon files for the user interface, read when the data is built.
  ShipIconMap ship_icons;
  RibbonIconMap ribbon_icons;
  RibbonIconMap subribbon_icons;
  // By nation name and by ship index; empty when the build's game parameters did not load.
  RibbonIconMap nation_flags;
  RibbonIconMap silhouettes;
  // Crew skill and consumable icons by icon key, loaded when a battle view first needs them.
  RibbonIconMap crew_skill_icons;
  RibbonIconMap consumable_icons;
};

// One build's data behind its own reader-writer lock; copies share it.
struct SharedBuild {
  explicit SharedBuild(BuildData loaded) : data(std::move(loaded)) {}
  mutable std::shared_mutex lock;
  BuildData data;
};
using SharedBuildData = std::shared_ptr<SharedBuild>;

// Loads build `build` of the installation in `krev_directory`: its archives joined with content/assets.bin,
// its game parameters and entity definitions, its battle constants, and the game's catalogue of `locale`
// (or "en") when one is installed. Constants: `stored` (the build's per-build document) when it parses,
// else `fallback` (the JSON text "null" for none). Fails only when the build's file system cannot be opened;
// a build whose parameters do not load has no `game_metadata`.
[[nodiscard]] std::expected<BuildData, krev_core::ErrorReport> from_live_install(
    const std::filesystem::path& krev_directory, std::uint32_t build, std::string_view locale,
    std::shared_ptr<const std::string> fallback, std::optional<krev_core::GameVersion> version,
    std::optional<std::string> stored = std::nullopt);

// Loads build `build` from the dumped build in `dump_dir` (a folder of the game-data cache, beside its
// content store "common"). The dump may be of another build of the same game version. The first catalogue
// of `locale`, its primary language and "en" that parses is installed; a broken one is skipped. The game
// parameters come from the dump's archive, else from its content/GameParams.data, written back as the
// build's override archive. Constants: the dump's constants.json, else `stored` (the build's per-build
// document), else `fallback`. Fails when the dump has no metadata or its parameters do not load.
[[nodiscard]] std::expected<BuildData, krev_core::ErrorReport> from_dump(
    const std::filesystem::path& dump_dir, std::uint32_t build, std::string_view locale,
    std::shared_ptr<const std::string> fallback, std::optional<krev_core::GameVersion> version,
    std::optional<std::string> stored = std::nullopt);

// The catalogue languages tried for `locale`: itself, its primary language ("pt" for "pt_br"; itself when
// it is no language tag), then "en".
std::array<std::string, 3> catalogue_candidates(std::string_view locale);

// A dump's own version: "major.minor[.patch]" with `build` as the fourth part; none when major or minor is
// no number.
std::optional<krev_core::GameVersion> dump_own_version(std::string_view text, std::uint32_t build);

// The installed message catalogue of the first of `locale` and "en" that has one; none when neither is
// installed or the file cannot be read.
std::optional<dovuzeruro::gettext::MessageCatalog> installed_catalogue(const std::filesystem::path& krev_directory,
                                                                       std::uint32_t build, std::string_view locale);

// Where a translation reload reads a build's catalogue: for each of `catalogue_candidates(locale)` in turn,
// the installed catalogue when it exists, else the dump's (through `dump_lookup`, which may be empty for a
// build without a dump). The first file found is the choice, even if it later turns out unreadable.
struct ChosenCatalogue {
  std::filesystem::path file;
  std::string locale;  // the candidate that gave it
};
std::optional<ChosenCatalogue> choose_reload_catalogue(
    const std::filesystem::path& krev_directory, std::uint32_t build, std::string_view locale,
    const std::function<std::optional<std::filesystem::path>(std::string_view)>& dump_lookup);

// The BUILD number of a constants document's VERSION object; none when it has none.
std::optional<std::uint32_t> constants_document_build(std::string_view document);

}  // namespace quillhaven::data::game_data
