#include "quillhaven/replay/video_export/pipeline.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_core/saturating_cast.hpp"
#include "krev_minimap_renderer/export/replay_export.hpp"
#include "krev_minimap_renderer/video/video_renderer.hpp"
#include "krev_replays/replay_file.hpp"
#include "quillhaven/replay/assets/asset_cache.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <variant>

namespace quillhaven::replay::video_export {
namespace {

namespace mr = krev_minimap_renderer;
using krev_core::ErrorReport;

// Whether `bytes` holds at least width x height pixels of `channels` bytes, the product without overflow.
bool holds_pixels(std::size_t bytes, std::uint32_t width, std::uint32_t height, std::uint32_t channels) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;  // at most 2^64 - 2^33 + 1
  if (pixels > std::numeric_limits<std::uint64_t>::max() / channels) return false;
  return bytes >= pixels * channels;
}

// An icon whose buffer is shorter than its size says would be read past its end: it is left out.
void drop_short_icons(mr::IconMap& icons) {
  std::erase_if(icons, [](const auto& entry) {
    return !holds_pixels(entry.second.data.size(), entry.second.width, entry.second.height, 4);
  });
}

// The frame canvas's labels through the catalogue keys of the program's translations.
class TranslatedLabels final : public mr::LabelProvider {
 public:
  std::string text(const mr::HudLabel& label) const override {
    return quillhaven_i18n::battle_text(minimap_label(label));
  }

 private:
  static quillhaven_i18n::MinimapLabel minimap_label(const mr::HudLabel& label) {
    if (const auto* outcome = std::get_if<mr::HudLabel::Outcome>(&label.kind)) {
      return static_cast<quillhaven_i18n::OutcomeBanner>(std::min<std::uint8_t>(outcome->value, 2));
    }
    if (const auto* end = std::get_if<mr::HudLabel::EndReason>(&label.kind)) {
      const auto* known = std::get_if<std::uint8_t>(&end->reason);
      if (known == nullptr || *known > static_cast<std::uint8_t>(quillhaven_i18n::FinishReason::ScoreExcess)) {
        return quillhaven_i18n::FinishReason::Unknown;
      }
      return static_cast<quillhaven_i18n::FinishReason>(*known);
    }
    if (std::holds_alternative<mr::HudLabel::BattleStartsIn>(label.kind)) return quillhaven_i18n::StartCountdown{};
    const auto level = std::get<mr::HudLabel::Advantage>(label.kind).level;
    return static_cast<quillhaven_i18n::AdvantageLevel>(std::min<std::uint8_t>(level, 3));
  }
};

// The canvas draws the map opaque: its alpha is dropped. The caller checked the size.
mr::RgbImage rgb_of(const mr::RgbaImage& rgba) {
  mr::RgbImage out{rgba.width, rgba.height, {}};
  const std::size_t pixels = static_cast<std::size_t>(rgba.width) * rgba.height;
  out.data.resize(pixels * 3);
  for (std::size_t i = 0; i < pixels; ++i) {
    out.data[i * 3] = rgba.data[i * 4];
    out.data[i * 3 + 1] = rgba.data[i * 4 + 1];
    out.data[i * 3 + 2] = rgba.data[i * 4 + 2];
  }
  return out;
}

std::string diagnostic(const krev_replays::ParseError& error) { return error.debug_string(); }

// The asset source's own text when the export has no cache to copy from.
constexpr std::string_view kNoAssetCache = "no renderer asset cache";

// A failure in English for the logs that the user reads through `key`.
ErrorReport failure(std::string english, std::string key, std::vector<ShownFailure::Fill> fills = {}) {
  return ErrorReport::from(ShownFailure{std::move(key), std::move(fills)}, std::move(english));
}

// The assets could not be had: the source's reason in the program's words where they are its own.
ErrorReport assets_failure(std::string reason) {
  ShownFailure::Fill detail{"detail", reason};
  if (reason == mr::kNoUsableFont) detail = {"detail", "ui.renderer.reason_no_font", true};
  if (reason == kNoAssetCache) detail = {"detail", "ui.renderer.reason_no_asset_cache", true};
  return ErrorReport(std::move(reason))
      .context(ShownFailure{"ui.renderer.reason_assets", {std::move(detail)}}, "loading the minimap assets");
}

// The assets as the frames are drawn with: icons whose buffer is short left out, a map picture whose buffer is
// short dropped.
mr::video_export::BattleAssets drawable_assets(ExportAssets assets) {
  for (mr::IconMap* icons : {&assets.icons.ship_icons, &assets.icons.plane_icons, &assets.icons.building_icons,
                             &assets.icons.consumable_icons, &assets.icons.ribbon_icons, &assets.icons.subribbon_icons,
                             &assets.icons.death_cause_icons, &assets.icons.powerup_icons}) {
    drop_short_icons(*icons);
  }
  std::optional<mr::RgbImage> map_image;
  if (assets.map_image &&
      holds_pixels(assets.map_image->data.size(), assets.map_image->width, assets.map_image->height, 3)) {
    map_image = std::move(assets.map_image);
  }
  mr::video_export::BattleAssets out;
  out.icons = std::move(assets.icons);
  out.fonts = std::move(assets.fonts);
  out.map_image = std::move(map_image);
  out.space_size = assets.space_size;
  return out;
}

}  // namespace

ExportAssetSource build_files_assets() {
  return [](const BuildHandles& build, std::string_view map_name) -> std::expected<ExportAssets, std::string> {
    auto loaded = mr::video_export::load_battle_assets(build.vfs, map_name);
    if (!loaded) return std::unexpected(std::move(loaded).error());
    ExportAssets assets;
    assets.icons = std::move(loaded->icons);
    assets.fonts = std::move(loaded->fonts);
    assets.map_image = std::move(loaded->map_image);
    assets.space_size = loaded->space_size;
    return assets;
  };
}

ExportAssetSource cached_assets(std::shared_ptr<assets::LockedAssetCache> cache) {
  return [cache = std::move(cache)](const BuildHandles& build,
                                    std::string_view map_name) -> std::expected<ExportAssets, std::string> {
    if (!cache) return std::unexpected(std::string(kNoAssetCache));
    const std::lock_guard lock(cache->mutex);
    assets::RendererAssetCache& shared = *cache->cache;
    const std::optional<std::filesystem::path> store;
    const auto copy = [](const assets::SharedIconSet& set) { return set ? *set : mr::IconMap{}; };
    ExportAssets assets;
    assets.icons.ship_icons = copy(shared.ship_icons(build.vfs, build.version, store));
    assets.icons.plane_icons = copy(shared.plane_icons(build.vfs, build.version, store));
    assets.icons.building_icons = copy(shared.building_icons(build.vfs, build.version, store));
    assets.icons.consumable_icons = copy(shared.consumable_icons(build.vfs, build.version, store));
    assets.icons.ribbon_icons = copy(shared.ribbon_icons(build.vfs, build.version, store));
    assets.icons.subribbon_icons = copy(shared.subribbon_icons(build.vfs, build.version, store));
    assets.icons.death_cause_icons = copy(shared.death_cause_icons(build.vfs, build.version, store));
    assets.icons.powerup_icons = copy(shared.powerup_icons(build.vfs, build.version, store));
    assets.fonts = shared.game_fonts(build.vfs, build.version, store);
    if (!assets.fonts.primary) return std::unexpected(std::string(mr::kNoUsableFont));
    const assets::MapData map = shared.map_data(map_name, build.vfs, build.version);
    if (map.image && holds_pixels(map.image->data.size(), map.image->width, map.image->height, 4)) {
      assets.map_image = rgb_of(*map.image);
    }
    if (map.info) assets.space_size = map.info->space_size;
    return assets;
  };
}

std::string shown_reason(const ErrorReport& report) { return worded_reason(report).shown(); }

quillhaven_i18n::Worded worded_reason(const ErrorReport& report) {
  using quillhaven_i18n::Worded;
  const ShownFailure* shown = report.find<ShownFailure>();
  if (shown == nullptr) return Worded::outside(report.to_string());
  std::vector<Worded::Fill> fill;
  fill.reserve(shown->fills.size());
  for (const ShownFailure::Fill& one : shown->fills) {
    fill.emplace_back(one.name, one.worded ? Worded::of(one.value) : Worded::outside(one.value));
  }
  return Worded::of(shown->key, std::move(fill));
}

std::optional<double> usable_speed(std::optional<double> speed) {
  if (speed && std::isfinite(*speed) && *speed > 0) return speed;
  return std::nullopt;
}

std::uint64_t frame_budget(float duration, std::optional<double> speed) {
  speed = usable_speed(speed);
  if (!speed) return FIT_TO_LENGTH_FRAMES;
  const double seconds = std::isnan(duration) ? 0.0 : std::max(static_cast<double>(duration), 0.0);
  // std::round takes halves away from zero; the cast saturates at the signed 64-bit maximum.
  const double frames = std::round(std::max(seconds / *speed, 1.0) * mr::video::VIDEO_FPS);
  return static_cast<std::uint64_t>(krev_core::saturating_cast<std::int64_t>(frames));
}

std::uint64_t frames_until_stop(float duration, float start, float stop_clock, std::optional<double> speed) {
  const float span = std::max(duration - start, 0.0F);
  const std::uint64_t budget = frame_budget(span, speed);
  const float spacing = span / static_cast<float>(budget);
  if (!(spacing > 0)) return frame_budget(duration, speed);
  return krev_core::saturating_cast<std::uint64_t>(std::max(stop_clock - start, 0.0F) / spacing);
}

std::shared_ptr<const mr::LabelProvider> translated_labels() {
  static const auto labels = std::make_shared<const TranslatedLabels>();
  return labels;
}

namespace {

// The handles are copied under the read lock, which nothing below holds.
std::optional<BuildHandles> build_handles(const data::game_data::SharedBuildData& game_data) {
  if (!game_data) return std::nullopt;
  const std::shared_lock lock(game_data->lock);
  const data::game_data::BuildData& data = game_data->data;
  if (!data.game_metadata) return std::nullopt;
  return BuildHandles{data.game_metadata, data.constants, data.vfs, data.version};
}

// The export's settings but for its progress, which reports to the request's own cells.
mr::video_export::ExportSettings export_settings(const ExportReplayVideo& request) {
  mr::video_export::ExportSettings settings;
  settings.options = request.render_options;
  settings.include_pre_battle = request.include_pre_battle;
  settings.speed_multiplier = usable_speed(request.speed_multiplier);
  settings.output_path = request.output_path.string();
  settings.codec = request.video_codec;
  settings.encoder_preference = request.encoder_preference;
  settings.encoder_settings = request.encoder_settings;
  settings.labels = request.labels ? request.labels : translated_labels();
  settings.stop_clock = request.stop_clock;
  settings.duration = request.duration_hint;
  return settings;
}

}  // namespace

FirstFrameParts prepare_first_frame(const ExportReplayVideo& request, const std::function<bool()>& stop) {
  FirstFrameParts parts{request.game_data, request.map_name, std::nullopt, nullptr};
  const auto handles = build_handles(request.game_data);
  if (!handles) return parts;
  // The user is choosing a file meanwhile: there is time to make the encoder's memory ready too.
  parts.encoder = mr::video_export::start_encoder_ahead(export_settings(request), mr::encoder::WorkerMemory::Touched);
  if (!request.asset_cache || (stop && stop())) return parts;
  if (auto loaded = request.asset_cache(*handles, request.map_name)) {
    parts.assets = drawable_assets(std::move(*loaded));
    if (!stop || !stop()) mr::video_export::make_battle_canvas(*parts.assets, request.render_options);
  }
  // Made means ready to draw and encode, with nothing of the set-up left to run beside the export: the encoder's
  // creation and its look for a hardware encoder take longer than the assets in a fresh process.
  parts.encoder->wait_until_set_up();
  return parts;
}

std::expected<void, ErrorReport> export_replay_video(const ExportReplayVideo& request) {
  // Game data: the handles are copied under the read lock, which nothing below holds.
  auto handles = build_handles(request.game_data);
  if (!handles) return std::unexpected(failure("Game metadata not loaded", "ui.renderer.reason_no_game_data"));
  const BuildHandles& build = *handles;

  // What was made ahead for this build and map; the rest is made here as without it.
  FirstFrameParts* prepared = request.prepared.get();
  if (prepared && (prepared->game_data != request.game_data || prepared->map_name != request.map_name)) {
    prepared = nullptr;
  }

  // The export's settings, and its encoder set up from here on, beside the assets and the replays below.
  mr::video_export::ExportSettings settings = export_settings(request);
  settings.progress = [progress = request.progress, &observer = request.on_progress](mr::video::VideoProgress step) {
    if (progress) progress->with([&](std::optional<ExportProgress>& shown) { shown = step; });
    if (observer) observer(step);
  };
  settings.encoder_start =
      prepared && prepared->encoder ? std::move(prepared->encoder) : mr::video_export::start_encoder_ahead(settings);

  // Assets, copied so that other exports and windows can use the cache while this one renders.
  if (!request.asset_cache) {
    return std::unexpected(failure(std::string(kNoAssetCache), "ui.renderer.reason_no_asset_cache"));
  }
  std::optional<mr::video_export::BattleAssets> battle_assets =
      prepared ? std::exchange(prepared->assets, std::nullopt) : std::nullopt;
  if (!battle_assets) {
    auto loaded = request.asset_cache(build, request.map_name);
    if (!loaded) return std::unexpected(assets_failure(std::move(loaded).error()));
    battle_assets = drawable_assets(std::move(*loaded));
  }

  // Replays.
  auto primary = krev_replays::ReplayFile::from_parts(request.meta_json, request.packet_data);
  if (!primary) {
    const std::string detail = diagnostic(primary.error());
    return std::unexpected(
        failure("Failed to parse replay: " + detail, "ui.renderer.reason_replay_unreadable", {{"detail", detail}}));
  }
  std::vector<krev_replays::ReplayFile> merges;
  merges.reserve(request.merge_replays.size());
  for (const auto& merge : request.merge_replays) {
    auto parsed = krev_replays::ReplayFile::from_parts(merge.meta_json, merge.packet_data);
    if (!parsed) {
      const std::string detail = diagnostic(parsed.error());
      return std::unexpected(failure("Failed to parse merge replay: " + detail, "ui.renderer.reason_merge_unreadable",
                                     {{"detail", detail}}));
    }
    merges.push_back(std::move(*parsed));
  }

  // Version: a text that is not four numbers ends the export here, as an error.
  const std::string& version_text = primary->meta.clientVersionFromExe;
  const auto version = krev_core::GameVersion::from_client_exe(version_text);
  if (!version) {
    const std::string quoted = krev_replays::quoted(version_text);
    const std::string detail(krev_core::to_string(version.error()));
    return std::unexpected(failure("unreadable client version " + quoted + ": " + detail,
                                   "ui.renderer.reason_client_version", {{"version", quoted}, {"detail", detail}}));
  }
  const auto& constants = build.constants ? *build.constants : dovuzeruro::rpc::GameConstants::builtin();

  // The frames: the library's one frame loop, on the primary world merged with the further recordings.
  std::vector<const krev_replays::ReplayFile*> merge_pointers;
  for (const auto& merge : merges) merge_pointers.push_back(&merge);
  auto rendered = mr::video_export::render_battle(
      {*primary, merge_pointers, build.provider, constants, *version, build.vfs}, std::move(*battle_assets), settings);
  if (!rendered) return std::unexpected(std::move(rendered).error());
  return {};
}

}  // namespace quillhaven::replay::video_export
