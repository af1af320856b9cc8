#include "quillhaven/ui/inspector/hover_preview/listing_preview.hpp"

#include "krev_core/logging.hpp"
#include "krev_minimap_renderer/canvas/frame_canvas.hpp"
#include "krev_minimap_renderer/export/replay_export.hpp"
#include "krev_minimap_renderer/video/frame_source.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/replay/view/canvas_painter.hpp"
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
    const bool whole = rgb.width != 0 && rgb.height != 0 && rgb.data.size() / 3 >= std::size_t{rgb.width} * rgb.height;
    map->image = std::make_shared<const mr::RgbImage>(whole ? std::move(*loaded->map_image) : mr::RgbImage{});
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

// The one picture of the popup: a canvas per preview map, redrawn only when the shown frame changes. It holds
// what it was drawn from, so that a new preview never passes for an old one at the same address.
struct PreviewPicture {
  std::shared_ptr<const rp::MinimapMapAssets> canvas_for;
  std::unique_ptr<mr::FrameCanvas> canvas;
  std::shared_ptr<const rp::BakedPreview> shown_preview;
  std::uint64_t shown_index = 0;
  app::textures::Texture texture;
};

class PreviewPopup {
 public:
  explicit PreviewPopup(PreviewPopupPorts ports) : ports_(std::move(ports)) {}

  void draw(const listing::PreviewRequest& request) {
    auto sources = ports_.sources ? ports_.sources() : std::nullopt;
    if (!sources) {
      ImGui::TextUnformatted(request.caption.c_str(), request.caption.c_str() + request.caption.size());
      return;
    }
    const double now = ports_.now ? ports_.now() : ImGui::GetTime();
    const rp::PreviewKey key{request.replay.first, static_cast<std::uint64_t>(request.file_mtime)};
    const auto lookup = rp::request_replay_preview(cache_, key, now, sources->game_data, sources->assets, ports_.bake);
    const PreviewState state = preview_state(lookup);

    std::shared_ptr<const rp::BakedPreview> preview;
    if (const auto* outcome = std::get_if<rp::PreviewOutcome>(&lookup.value)) {
      if (const auto* ready = std::get_if<rp::PreviewOutcome::Ready>(&outcome->value)) preview = ready->preview;
    }
    const std::uint64_t frames = preview ? preview->frames.size() : 0;
    const state::listing::PreviewKey clock_key{request.replay, request.file_mtime};
    const std::uint64_t index = state::listing::preview_frame_index(clock_, clock_key, preview.get(), now, frames);

    std::function<void(float, float, float)> picture;
    if (preview) {
      picture = [&](float x, float y, float size) { paint(preview, index, x, y, size); };
    }
    const auto repaint = listing::replay_preview_popup(state, request.caption, picture);
    if (repaint && ports_.repaint_after) ports_.repaint_after(*repaint);
  }

 private:
  void paint(const std::shared_ptr<const rp::BakedPreview>& preview, std::uint64_t index, float x, float y,
             float size) {
    if (!ports_.uploader) return;
    if (!picture_.canvas || picture_.canvas_for != preview->map) {
      picture_.canvas = make_canvas(*preview);
      picture_.canvas_for = preview->map;
      picture_.shown_preview.reset();
    }
    if (picture_.shown_preview != preview || picture_.shown_index != index) {
      static const mr::DrawCommandList kNoCommands;
      const auto& commands = index < preview->frames.size() ? preview->frames[index] : kNoCommands;
      const mr::RgbaImage image = replay::view::rgba_of(mr::video::draw_on_canvas(*picture_.canvas, commands));
      if (!picture_.texture || !ports_.uploader->update(*picture_.texture, image)) {
        picture_.texture = app::textures::upload_checked(*ports_.uploader, "replay_preview", image);
        if (!picture_.texture)
          krev_core::logging::get("quillhaven::replay::preview")->warn("the preview did not upload");
      }
      picture_.shown_preview = preview;
      picture_.shown_index = index;
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    using replay::view::kBackground;
    draw->AddRectFilled({x, y}, {x + size, y + size}, IM_COL32(kBackground[0], kBackground[1], kBackground[2], 255));
    if (!picture_.texture) return;
    // The whole frame, its proportions kept, centred in the square.
    const float width = static_cast<float>(picture_.canvas->frame_width());
    const float height = replay::view::kCanvasHeight;
    const float scale = size / std::max(width, height);
    const float left = x + (size - width * scale) / 2;
    const float top = y + (size - height * scale) / 2;
    draw->AddImage(picture_.texture->id(), {left, top}, {left + width * scale, top + height * scale});
  }

  static std::unique_ptr<mr::FrameCanvas> make_canvas(const rp::BakedPreview& preview) {
    std::optional<mr::RgbImage> map_image;
    const auto& map = preview.map;
    if (map && map->image) map_image = *map->image;
    auto canvas = std::make_unique<mr::FrameCanvas>(map_image, map && map->fonts ? *map->fonts : mr::FontSet{},
                                                    mr::video_export::layout_for(rp::preview_render_options()),
                                                    map && map->icons ? *map->icons : mr::CanvasIcons{});
    canvas->set_label_provider(replay::video_export::translated_labels());
    return canvas;
  }

  PreviewPopupPorts ports_;
  rp::SharedPreviewCache cache_ = util::threads::make_shared_locked<rp::PreviewCache>();
  state::listing::PreviewClock clock_;
  PreviewPicture picture_;
};

}  // namespace

std::function<void(const listing::PreviewRequest&)> make_preview_popup(PreviewPopupPorts ports) {
  auto popup = std::make_shared<PreviewPopup>(std::move(ports));
  return [popup](const listing::PreviewRequest& request) { popup->draw(request); };
}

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

std::optional<PreviewSources> program_preview_sources(const data::game_data::GameDataRegistry& registry,
                                                      replay::video_export::ExportAssetSource source) {
  const auto builds = registry.loaded_builds();
  if (builds.empty() || !builds.front()) return std::nullopt;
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
