/*
 * Draws the hover popup of a replay: a state text or the baked frames painted over the map. Each
 * draw asks the preview cache for the replay, turns the answer into a display state, picks a frame
 * by the clock and paints it with textures uploaded from the preview's map. The cache, running
 * bakes, clock and textures belong to one popup object, shared by copies of the function handed
 * out. The adapters feed the bakes: game data is resolved by the replay's version, while map
 * assets come from one loaded build.
 */
#include "quillhaven/ui/inspector/hover_preview/listing_preview.hpp"

#include "krev_core/logging.hpp"
#include "krev_minimap_renderer/canvas/frame_canvas.hpp"
#include "qh_collab_ui/draw_commands/imgui_painter.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/replay/assets/asset_cache.hpp"
#include "quillhaven/replay/view/frame_painter.hpp"
#include "quillhaven/replay/view/map_geometry.hpp"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <variant>

namespace quillhaven::ui::inspector::hover_preview {
namespace {

namespace mr = krev_minimap_renderer;
namespace rp = hover_preview;
using state::listing::PreviewState;

class RegistryGameData final : public rp::PreviewGameData {
 public:
  explicit RegistryGameData(data::game_data::GameDataRegistry registry) : registry_(std::move(registry)) {}

  // The build's shared lock is held only while its handles are copied into a new PreviewBuild, so
  // a bake can use them after the lock is gone. A null result ends the bake as NoGameData. Null
  // constants are let through, because the bake then takes the built-in ones.
  std::shared_ptr<const rp::PreviewBuild> resolve(const krev_core::GameVersion& version) const override {
    const auto build = registry_.resolve(version);
    if (!build || !*build) return nullptr;
    const std::shared_lock lock((*build)->lock);
    const data::game_data::BuildData& data = (*build)->data;
    if (!data.game_metadata) return nullptr;
    return std::make_shared<const rp::PreviewBuild>(rp::PreviewBuild{data.game_metadata, data.constants});
  }

 private:
  data::game_data::GameDataRegistry registry_;
};

class CachedMapAssets final : public rp::MinimapAssetCache {
 public:
  CachedMapAssets(replay::video_export::ExportAssetSource source, replay::video_export::BuildHandles build)
      : source_(std::move(source)), build_(std::move(build)) {}

  // Each successful call builds a new object, so two bakes of the same map yield different
  // pointers and the popup uploads textures for each. A null result ends the bake as NoMap.
  std::shared_ptr<const rp::MinimapMapAssets> map_assets(std::string_view map_name) const override {
    if (!source_) return nullptr;
    auto loaded = source_(build_, map_name);
    if (!loaded) {
      krev_core::logging::get("quillhaven::replay::preview")
          ->warn("no assets for map {}: {}", map_name, loaded.error());
      return nullptr;
    }
    if (!loaded->map_image) return nullptr;
    auto map = std::make_shared<rp::MinimapMapAssets>();
    // A picture shorter than its size counts as none.
    const mr::RgbImage& rgb = *loaded->map_image;
    // Counts whole RGB pixels: a 4 by 2 picture needs 8, so 24 bytes pass, while 23 give 7 and
    // fail. A failed picture becomes an empty image instead of a null result, so the bake goes on
    // and the popup just has no map texture.
    const bool whole = rgb.width != 0 && rgb.height != 0 && rgb.data.size() / 3 >= std::size_t{rgb.width} * rgb.height;
    map->image = std::make_shared<const mr::RgbImage>(whole ? std::move(*loaded->map_image) : mr::RgbImage{});
    // Zero and negative sizes are turned away before the cast, which would make a huge unsigned
    // number of -1. The map then keeps its initial space_size.
    if (loaded->space_size && *loaded->space_size > 0)
      map->space_size = static_cast<std::uint32_t>(*loaded->space_size);
    map->fonts = std::make_shared<const mr::FontSet>(std::move(loaded->fonts));
    map->icons = std::make_shared<const mr::CanvasIcons>(std::move(loaded->icons));
    return map;
  }

 private:
  replay::video_export::ExportAssetSource source_;
  replay::video_export::BuildHandles build_;
};

// The textures of the preview's map and its build's icons, uploaded once per preview map. They hold what they
// were made from, so that a new preview never passes for an old one at the same address.
struct PreviewTextures {
  std::shared_ptr<const rp::MinimapMapAssets> made_for;
  app::textures::Texture map;
  std::shared_ptr<const app::textures::RendererIconTextures> icons;
  // Made from *icons, so the two must be replaced together.
  replay::view::FrameIcons frame_icons;
};

app::textures::SharedTextureIconSet icon_set(const mr::IconMap& icons) {
  return std::make_shared<const app::textures::TextureIconSet>(icons.begin(), icons.end());
}

class PreviewPopup {
 public:
  explicit PreviewPopup(PreviewPopupPorts ports) : ports_(std::move(ports)) {}

  void draw(const listing::PreviewRequest& request) {
    auto sources = ports_.sources ? ports_.sources() : std::nullopt;
    // Without sources no bake can be requested, so the caption stands alone. It is printed
    // unformatted, which keeps a percent sign in it literal.
    if (!sources) {
      ImGui::TextUnformatted(request.caption.c_str(), request.caption.c_str() + request.caption.size());
      return;
    }
    // Must be in seconds and from the same clock on every draw: the debounce subtracts the time
    // stored by an earlier call.
    const double now = ports_.now ? ports_.now() : ImGui::GetTime();
    // The modification time is part of the key, so a replay rewritten under the same path is baked
    // anew instead of showing its old frames.
    const rp::PreviewKey key{request.replay.first, static_cast<std::uint64_t>(request.file_mtime)};
    const auto lookup =
        rp::request_replay_preview(cache_, bakes_, key, now, sources->game_data, sources->assets, ports_.bake);
    const PreviewState state = preview_state(lookup);

    // This shared pointer keeps the frames alive until draw ends, even if a bake finishing on
    // another thread pushes the entry out of the cache meanwhile. It stays null for outcomes other
    // than Ready.
    std::shared_ptr<const rp::BakedPreview> preview;
    if (const auto* outcome = std::get_if<rp::PreviewOutcome>(&lookup.value)) {
      if (const auto* ready = std::get_if<rp::PreviewOutcome::Ready>(&outcome->value)) preview = ready->preview;
    }
    const std::uint64_t frames = preview ? preview->frames.size() : 0;
    const state::listing::PreviewKey clock_key{request.replay, request.file_mtime};
    const std::uint64_t index = state::listing::preview_frame_index(clock_, clock_key, preview.get(), now, frames);

    std::function<void(float)> picture;
    if (preview) {
      // Captures locals by reference, so it may run only before draw returns. With no preview the
      // function stays empty.
      picture = [&](float size) { paint(preview, index, size); };
    }
    const auto repaint = listing::replay_preview_popup(state, request.caption, picture);
    if (repaint && ports_.repaint_after) ports_.repaint_after(*repaint);
  }

 private:
  // Paints one frame into a square of the given size. An index past the last frame, as with a
  // preview of no frames, gives an empty command list, so the background and map are still drawn.
  void paint(const std::shared_ptr<const rp::BakedPreview>& preview, std::uint64_t index, float size) {
    if (!ports_.uploader) {
      ImGui::Dummy(ImVec2(size, size));
      return;
    }
    // Only the first paint of a preview uploads; its later frames find the same pointer here and
    // go straight to drawing.
    if (textures_.made_for != preview->map) upload_textures(preview->map);
    static const mr::DrawCommandList kNoCommands;
    // The view keeps a pointer to the options, and static storage also saves building them again
    // on each paint.
    static const mr::MinimapOptions kOptions = rp::preview_render_options();
    qh_collab_ui::FrameView view;
    if (textures_.map) view.map_texture = replay::view::texture_ref(*textures_.map);
    view.commands = index < preview->frames.size() ? preview->frames[index] : kNoCommands;
    view.icons = textures_.frame_icons.set(std::nullopt);
    view.options = &kOptions;
    view.translator = labels_.get();
    view.background = qh_collab_ui::Color32::opaque(replay::view::kBackground[0], replay::view::kBackground[1],
                                                    replay::view::kBackground[2]);
    const qh_collab_ui::FontResolver fonts = ports_.fonts ? ports_.fonts() : qh_collab_ui::FontResolver{};
    (void)qh_collab_ui::draw_preview_frame(view, size, size, fonts, nullptr);
  }

  // Call only once ports_.uploader is known to be set, as paint does. The old textures are dropped
  // and made_for is set before anything can fail, so a failed map upload is logged once and not
  // tried again on each frame.
  void upload_textures(const std::shared_ptr<const rp::MinimapMapAssets>& map) {
    textures_ = PreviewTextures{map, nullptr, nullptr, {}};
    if (!map) return;
    if (map->image && map->image->width != 0 && map->image->height != 0) {
      textures_.map =
          app::textures::upload_checked(*ports_.uploader, "replay_preview_map", *replay::assets::to_rgba(*map->image));
      if (!textures_.map)
        krev_core::logging::get("quillhaven::replay::preview")->warn("the preview map did not upload");
    }
    if (!map->icons) return;
    const mr::CanvasIcons& icons = *map->icons;
    app::textures::BuildIconSets sets;
    sets.ships = icon_set(icons.ship_icons);
    sets.planes = icon_set(icons.plane_icons);
    sets.buildings = icon_set(icons.building_icons);
    sets.consumables = icon_set(icons.consumable_icons);
    sets.ribbons = icon_set(icons.ribbon_icons);
    sets.subribbons = icon_set(icons.subribbon_icons);
    sets.death_causes = icon_set(icons.death_cause_icons);
    sets.powerups = icon_set(icons.powerup_icons);
    // Stored in textures_ first, since the frame icons are made from the stored set and not from a
    // temporary.
    textures_.icons = std::make_shared<const app::textures::RendererIconTextures>(
        app::textures::build_icon_textures(*ports_.uploader, sets));
    textures_.frame_icons = replay::view::frame_icons(*textures_.icons);
  }

  // Members are destroyed in reverse order: the textures go while the ports with their uploader
  // still exist, and bakes_ cancels and joins its threads before this object lets go of cache_.
  PreviewPopupPorts ports_;
  rp::SharedPreviewCache cache_ = util::threads::make_shared_locked<rp::PreviewCache>();
  rp::PreviewBakes bakes_;
  state::listing::PreviewClock clock_;
  PreviewTextures textures_;
  std::shared_ptr<const mr::LabelProvider> labels_ = replay::video_export::translated_labels();
};

}  // namespace

// The popup sits behind a shared pointer because std::function needs a copyable target; its copies
// thus share one cache and one set of textures. Destroying the last copy cancels the running bakes
// and waits for their threads.
std::function<void(const listing::PreviewRequest&)> make_preview_popup(PreviewPopupPorts ports) {
  auto popup = std::make_shared<PreviewPopup>(std::move(ports));
  return [popup](const listing::PreviewRequest& request) { popup->draw(request); };
}

// Loading and Waiting are tested first, so the std::get below meets only a finished outcome. Each
// kind of outcome needs its own branch in the visitor, as there is no fallback return. Ready
// passes on just the frame count: a preview with 40 frames gives 40, a null one gives 0.
PreviewState preview_state(const rp::PreviewLookup& lookup) {
  using O = rp::PreviewOutcome;
  if (std::holds_alternative<rp::PreviewLookup::Loading>(lookup.value)) return {PreviewState::Building{}};
  if (std::holds_alternative<rp::PreviewLookup::Waiting>(lookup.value)) return {PreviewState::Waiting{}};
  const auto& outcome = std::get<O>(lookup.value);
  return std::visit(
      [](const auto& value) -> PreviewState {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, O::NoGameData>) return {PreviewState::NoGameData{value.version}};
        if constexpr (std::is_same_v<T, O::Unreadable>) return {PreviewState::Unreadable{}};
        if constexpr (std::is_same_v<T, O::UnknownVersion>) return {PreviewState::UnknownVersion{value.version_text}};
        if constexpr (std::is_same_v<T, O::NoMap>) return {PreviewState::NoMap{value.map_name}};
        if constexpr (std::is_same_v<T, O::Cancelled>) return {PreviewState::Cancelled{}};
        if constexpr (std::is_same_v<T, O::Ready>) {
          return {PreviewState::Ready{value.preview ? value.preview->frames.size() : 0}};
        }
      },
      outcome.value);
}

std::shared_ptr<const rp::PreviewGameData> registry_game_data(const data::game_data::GameDataRegistry& registry) {
  return std::make_shared<const RegistryGameData>(registry);
}

std::shared_ptr<const rp::MinimapAssetCache> cached_map_assets(replay::video_export::ExportAssetSource source,
                                                               replay::video_export::BuildHandles build) {
  return std::make_shared<const CachedMapAssets>(std::move(source), std::move(build));
}

// Returns nothing while no build is loaded or the first one has no metadata, and the popup then
// shows its caption alone. The map assets are tied to that first build whatever version the replay
// has; only the game data is looked up by version.
std::optional<PreviewSources> program_preview_sources(const data::game_data::GameDataRegistry& registry,
                                                      replay::video_export::ExportAssetSource source) {
  const auto builds = registry.loaded_builds();
  if (builds.empty() || !builds.front()) return std::nullopt;
  // The lambda bounds the lock: the handles are copied under it, and it is released before the
  // sources are put together.
  const auto handles = [&]() -> std::optional<replay::video_export::BuildHandles> {
    const std::shared_lock lock(builds.front()->lock);
    const data::game_data::BuildData& data = builds.front()->data;
    if (!data.game_metadata) return std::nullopt;
    return replay::video_export::BuildHandles{data.game_metadata, data.constants, data.vfs, data.version};
  }();
  if (!handles) return std::nullopt;
  PreviewSources sources;
  sources.game_data = registry_game_data(registry);
  sources.assets = cached_map_assets(source, *handles);
  return sources;
}

}  // namespace quillhaven::ui::inspector::hover_preview
