/*
 * Runs one frame of the tactics board: paints the map with its capture points, annotations,
 * cursors and pings, passes the pointer and keys on to map_input, then shows the popups. map_view
 * first applies zoom and pan, then builds a single transform that painting, input and popups
 * share, so what is clicked is what was painted. The helpers append to one shape list, where later
 * shapes cover earlier ones, and the list is submitted before input is handled. Textures are
 * uploaded on demand and kept in the board state. Game data, the icon cache and the session are
 * read under their own locks.
 */
#include "quillhaven/replay/tactics/map_view.hpp"

#include <spdlog/spdlog.h>
#include "dovuzeruro/game_params/items.hpp"
#include "krev_core/logging.hpp"
#include "qh_collab_ui/draw_commands/frame.hpp"
#include "qh_collab_ui/draw_commands/imgui_painter.hpp"
#include "qh_collab_ui/interaction/interaction.hpp"
#include "qh_collab_ui/rendering/overlays.hpp"
#include "qh_collab_ui/rendering/rendering.hpp"
#include "quillhaven/app/frame/screen_bounds.hpp"
#include "quillhaven/replay/tactics/map_input.hpp"
#include "quillhaven/replay/tactics/map_layout.hpp"
#include "quillhaven/replay/tactics/paint_menu.hpp"
#include "quillhaven/replay/view/frame_painter.hpp"
#include "quillhaven/replay/view/map_annotations.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <source_location>
#include <string_view>
#include <variant>
#include <vector>

namespace quillhaven::replay::tactics {

namespace {

namespace cu = qh_collab_ui;
namespace gp = dovuzeruro::game_params;
using cu::Color32;
using session_steps::AnnotationLayer;

constexpr double kPingLifetime = 1.0;  // seconds
constexpr float kPopupGap = 8.0F;
constexpr Color32 kHighlight = Color32::opaque(255, 220, 50);

ImVec2 im(Point p) { return {p.x, p.y}; }

const std::shared_ptr<spdlog::logger>& logger() {
  static const std::shared_ptr<spdlog::logger> log =
      krev_core::logging::get("quillhaven::replay::minimap_view::tactics");
  return log;
}

// A board without its own font source falls back to the atlas fonts.
cu::FontResolver fonts_of(const TacticsBoard& board) {
  return board.fonts ? board.fonts() : view::atlas_fonts(nullptr);
}

// What one frame paints; kept between frames so that a steady board allocates nothing.
struct FrameScratch {
  cu::ShapeList shapes;
  std::vector<ScreenRect> labels;
  std::vector<window::MapPing> session_pings;
};
// One instance per thread, shared by the boards drawn on it. The contents belong to the current
// map_view call only, which clears shapes and labels before use.
FrameScratch& scratch() {
  thread_local FrameScratch s;
  return s;
}

// The map goes to the GPU once per loaded image. A picture that cannot be uploaded (its buffer
// does not hold width x height x 4 bytes) is given up on rather than tried again every frame.
void upload_map(TacticsBoard& board, TacticsBoardState& state) {
  // With no uploader yet, the dirty flag stays set and the upload happens in a later frame that
  // has one.
  if (!state.map_image_dirty || !state.map_image || !board.texture_uploader) return;
  // The old texture goes first, so a failed upload leaves no texture instead of the previous map's
  // picture.
  state.map_texture.reset();
  state.map_texture = app::textures::upload_checked(*board.texture_uploader, "tactics_map", *state.map_image);
  state.map_image_dirty = false;
}

// The build's ship icons, once per board.
void upload_ship_icons(TacticsBoard& board, TacticsBoardState& state) {
  // The optional being set means the upload was already tried, even if it holds no textures. The
  // refs are rebuilt here if they are empty while textures exist.
  if (state.ship_icon_textures) {
    if (state.ship_icon_refs.empty() && !state.ship_icon_textures->empty()) {
      state.ship_icon_refs = view::class_icons(*state.ship_icon_textures);
    }
    return;
  }
  if (!board.texture_uploader || !board.asset_cache || !board.game_data) return;
  assets::SharedIconSet icons;
  {
    // Data lock first, then cache lock; other code that needs both must take them in this order or
    // the two can deadlock. Both are released before the GPU uploads, which need only the shared
    // icon set.
    const std::shared_lock data_lock(board.game_data->lock);
    const std::lock_guard cache_lock(board.asset_cache->mutex);
    icons =
        board.asset_cache->cache->ship_icons(board.game_data->data.vfs, board.game_data->data.version, std::nullopt);
  }
  // Emplaced before the icons are checked, so a failed load leaves an empty map and is not
  // repeated each frame.
  auto& textures = state.ship_icon_textures.emplace();
  if (icons) {
    for (const auto& [name, image] : *icons) {
      // An icon that fails to upload is left out and the rest are still used.
      if (auto texture =
              app::textures::upload_checked(*board.texture_uploader, fmt::format("tactics_ship_{}", name), image)) {
        textures.emplace(name, std::move(texture));
      }
    }
  }
  state.ship_icon_refs = view::class_icons(textures);
}

void draw_background(const cu::PaintContext& ctx, const TacticsBoardState& state, const BoardLayout& layout,
                     const MapTransform& t, cu::ShapeList& out) {
  // The placeholder is for a board with neither texture nor image. An image whose upload failed
  // goes on to draw_map_image with no texture, and the grid is still drawn.
  if (!state.map_texture && !state.map_image) {
    const ScreenRect square{layout.origin, {layout.origin.x + layout.side, layout.origin.y + layout.side}};
    out.rect_filled(square, Color32::opaque(30, 30, 30));
    const std::string_view text = quillhaven_i18n::text("ui.tactics.map_placeholder");
    const cu::FontId font{cu::FontFamily::Proportional, 16.0F};
    const Point size = ctx.measure(text, font);
    const Point centre{layout.origin.x + layout.side / 2.0F, layout.origin.y + layout.side / 2.0F};
    out.text({centre.x - size.x / 2.0F, centre.y - size.y / 2.0F}, text, font, Color32::opaque(120, 120, 120));
    return;
  }
  std::optional<cu::TextureRef> texture;
  if (state.map_texture) texture = board_state::texture_ref(*state.map_texture);
  cu::draw_map_image(t, texture, out);
  cu::draw_map_grid(ctx, t, cu::default_grid_style(), out);
}

void draw_cap_points(const cu::PaintContext& ctx, const TacticsBoardState& state, const MapTransform& t,
                     cu::ShapeList& out) {
  if (state.cap_points.empty()) return;
  // World positions can't be placed without the map's space_size, so no point is drawn until
  // map_info is there.
  if (!state.map_info) {
    logger()->debug("Skipping {} cap points: map_info is None", state.cap_points.size());
    return;
  }
  logger()->trace("Drawing {} cap points (map_info present)", state.cap_points.size());
  const std::int32_t space = state.map_info->space_size;
  for (const BoardCapPoint& p : state.cap_points) {
    cu::draw_cap_point(ctx, t, space, cu::CapPoint{p.index, p.world_x, p.world_z, p.radius, p.team_id, p.frozen}, out);
  }
  if (!state.selected_cap || space <= 0) return;
  // The selection is an id, not an index, so it survives reordering; an id no longer in the list
  // simply draws no highlight.
  const auto selected = std::ranges::find(state.cap_points, *state.selected_cap, &BoardCapPoint::id);
  if (selected == state.cap_points.end()) return;
  const CapCircle c = cap_screen_circle(*selected, space, t);
  // The outline width and the four handles follow t.scale alone, while the radius also follows the
  // zoom. At t.scale 1 a handle is 8 pixels square, however far the map is zoomed.
  out.circle_stroke(c.centre, c.radius, 2.5F * t.scale, kHighlight);
  const float half = 4.0F * t.scale;
  for (const Point at : {Point{c.centre.x - c.radius, c.centre.y}, Point{c.centre.x + c.radius, c.centre.y},
                         Point{c.centre.x, c.centre.y - c.radius}, Point{c.centre.x, c.centre.y + c.radius}}) {
    out.rect_filled({{at.x - half, at.y - half}, {at.x + half, at.y + half}}, kHighlight, 1.0F);
  }
}

// The ranges of a ship marker that has a configuration with at least one toggle set.
std::optional<gp::ShipRanges> marker_ranges(const TacticsBoard& board, const cu::ShipAnnotationConfig& config) {
  if (config.param_id == 0 || !board.game_data) return std::nullopt;
  const auto& f = config.range_filter;
  // The toggles are tested before the lock is taken, so a marker with no ranges switched on never
  // waits for game data.
  if (!(f.detection || f.main_battery || f.secondary_battery || f.torpedo || f.radar || f.hydro)) return std::nullopt;
  // Held until the return, because the metadata, the param and the vehicle pointer are all read
  // from the shared game data. The ranges are returned by value and can be used after the lock is
  // gone.
  const std::shared_lock lock(board.game_data->lock);
  const auto& metadata = board.game_data->data.game_metadata;
  if (!metadata) return std::nullopt;
  const std::optional<gp::SharedParam> param = metadata->game_param_by_id(gp::GameParamId{config.param_id});
  if (!param || !*param) return std::nullopt;
  // A param of another kind than Vehicle has no ship ranges, so an id that points at one draws
  // nothing.
  const auto* vehicle = std::get_if<gp::Vehicle>(&(*param)->data);
  if (vehicle == nullptr) return std::nullopt;
  // An empty hull name is passed as no choice of hull, not as a hull with an empty name.
  return gp::ship_ranges(*vehicle, metadata.get(),
                         config.hull_name.empty() ? std::nullopt : std::optional<std::string_view>(config.hull_name));
}

void draw_range_circles(const cu::PaintContext& ctx, const TacticsBoard& board, const cu::annotation::Ship& ship,
                        std::int32_t space, const MapTransform& t, FrameScratch& s) {
  if (!ship.config) return;
  const std::optional<gp::ShipRanges> ranges = marker_ranges(board, *ship.config);
  if (!ranges) return;
  const RangeCircles circles = range_circles(*ranges, *ship.config);
  const Point centre = cu::to_screen(t, ship.pos);
  for (std::size_t i = 0; i < circles.count; ++i) {
    const RangeCircle& circle = circles.circles[i];
    const std::optional<float> radius = range_screen_radius(circle.metres, space, t);
    // A circle too small to see is skipped together with its label; the others are still drawn.
    if (!radius) continue;
    std::array<char, 32> label{};
    const auto written = fmt::format_to_n(label.data(), label.size() - 1, "{:.1f} km", circle.metres / 1000.0F);
    cu::draw_range_circle(ctx, s.shapes, centre, *radius, circle.colour, circle.opacity, circle.dashed,
                          std::string_view(label.data(), written.size), &s.labels);
  }
}

// Annotations with their range circles, the selection and the tool's preview.
void draw_layer(const cu::PaintContext& ctx, const TacticsBoard& board, const TacticsBoardState& state,
                const AnnotationLayer& layer, const MapTransform& t, std::optional<Point> hover, FrameScratch& s) {
  const std::optional<float> space =
      state.map_info ? std::optional(static_cast<float>(state.map_info->space_size)) : std::nullopt;
  // Null until upload_ship_icons has run; an empty set of refs is still passed as a set.
  const cu::ShipIconTextures* icons = state.ship_icon_textures ? &state.ship_icon_refs : nullptr;
  for (const cu::Annotation& annotation : layer.annotations) {
    cu::draw_annotation(ctx, annotation, t, icons, space, s.shapes);
    const auto* ship = std::get_if<cu::annotation::Ship>(&annotation);
    if (ship != nullptr && state.map_info) draw_range_circles(ctx, board, *ship, state.map_info->space_size, t, s);
  }
  for (const std::size_t index : layer.selection) {
    // The selection holds indices into annotations, so one past the end is skipped instead of
    // read.
    if (index < layer.annotations.size()) cu::draw_annotation_selection(layer.annotations[index], t, s.shapes);
  }
  // The preview follows the pointer, so it is drawn only while the pointer is over the map. It
  // comes last and lies over the annotations and selection marks.
  if (hover) {
    cu::draw_tool_preview(ctx, layer.tool, cu::to_map(t, *hover), layer.color, layer.stroke_width, t, icons, space,
                          s.shapes);
  }
}

// The other members' cursors and the session's pings, then the board's own pings.
bool draw_cursors_and_pings(const cu::PaintContext& ctx, TacticsBoard& board, TacticsBoardState& state,
                            const MapTransform& t, FrameScratch& s) {
  const double now = ctx.time;
  bool visible = false;
  if (board.session) {
    // Session pings are timed by the steady clock and the painter by ctx.time, so as_map_pings is
    // given both readings from the same moment.
    const auto steady_now = std::chrono::steady_clock::now();
    {
      const std::lock_guard lock(board.session->lock);
      cu::draw_remote_cursors(ctx, board.session->cursors, board.session->my_user_id, cu::Clock::now(), t, s.shapes);
      // Pings are copied into scratch under the session lock so that the drawing below runs
      // without holding it.
      view::as_map_pings(board.session->pings, now, steady_now, s.session_pings);
    }
    if (cu::draw_pings(s.session_pings, now, t, s.shapes)) {
      visible = true;
      const std::lock_guard lock(board.session->lock);
      board.session->prune_pings(steady_now);
    }
  }
  // A board ping placed at 10.0 is dropped once the time passes 11.0. Erasing comes before
  // drawing, so an expired ping can't ask for another repaint.
  std::erase_if(state.local_pings, [now](const cu::PingMark& ping) { return now - ping.placed_at > kPingLifetime; });
  if (cu::draw_pings(state.local_pings, now, t, s.shapes)) visible = true;
  return visible;
}

// The session hears every frame where the pointer is on the map, or that it is off it.
void send_cursor(const TacticsBoard& board, const MapTransform& t, std::optional<Point> hover) {
  if (!board.collab_local_tx) return;
  std::optional<std::array<float, 2>> position;
  if (hover) {
    const Point map = t.screen_to_map(*hover);
    // A map position that isn't finite is sent as no position, the same as a pointer off the map.
    if (std::isfinite(map.x) && std::isfinite(map.y)) position = std::array<float, 2>{map.x, map.y};
  }
  session_steps::send_or_drop(board.collab_local_tx, session_steps::action::CursorMoved{position});
}

// Whether a primary drag starting now grabs an unfrozen capture point; the map must not pan under it.
bool drag_grabs_cap(const TacticsBoardState& state, const MapTransform& t, const cu::PointerResponse& response,
                    std::optional<Point> press, bool layer_free) {
  if (!layer_free || !response.drag_started || !response.is_down(cu::PointerButton::Primary) || !press ||
      !state.map_info || state.placing_cap) {
    return false;
  }
  // Tests the place where the button went down, since the pointer has already moved by the time
  // ImGui reports a drag. The margin lets a press up to 8 pixels outside the circle count.
  const BoardCapPoint* hit = cap_point_at(state.cap_points, state.map_info->space_size, t, *press, 8.0F);
  // A frozen point doesn't hold the drag, so the map can still be panned from on top of it.
  return hit != nullptr && !hit->frozen;
}

constexpr ImGuiWindowFlags kPopupAreaFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                             ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;

// A floating area in front of the board at `pos` (screen); each board has its own.
template <class Body>
void popup_area(const char* name, std::uint64_t board_id, Point pos, Body&& body) {
  std::array<char, 96> id{};
  // ImGui hashes only the part from ### on, so the board id in it keeps the popups of two boards
  // apart.
  fmt::format_to_n(id.data(), id.size() - 1, "###{}_{}", name, board_id);
  ImGui::SetNextWindowPos(im(pos));
  if (ImGui::Begin(id.data(), nullptr, kPopupAreaFlags)) {
    // Raised to the front each frame, except while an ImGui popup is open, which it would
    // otherwise cover, such as a combo list opened from its own body.
    if (!ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
      ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    }
    body();
  }
  // ImGui requires End after every Begin, even one that returned false.
  ImGui::End();
}

// The paint menu is an ImGui popup, so a click outside it (or outside its own combo lists)
// closes it; whether it was up in the last frame tells that apart from opening it.
void show_paint_menu(TacticsBoard& board, TacticsBoardState& state, bool reopened) {
  constexpr const char* kMenu = "tactics_paint_menu";
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID shown_key = ImGui::GetID("tactics_paint_menu_shown");
  bool open = false;
  Point pos;
  // The menu state is copied out so that the layer is no longer in use when paint_menu runs with
  // the whole board.
  board.annotations->with([&](AnnotationLayer& layer) {
    open = layer.context_menu_open;
    pos = layer.context_menu_pos;
  });
  // A right click in this frame can close the menu and ask for it again at a new place. Forgetting
  // that it was shown makes the code below open it instead of taking it for dismissed.
  if (reopened) storage->SetBool(shown_key, false);
  const bool was_shown = storage->GetBool(shown_key);
  // Cleared every frame and set again only once the popup has really been shown, so the flag
  // always speaks of the previous frame.
  storage->SetBool(shown_key, false);
  if (!open) {
    if (ImGui::IsPopupOpen(kMenu)) {
      // Closed from inside: the popup goes in this frame.
      if (ImGui::BeginPopup(kMenu)) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
      }
    }
    return;
  }
  if (!ImGui::IsPopupOpen(kMenu)) {
    // The layer says open and the menu was up last frame, but ImGui no longer has it: the user
    // clicked outside. The layer is told, or the menu would open again at once.
    if (was_shown) {
      board.annotations->with([](AnnotationLayer& layer) { layer.context_menu_open = false; });
      return;
    }
    ImGui::OpenPopup(kMenu);
  }
  ImGui::SetNextWindowPos(app::frame::popup_position_on_screen(kMenu, im(pos)));
  if (ImGui::BeginPopup(kMenu, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings)) {
    paint_menu(board, state);
    storage->SetBool(shown_key, true);
    ImGui::EndPopup();
  }
}

// The edit popup beside the one selected annotation, unless it is a ship marker.
void show_annotation_popup(TacticsBoard& board, const TacticsBoardState& state, const MapTransform& t) {
  // The popup body runs inside this access and works on the layer it is handed, so index stays
  // valid for the whole body.
  board.annotations->with([&](AnnotationLayer& layer) {
    if (layer.selection.size() != 1) return;
    const std::size_t index = *layer.selection.begin();
    if (index >= layer.annotations.size() || std::holds_alternative<cu::annotation::Ship>(layer.annotations[index])) {
      return;
    }
    const ScreenRect rect = cu::annotation_screen_rect(layer.annotations[index], t);
    const std::optional<std::int32_t> space = state.map_info ? std::optional(state.map_info->space_size) : std::nullopt;
    // Placed to the right of the annotation at half its height: a rect from (100, 40) to (160, 80)
    // puts the popup at (168, 60).
    popup_area("tactics_annotation_edit_popup", board.board_id,
               {rect.max.x + kPopupGap, (rect.min.y + rect.max.y) / 2.0F},
               [&] { annotation_edit_popup(layer, index, space, board.collab_local_tx, board.board_id); });
  });
}

// The edit popup beside the selected capture point.
void show_cap_popup(TacticsBoard& board, TacticsBoardState& state, const MapTransform& t) {
  if (!state.selected_cap || !state.map_info || state.map_info->space_size <= 0) return;
  const auto found = std::ranges::find(state.cap_points, *state.selected_cap, &BoardCapPoint::id);
  if (found == state.cap_points.end()) return;
  // The body gets the point's index for this frame, found anew from the selected id each time.
  const auto position = static_cast<std::size_t>(found - state.cap_points.begin());
  const CapCircle c = cap_screen_circle(*found, state.map_info->space_size, t);
  // For a circle at (300, 200) with radius 40 the popup stands at (348, 200). It follows the point
  // as the map moves, since the circle is worked out from this frame's transform.
  popup_area("tactics_cap_edit_popup", board.board_id, {c.centre.x + c.radius + kPopupGap, c.centre.y},
             [&] { cap_point_edit_popup(board, state, position); });
}

ImGuiMouseCursor imgui_cursor(cu::CanvasCursor cursor) {
  switch (cursor) {
    case cu::CanvasCursor::Grab:
    case cu::CanvasCursor::Grabbing: return ImGuiMouseCursor_ResizeAll;
    case cu::CanvasCursor::Alias: return ImGuiMouseCursor_Hand;
    case cu::CanvasCursor::Crosshair:
    case cu::CanvasCursor::Cell:
    case cu::CanvasCursor::Default: break;
  }
  // ImGui has no crosshair; the arrow keeps the point visible.
  return ImGuiMouseCursor_Arrow;
}

// The pointer shape over the map.
void choose_cursor(TacticsBoard& board, const TacticsBoardState& state, const cu::PointerResponse& response,
                   const MapTransform& t) {
  // The annotation tools have first say; capture point placing and dragging decide the shape only
  // when the layer proposes none. Some branch sets a cursor in every case.
  const std::optional<cu::CanvasCursor> proposed = board.annotations->with(
      [&](const AnnotationLayer& layer) { return cu::annotation_cursor_icon(layer, response, t); });
  if (proposed) {
    ImGui::SetMouseCursor(imgui_cursor(*proposed));
  } else if (state.placing_cap) {
    ImGui::SetMouseCursor(imgui_cursor(cu::CanvasCursor::Crosshair));
  } else if (state.cap_drag == board_state::CapDrag::Move) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
  } else if (state.cap_drag == board_state::CapDrag::Resize) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  } else {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Arrow);
  }
}

constexpr float kToolLabelWidth = 120.0F;
constexpr float kToolLabelPadding = 6.0F;

// The active tool's name in the square's top-left corner.
void draw_tool_label(const cu::PaintContext& ctx, const TacticsBoard& board, const BoardLayout& layout,
                     cu::ShapeList& out) {
  const std::optional<std::string> label =
      board.annotations->with([](const AnnotationLayer& layer) { return cu::active_tool_label(layer.tool); });
  if (!label) return;
  const cu::FontId font{cu::FontFamily::Proportional, 12.0F};
  const Point size = ctx.measure(*label, font);
  // 120 points wide, wider where the language's label needs it.
  const float width = std::max(kToolLabelWidth, size.x + 2.0F * kToolLabelPadding);
  const ScreenRect box{{layout.origin.x + 8.0F, layout.origin.y + 8.0F},
                       {layout.origin.x + 8.0F + width, layout.origin.y + 30.0F}};
  out.rect_filled(box, Color32::from_rgba_unmultiplied(0, 0, 0, 160), 4.0F);
  out.text({(box.min.x + box.max.x - size.x) / 2.0F, (box.min.y + box.max.y - size.y) / 2.0F}, *label, font,
           cu::kWhite);
}

}  // namespace

void map_view(TacticsBoard& board, TacticsBoardState& state) {
  upload_map(board, state);

  // The whole area senses clicks and drags; ImGui refuses an empty item.
  const ImVec2 corner = ImGui::GetCursorScreenPos();
  const ImVec2 available = ImGui::GetContentRegionAvail();
  const ImVec2 size{std::max(available.x, 1.0F), std::max(available.y, 1.0F)};
  const ScreenRect region{{corner.x, corner.y}, {corner.x + size.x, corner.y + size.y}};
  const cu::PointerResponse response = cu::pointer_response_from_imgui(region, "##tactics_map");
  const ImGuiIO& io = ImGui::GetIO();
  const bool hovered = response.hover.has_value();
  std::optional<Point> pointer;
  // ImGui marks a missing mouse with an invalid position, which must not be taken for a point on
  // the screen.
  if (ImGui::IsMousePosValid(&io.MousePos)) pointer = Point{io.MousePos.x, io.MousePos.y};
  std::optional<Point> press;
  if (response.clicked || response.dragged || response.drag_stopped) {
    // The place where the primary button went down, not where the pointer is now; hit tests for
    // clicks and drags start from it.
    press = Point{io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
  }
  std::optional<Point> secondary_click;
  // Only a right click over the map counts, so one on another window does not open the paint menu
  // here.
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
    secondary_click = Point{io.MouseClickedPos[1].x, io.MouseClickedPos[1].y};
  }

  // Zoom and pan (view, then layer), then the frame's transform at the new zoom.
  BoardLayout layout = board_layout(region, board.view->copy().zoom);
  const board_state::MapViewState view = board.view->with([&](board_state::MapViewState& v) {
    board.annotations->with([&](AnnotationLayer& layer) {
      const MapTransform before = board_transform(layout, v);
      const bool layer_free = std::holds_alternative<cu::tool::Select>(layer.tool) && !layer.context_menu_open;
      // Primary dragging must not pan while a capture point is being placed or dragged.
      // drag_grabs_cap covers the frame in which the drag starts, when cap_drag may not be set yet
      // because map_input runs further down.
      const bool no_primary_pan =
          state.placing_cap || state.cap_drag.has_value() || drag_grabs_cap(state, before, response, press, layer_free);
      cu::handle_map_zoom(response, v, board_placement(layout), board_state::kBoardMapSize, board_state::kBoardMapSize,
                          cu::MapViewOptions{}, &layer, no_primary_pan);
    });
    // Returns a copy, so the rest of the frame uses one fixed view even if the shared one changes
    // meanwhile.
    return v;
  });
  // The scale depends on the zoom, so the layout is rebuilt after zooming. With the old one, the
  // clip and origin would not match the new view.
  layout = board_layout(region, view.zoom);
  const MapTransform t = board_transform(layout, view);

  FrameScratch& s = scratch();
  s.shapes.clear();
  s.labels.clear();
  const cu::FontResolver fonts = fonts_of(board);
  const cu::ImGuiTextMeasurer measurer(fonts);
  bool repaint = false;
  // Holds pointers to the local measurer and repaint flag, so it must not outlive this call.
  // Helpers can ask for another frame through the flag.
  const cu::PaintContext ctx{&measurer, ImGui::GetTime(), &repaint};
  s.shapes.set_clip(layout.clip);

  draw_background(ctx, state, layout, t, s.shapes);
  // Must come before draw_layer, which reads the icon refs, so that freshly loaded icons show in
  // this same frame.
  upload_ship_icons(board, state);
  draw_cap_points(ctx, state, t, s.shapes);
  const std::optional<Point> hover = hovered ? response.hover : std::nullopt;
  board.annotations->with([&](const AnnotationLayer& layer) { draw_layer(ctx, board, state, layer, t, hover, s); });
  send_cursor(board, t, hover);
  if (draw_cursors_and_pings(ctx, board, state, t, s)) repaint = true;
  // Submitted before input is handled: what map_input changes on the map itself is painted in the
  // next frame.
  cu::submit(s.shapes, ImGui::GetWindowDrawList(), fonts);

  MapInput input{.layout = layout,
                 .transform = t,
                 .response = response,
                 .press = press,
                 .secondary_click = secondary_click,
                 .pointer = pointer,
                 .primary_down = io.MouseDown[0],
                 .movement = {io.MouseDelta.x, io.MouseDelta.y},
                 .keys = read_board_keys(),
                 .now = ImGui::GetTime()};
  if (!std::isfinite(input.movement.x) || !std::isfinite(input.movement.y)) input.movement = {};
  // Runs before the popups, so they open or vanish according to the selection as this frame's
  // input left it.
  map_input(board, state, input);

  show_paint_menu(board, state, secondary_click.has_value());
  show_annotation_popup(board, state, t);
  show_cap_popup(board, state, t);
  if (hovered) choose_cursor(board, state, response, t);

  // The list was already submitted, so it is emptied first or the whole map would be painted
  // twice. Clearing may drop the clip too, so it is set again.
  s.shapes.clear();
  s.shapes.set_clip(layout.clip);
  // Drawn after input, so the label names the tool that is active now, and it lies over the map
  // shapes.
  draw_tool_label(ctx, board, layout, s.shapes);
  if (!s.shapes.empty()) cu::submit(s.shapes, ImGui::GetWindowDrawList(), fonts);
  if (repaint && board.gui) board.gui->request_repaint(std::source_location::current());
}

}  // namespace quillhaven::replay::tactics
