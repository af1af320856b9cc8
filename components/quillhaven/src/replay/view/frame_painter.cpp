/*
 * Paints one replay map frame as vector shapes: a window's textures, options, pan and zoom are
 * gathered into a view, draw_frame turns the view into a shape list, and submit hands that list to
 * the frame's ImGui painter. Buffers and icon maps are kept per window between calls and dropped
 * once the window has closed. make_frame_painter wraps this in a callable, and the hover areas
 * found while drawing go back to the caller as a FramePaintResult.
 */
#include "quillhaven/replay/view/frame_painter.hpp"

#include "quillhaven/app/gui_setup/atlas.hpp"
#include "quillhaven/replay/video_export/pipeline.hpp"
#include "quillhaven/replay/window/textures.hpp"

#include <imgui.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace quillhaven::replay::view {
namespace {

namespace cu = qh_collab_ui;

// The map view's trail and range choices, asked about every command the display options let through.
class RequestFilter final : public cu::CommandFilter {
 public:
  explicit RequestFilter(const FramePaintRequest& request) : request_(request) {}
  bool accepts(const window::DrawCommand& command, const cu::ShipIdSet& /*ship_ids*/) const override {
    return request_.paints(command);
  }

 private:
  // Held by reference, so the request has to outlive the filter; in paint both last for the one
  // call.
  const FramePaintRequest& request_;
};

// Entries without a texture are left out, so a name either leads to a real texture or is missing
// from the map.
cu::IconMap icon_map(const app::textures::TextureMap& textures) {
  cu::IconMap map;
  for (const auto& [name, texture] : textures) {
    if (texture) map.emplace(name, texture_ref(*texture));
  }
  return map;
}

// What one window keeps between frames, so that a steady frame reuses its buffers.
struct WindowFrame {
  std::weak_ptr<std::atomic<bool>> open;  // tells a closed or replaced window apart
  cu::ShapeList shapes;
  cu::FrameScratch scratch;
  cu::FrameDrawResult drawn;
  // Compared by pointer to notice a new icon set, and held so that the textures behind the ids in
  // `icons` stay alive.
  std::shared_ptr<const app::textures::RendererIconTextures> icons_from;
  FrameIcons icons;
};

class VectorFramePainter {
 public:
  explicit VectorFramePainter(FrameFonts fonts) : fonts_(std::move(fonts)) {}

  FramePaintResult paint(MapFrame& frame, const FramePaintRequest& request) {
    forget_closed_windows();
    WindowFrame& state = state_of(frame.window);
    const std::shared_ptr<window::RendererTextures> textures = frame.window.textures->copy();
    // The maps are rebuilt when the icon set's pointer changes, not on each frame. With no texture
    // record at all, the icons of the last frame stay in use.
    if (textures && textures->icons != state.icons_from) {
      state.icons = textures->icons ? frame_icons(*textures->icons) : FrameIcons{};
      state.icons_from = textures->icons;
    }
    std::optional<cu::TextureRef> silhouette;
    if (textures && textures->self_silhouette) silhouette = texture_ref(*textures->self_silhouette);

    const RequestFilter filter(request);
    static const window::DrawCommands kNoCommands;
    cu::FrameView view;
    if (textures && textures->map) view.map_texture = texture_ref(*textures->map);
    view.commands = request.commands ? *request.commands : kNoCommands;
    // The set points into state.icons, so the icons must be refreshed before this and left alone
    // until draw_frame returns.
    view.icons = state.icons.set(silhouette);
    view.options = request.options != nullptr ? request.options : &frame.inputs.options;
    view.filter = &filter;
    view.translator = labels_.get();
    view.pan = frame.transform.pan;
    view.grid_style = cu::renderer_grid_style;
    view.zoom = frame.transform.zoom;
    view.background = cu::Color32::opaque(kBackground[0], kBackground[1], kBackground[2]);
    view.show_dead_ships = request.show_dead_ships;

    const cu::FontResolver fonts = fonts_ ? fonts_() : cu::FontResolver{};
    // Measuring uses the same resolver that submit draws with, so the space laid out for a text
    // fits the font it appears in.
    const cu::ImGuiTextMeasurer measurer(fonts);
    bool repaint = false;
    const cu::PaintContext ctx{&measurer, ImGui::GetTime(), &repaint};
    // The list lives on between frames, so it is emptied before draw_frame fills it.
    state.shapes.clear();
    cu::draw_frame(view, ctx, frame.region, frame.placement, state.shapes, state.scratch, state.drawn);
    cu::submit(state.shapes, frame.painter, fonts);
    // A pulse moves while the playback runs; paused, the picture stands still and draws nothing more.
    if (repaint && frame.inputs.playing) frame.repaint_requested = true;
    return paint_result(state.drawn);
  }

 private:
  WindowFrame& state_of(const window::ReplayRendererWindow& window) {
    std::unique_ptr<WindowFrame>& state = windows_[&window];
    // A later window may get the address of a closed one. Comparing the `open` flag as well keeps
    // it from inheriting the old window's icons and buffers.
    if (!state || state->open.lock() != window.open) {
      state = std::make_unique<WindowFrame>();
      state->open = window.open;
    }
    return *state;
  }

  // A window that closed (or whose record went) gives its buffers back.
  void forget_closed_windows() {
    std::erase_if(windows_, [](const auto& entry) {
      const auto open = entry.second->open.lock();
      return !open || !open->load();
    });
  }

  FrameFonts fonts_;
  std::shared_ptr<const krev_minimap_renderer::LabelProvider> labels_ = video_export::translated_labels();
  // Keyed by address, which is compared but not dereferenced, so an entry may outlive its window
  // until the next paint call removes it.
  std::map<const window::ReplayRendererWindow*, std::unique_ptr<WindowFrame>> windows_;
};

}  // namespace

cu::FontResolver atlas_fonts(const app::gui_setup::AppliedFonts* applied) {
  const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  if (atlas == nullptr) return cu::FontResolver{};
  ImFont* proportional = atlas->Fonts.empty() ? nullptr : atlas->Fonts[0];
  ImFont* game =
      applied != nullptr ? app::gui_setup::family_font(*applied, *atlas, app::gui_setup::kGameFontFamily) : nullptr;
  return cu::FontResolver(game, proportional);
}

cu::TextureRef texture_ref(const app::textures::GpuTexture& texture) {
  return {reinterpret_cast<std::uintptr_t>(texture.id()), static_cast<float>(texture.width()),
          static_cast<float>(texture.height())};
}

FrameIcons frame_icons(const app::textures::RendererIconTextures& t) {
  return {icon_map(t.ships),      icon_map(t.planes),       icon_map(t.ship_outlines),
          icon_map(t.buildings),  icon_map(t.consumables),  icon_map(t.ribbons),
          icon_map(t.subribbons), icon_map(t.death_causes), icon_map(t.powerups)};
}

// Returns pointers to this object's own maps: the result is valid while this FrameIcons lives and
// is not assigned anew.
cu::IconTextureSet FrameIcons::set(std::optional<cu::TextureRef> silhouette) const {
  return {&ships,   &planes,      &ship_outlines, &buildings, &consumables,
          &ribbons, &sub_ribbons, &weapons,       &powerups,  silhouette};
}

FramePaintResult paint_result(const cu::FrameDrawResult& drawn) {
  FramePaintResult result;
  result.consumables.reserve(drawn.consumable_hovers.size());
  for (const cu::RosterConsumableHover& hover : drawn.consumable_hovers) {
    result.consumables.push_back({hover.slot.icon_key, hover.rect, hover.entity_id});
  }
  result.roster_rows.reserve(drawn.player_hovers.size());
  for (const cu::RosterPlayerHover& hover : drawn.player_hovers) {
    result.roster_rows.push_back({hover.rect, hover.entity_id, hover.player_value});
  }
  return result;
}

// Copies of the returned callable share one painter through the shared_ptr, and with it the
// buffers kept per window.
FramePainter make_frame_painter(FrameFonts fonts) {
  auto painter = std::make_shared<VectorFramePainter>(std::move(fonts));
  return [painter](MapFrame& frame, const FramePaintRequest& request) { return painter->paint(frame, request); };
}

}  // namespace quillhaven::replay::view
