#include "quillhaven/data/game_data/build_data.hpp"

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/rpc/consumable_tables.hpp"
#include "krev_core/file_bytes.hpp"
#include "krev_core/json_depth.hpp"
#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <array>

namespace quillhaven::game_data {
namespace {

constexpr std::string_view kTarget = "quillhaven::data::krev_data";

}  // namespace

std::optional<dovuzeruro::gettext::MessageCatalog> installed_catalogue(const std::filesystem::path& krev_directory,
                                                                       std::uint32_t build, std::string_view locale) {
  const std::array<std::string_view, 2> candidates{locale, "en"};
  for (const std::string_view candidate : candidates) {
    const auto file = krev_directory / "bin" / std::to_string(build) / "res" / "texts" / std::string(candidate) /
                      "LC_MESSAGES" / "global.mo";
    std::error_code error;
    if (!std::filesystem::exists(file, error)) continue;
    const auto bytes = krev_core::read_file_bytes(file);
    if (!bytes) return std::nullopt;
    auto catalogue = dovuzeruro::gettext::MessageCatalog::from_mo_bytes(*bytes);
    if (!catalogue) {
      krev_core::logging::get(kTarget)->warn("Failed to load translations build={} path={} error={}", build,
                                             file.string(), catalogue.error());
      return std::nullopt;
    }
    return std::move(*catalogue);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> constants_document_build(std::string_view document) {
  const auto json = nlohmann::json::parse(document, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto version = json.find("VERSION");
  if (version == json.end() || !version->is_object()) return std::nullopt;
  const auto build = version->find("BUILD");
  if (build == version->end() || !build->is_number_unsigned()) return std::nullopt;
  const auto value = build->get<std::uint64_t>();
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::expected<BuildData, krev_core::ErrorReport> from_live_install(const std::filesystem::path& krev_directory,
                                                                   std::uint32_t build, std::string_view locale,
                                                                   std::shared_ptr<const std::string> fallback,
                                                                   std::optional<krev_core::GameVersion> version) {
  auto logger = krev_core::logging::get(kTarget);
  logger->info("from_live_install krev_directory={} build={} locale={} version={}", krev_directory.string(), build,
               locale, version ? version->debug_string() : "None");
  auto vfs = dovuzeruro::data::build_game_vfs(krev_directory, build, false);
  if (!vfs) return std::unexpected(std::move(vfs.error()));

  BuildData data(build, *vfs);
  data.version = version;
  if (!fallback) fallback = std::make_shared<const std::string>("null");
  data.versioned_constants = fallback;
  data.constants_mismatch = constants_document_build(*fallback) != build;

  auto constants = dovuzeruro::rpc::GameConstants::from_vfs(data.vfs);
  constants.merge_versioned_json(*fallback, version.value_or(krev_core::GameVersion{0, 0, 0, build}));
  // The numbering of consumables changed between versions; the merged document may carry another one's.
  if (version) dovuzeruro::rpc::set_consumable_ids_for_version(constants, *version);
  data.constants = std::make_shared<const dovuzeruro::rpc::GameConstants>(std::move(constants));

  data.ship_icons = load_ship_icons(data.vfs, std::nullopt);
  data.ribbon_icons = load_ribbon_icons(data.vfs, AssetIconKind::Ribbons, std::nullopt);
  data.subribbon_icons = load_ribbon_icons(data.vfs, AssetIconKind::SubRibbons, std::nullopt);

  auto provider = dovuzeruro::game_params::GameMetadataProvider::from_vfs(data.vfs);
  if (provider) {
    data.game_metadata = std::move(*provider);
    data.nation_flags = load_nation_flags(data.vfs, *data.game_metadata);
    data.silhouettes = load_silhouette_icons(data.vfs, *data.game_metadata);
    if (auto catalogue = installed_catalogue(krev_directory, build, locale)) {
      data.game_metadata->set_translations(std::move(*catalogue));
    }
  } else {
    logger->warn("game parameters of build {} did not load: {}", build, provider.error().to_string());
  }
  return data;
}

}  // namespace quillhaven::game_data
