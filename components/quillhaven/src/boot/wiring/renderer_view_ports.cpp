/*
 * Builds the ports through which a replay map window paints its frame, handles annotation input,
 * shows overlays and exports video. Pointer input goes to the canvas component, whose outcomes are
 * converted into the view's own types. Drawing goes the other way: each drawing port collects
 * shapes in a list and submits them to the frame's painter with the current fonts. Overlay panels
 * and the encoder notice share one set of export ports. Several closures hold the app by address,
 * so it must outlive the returned ports.
 */
#include "renderer_view_ports.hpp"

#include "qh_collab_ui/draw_commands/imgui_painter.hpp"
#include "qh_collab_ui/interaction/interaction.hpp"
#include "qh_collab_ui/interaction/palette.hpp"
#include "qh_collab_ui/rendering/overlays.hpp"
#include "qh_collab_ui/rendering/rendering.hpp"
#include "quillhaven/app/clipboard/clipboard_handoff.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/boot/wiring/app_services.hpp"
#include "quillhaven/replay/tactics/paint_menu.hpp"
#include "quillhaven/replay/timeline_view/timeline_view.hpp"
#include "quillhaven/replay/video_export/pipeline.hpp"
#include "quillhaven/replay/view/advantage_tooltip.hpp"
#include "quillhaven/replay/view/controls_overlay.hpp"
#include "quillhaven/replay/view/display_settings.hpp"
#include "quillhaven/replay/view/flex_row.hpp"
#include "quillhaven/replay/view/frame_painter.hpp"
#include "quillhaven/replay/view/map_annotations.hpp"
#include "quillhaven/replay/view/map_view.hpp"
#include "quillhaven/replay/view/map_zoom.hpp"
#include "quillhaven/replay/view/roster_hovers.hpp"
#include "quillhaven/replay/view/timeline_copy.hpp"
#include "quillhaven/replay/view/timeline_panel.hpp"
#include "quillhaven/replay/view/video_export_view.hpp"
#include "quillhaven/replay/window/textures.hpp"

#include <imgui.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quillhaven::boot::wiring {

namespace rv = replay::view;

namespace {

// The save dialog of a window's export, through the program's own picker.
std::shared_ptr<const rv::VideoExportPorts> export_ports(app::shell::App& app, const AppServices& services) {
  // Filled in while still mutable and handed out as const, so all panels that share it see the
  // same picker, clipboard and assets.
  auto ports = std::make_shared<rv::VideoExportPorts>();
  ports->pick_save_path = [a = &app](std::string proposed_name, rv::VideoExportPorts::SaveAnswer answer) {
    // Without a picker the request ends here and the answer callback is not called, so a caller
    // must not count on a reply.
    if (!a->menu_ports.pick) return;
    // The answer moves into the picker's callback, because the path arrives through that callback
    // and not as a return value.
    a->menu_ports.pick(
        app::shell::PickRequest(app::shell::PickRequest::Kind::SaveFile, "MP4 Video", "mp4", {},
                                std::move(proposed_name)),
        [answer = std::move(answer)](app::shell::App&, const std::filesystem::path& path) { answer(path); });
  };
  ports->clipboard = services.clipboard;
  // Without renderer assets the field keeps its default, so users of the ports must allow for
  // that.
  if (services.renderer_assets) ports->assets = replay::video_export::cached_assets(services.renderer_assets);
  return ports;
}

// The closures share ownership of the export ports, which therefore live as long as any copy of
// the panels that uses them.
rv::OverlayPanels overlay_panels(app::shell::App& app, std::shared_ptr<const rv::VideoExportPorts> exports) {
  rv::OverlayPanels panels;
  panels.display_settings = [exports](rv::MapFrame& frame) {
    // The inner closure borrows the export ports from the outer one, so the section may run only
    // during this panel call and must not be stored.
    rv::display_settings_panel(frame, {.export_section =
                                           [&exports](replay::window::ReplayRendererWindow& window) {
                                             rv::export_settings_section(window, *exports);
                                           },
                                       .send_range_overrides = rv::send_range_overrides});
  };
  panels.event_timeline = [memory = app.gui_memory](rv::MapFrame& frame) {
    // The call returns a panel step, which is run on the frame at once. It is made anew for each
    // frame because its copy button needs the shared state of that frame's window.
    rv::event_timeline_panel(*memory,
                             [shared = frame.window.shared](const replay::timeline_view::TimelineFilter& filter) {
                               rv::timeline_copy_button(shared, replay::timeline_view::insights_filter(filter));
                             })(frame);
  };
  panels.export_cells = [exports](rv::MapFrame& frame, rv::FlexRow& row, const rv::FlexStyle& style) {
    // The cell's closure borrows the frame, so it has to run before this frame is finished. The
    // float it receives is not needed.
    row.cell(14, style, [&frame, exports](float) { rv::export_cells(frame, *exports); });
  };
  return panels;
}

// The class icons of the ship markers from a window's ship icon textures, keyed by species as they are.
qh_collab_ui::ShipIconTextures class_icons(const app::textures::TextureMap& ships) { return rv::class_icons(ships); }

std::optional<rv::MapCursor> map_cursor(qh_collab_ui::CanvasCursor cursor) {
  // Several canvas cursors can share one map cursor: both Crosshair and Cell give a crosshair.
  // Default leaves the switch and gives nullopt, which means the canvas asks for no special
  // cursor.
  switch (cursor) {
    case qh_collab_ui::CanvasCursor::Crosshair:
    case qh_collab_ui::CanvasCursor::Cell: return rv::MapCursor::Crosshair;
    case qh_collab_ui::CanvasCursor::Grab: return rv::MapCursor::OpenHand;
    case qh_collab_ui::CanvasCursor::Grabbing: return rv::MapCursor::Grabbing;
    case qh_collab_ui::CanvasCursor::Alias: return rv::MapCursor::PointingHand;
    case qh_collab_ui::CanvasCursor::Default: break;
  }
  return std::nullopt;
}

// ---- Annotation drawing through the canvas component

// The ship icons of the window's textures by species, for ship markers; none before the textures exist.
qh_collab_ui::ShipIconTextures ship_icons_of(const replay::window::ReplayRendererWindow& window) {
  return window.textures->with([&](const std::shared_ptr<replay::window::RendererTextures>& cell) {
    // The cell and its icons are tested separately, since textures may exist without icons. Both
    // cases give an empty map, not an error.
    return cell && cell->icons ? class_icons(cell->icons->ships) : qh_collab_ui::ShipIconTextures{};
  });
}

// Paints one batch of shapes into the frame's painter with the GUI's fonts and text layout. The ports run once
// per annotation on the GUI thread, so one list serves them all.
template <class Paint>
void paint_shapes(rv::MapFrame& frame, const qh_collab_ui::FontResolver& fonts, Paint&& paint) {
  // Without a painter the paint callback does not run, so a caller that reads a result from it
  // must set a default beforehand, as the ping port does.
  if (frame.painter == nullptr) return;
  const qh_collab_ui::ImGuiTextMeasurer measurer(fonts);
  // The context passes on the frame's repaint flag, through which drawing code can ask for another
  // frame, and the GUI time for animation.
  const qh_collab_ui::PaintContext ctx{&measurer, ImGui::GetTime(), &frame.repaint_requested};
  // The list keeps its storage between calls and is cleared before each use. A paint callback must
  // therefore not call paint_shapes itself: the inner call would clear the shapes the outer one
  // has gathered so far.
  thread_local qh_collab_ui::ShapeList shapes;
  shapes.clear();
  paint(ctx, shapes);
  qh_collab_ui::submit(shapes, frame.painter, fonts);
}

// Each closure asks for the fonts when it draws, so fonts loaded after the wiring are used without
// installing the ports again.
void drawing_ports(rv::AnnotationPorts& ports, app::shell::App& app) {
  ports.draw_annotation = [a = &app](rv::MapFrame& frame, const rv::Annotation& annotation,
                                     std::optional<float> space) {
    // Only ship markers draw icons: other annotations skip gathering them.
    const auto icons = std::holds_alternative<qh_collab_ui::annotation::Ship>(annotation)
                           ? ship_icons_of(frame.window)
                           : qh_collab_ui::ShipIconTextures{};
    paint_shapes(frame, rv::atlas_fonts(a->gui_fonts),
                 [&](const qh_collab_ui::PaintContext& ctx, qh_collab_ui::ShapeList& out) {
                   qh_collab_ui::draw_annotation(ctx, annotation, frame.transform, &icons, space, out);
                 });
  };
  ports.draw_annotation_selection = [a = &app](rv::MapFrame& frame, const rv::Annotation& annotation) {
    // A selection outline needs neither the paint context nor ship icons, so both are left out.
    paint_shapes(frame, rv::atlas_fonts(a->gui_fonts),
                 [&](const qh_collab_ui::PaintContext&, qh_collab_ui::ShapeList& out) {
                   qh_collab_ui::draw_annotation_selection(annotation, frame.transform, out);
                 });
  };
  ports.draw_tool_preview = [a = &app](rv::MapFrame& frame, const rv::Annotations& layer, rv::Point pointer,
                                       std::optional<float> space) {
    // Here the active tool decides, not an annotation: the preview needs icons just while a ship
    // is being placed.
    const auto icons = std::holds_alternative<qh_collab_ui::tool::PlaceShip>(layer.tool)
                           ? ship_icons_of(frame.window)
                           : qh_collab_ui::ShipIconTextures{};
    paint_shapes(frame, rv::atlas_fonts(a->gui_fonts),
                 [&](const qh_collab_ui::PaintContext& ctx, qh_collab_ui::ShapeList& out) {
                   // The pointer is converted to the canvas's map point type, while color and
                   // stroke width come from the layer, so the preview looks like what would be
                   // placed.
                   qh_collab_ui::draw_tool_preview(ctx, layer.tool, qh_collab_ui::to_map_point(pointer), layer.color,
                                                   layer.stroke_width, frame.transform, &icons, space, out);
                 });
  };
  ports.draw_remote_cursors = [a = &app](rv::MapFrame& frame, const replay::session_steps::SessionState& session) {
    paint_shapes(frame, rv::atlas_fonts(a->gui_fonts),
                 [&](const qh_collab_ui::PaintContext& ctx, qh_collab_ui::ShapeList& out) {
                   // Remote cursors are timed by the canvas component's own clock, whereas pings
                   // use the GUI time from the context. The two must not be swapped, as their
                   // values are not comparable.
                   qh_collab_ui::draw_remote_cursors(ctx, session.cursors, session.my_user_id,
                                                     qh_collab_ui::Clock::now(), frame.transform, out);
                 });
  };
  ports.draw_pings = [a = &app](rv::MapFrame& frame, const std::vector<replay::window::MapPing>& pings) {
    // Starts as false, so a frame without a painter reports no visible ping.
    bool shown = false;
    paint_shapes(frame, rv::atlas_fonts(a->gui_fonts),
                 [&](const qh_collab_ui::PaintContext& ctx, qh_collab_ui::ShapeList& out) {
                   shown = qh_collab_ui::draw_pings(pings, ctx.time, frame.transform, out);
                 });
    return shown;
  };
  ports.annotation_screen_rect = [](const rv::MapTransform& transform,
                                    const rv::Annotation& annotation) -> std::optional<rv::ScreenRect> {
    return qh_collab_ui::annotation_screen_rect(annotation, transform);
  };
}

// The pointer's work on the layer: drawing, selecting and moving, the cursor, and the context-menu section.
void input_ports(rv::MapViewPorts& ports) {
  // Zoom, cursor and layer input are installed together. The cursor port opens the annotation
  // layer itself, while the other annotation ports work on a layer their caller passes in.
  ports.handle_zoom = rv::handle_map_zoom;
  ports.annotation_cursor = [](rv::MapFrame& frame) -> std::optional<rv::MapCursor> {
    // The cursor is chosen while the layer is accessed and translated afterwards, when the layer
    // is free again.
    const auto cursor = frame.window.annotations->with([&](const rv::Annotations& layer) {
      return qh_collab_ui::annotation_cursor_icon(layer, frame.response, frame.transform);
    });
    // There are two ways to no cursor: the canvas names none, or it names Default, which
    // map_cursor turns into nullopt.
    return cursor ? map_cursor(*cursor) : std::nullopt;
  };
  ports.annotations.handle_draw_input = [](rv::MapFrame& frame, rv::Annotations& layer) {
    // The canvas changes the layer and reports what was created or erased. The created part is
    // moved out, so outcome must not be read for it afterwards.
    qh_collab_ui::DrawOutcome outcome = qh_collab_ui::handle_draw_input(layer, frame.response, frame.transform);
    return rv::DrawInput{std::move(outcome.created), outcome.erase};
  };
  ports.annotations.handle_annotation_interaction = [](rv::MapFrame& frame, rv::Annotations& layer) {
    qh_collab_ui::InteractionOutcome outcome =
        qh_collab_ui::handle_annotation_interaction(layer, frame.response, frame.transform);
    // The values are matched by position, so their order has to follow the fields of
    // AnnotationInteraction.
    return rv::AnnotationInteraction{outcome.rotation_done, std::move(outcome.changed), outcome.clicked};
  };
  ports.annotations.drawing_tools_window = [](rv::Annotations& layer) {
    // The null stands for the ship icons: this menu is drawn without them, unlike the tool palette
    // below.
    const qh_collab_ui::PaletteResult result = qh_collab_ui::drawing_tools_menu(layer, nullptr);
    return rv::DrawingToolsResult{.changed = result.undo, .cleared = result.clear};
  };
}

// The layer's own operations and the ship-placement hint.
void layer_ports(rv::AnnotationPorts& ports) {
  ports.push_annotation_undo = [](rv::Annotations& layer) { qh_collab_ui::push_annotation_undo(layer); };
  ports.undo_annotations = [](rv::Annotations& layer) {
    // Read before the undo, which changes the history. With an empty history the port returns
    // false, so the caller knows there was nothing to take back.
    const bool had_history = !layer.history.empty();
    qh_collab_ui::undo_annotations(layer);
    return had_history;
  };
  // The board's popup, without a board id; the renderer knows no map size, so sizes are in map units.
  ports.annotation_edit_popup_body = [](rv::Annotations& layer, std::size_t index, std::optional<rv::Point>,
                                        const rv::SessionActionSender& session_tx) {
    replay::tactics::annotation_edit_popup(layer, index, std::nullopt, session_tx, std::nullopt);
  };
  ports.ship_annotation_label = [](const rv::Annotations& layer) -> std::optional<std::string> {
    // The hint belongs to ship placement alone; with another tool active there is no label.
    if (!std::holds_alternative<qh_collab_ui::tool::PlaceShip>(layer.tool)) return std::nullopt;
    return qh_collab_ui::active_tool_label(layer.tool);
  };
}

}  // namespace

// Assembles one set of ports in three groups, for input, layer operations and drawing, and then
// the steps of a map frame. The result is const, so everything must be installed before it is
// returned.
std::shared_ptr<const rv::MapViewPorts> program_map_view_ports(app::shell::App& app, const AppServices& services) {
  auto ports = std::make_shared<rv::MapViewPorts>();
  // The frame is drawn with the window's fonts as they are in each GUI frame: the game's font comes with a
  // loaded build.
  ports->paint_frame = rv::make_frame_painter([a = &app]() { return rv::atlas_fonts(a->gui_fonts); });
  input_ports(*ports);
  layer_ports(ports->annotations);
  drawing_ports(ports->annotations, app);

  // Created once and shared by the overlay panels and the encoder notice, so both use the same
  // export assets and clipboard.
  auto exports = export_ports(app, services);
  rv::MapViewSteps& steps = ports->steps;
  steps.roster_hovers = [](rv::MapFrame& frame) {
    // The copied pointer keeps the textures alive during the call, even if the window replaces its
    // own meanwhile. That is what makes the raw icons pointer below valid; it is null while there
    // are no icons.
    const auto textures = frame.window.textures->copy();
    rv::roster_hovers(frame, textures && textures->icons ? textures->icons.get() : nullptr);
  };
  steps.advantage_tooltip = rv::advantage_tooltip;
  steps.draw_annotations = rv::draw_map_annotations;
  steps.annotation_overlay = rv::map_annotation_overlay;
  steps.shortcut_overlay = [](rv::MapFrame& frame) { rv::show_map_shortcut_overlay(frame, rv::annotation_shortcuts_overlay); };
  steps.annotation_edits = rv::apply_annotation_input;
  steps.context_menu = rv::show_map_context_menu;
  steps.annotation_popup = rv::show_annotation_edit_popup;
  steps.export_progress = rv::export_progress_step;
  // The panels are built once here and stored in the closure, not again for each frame.
  steps.controls_overlay = [panels = overlay_panels(app, exports)](rv::MapFrame& frame) {
    rv::show_controls_overlay(frame, panels);
  };
  steps.gpu_notice = [exports](rv::MapFrame& frame) { rv::gpu_encoder_notice_step(frame, *exports); };
  return ports;
}

replay::window::ToolPalette program_tool_palette() {
  return [](rv::Annotations& layer, const app::textures::TextureMap* ships, bool locked) {
    // The icon map is a local that lives through the palette call, which receives its address.
    const qh_collab_ui::ShipIconTextures icons =
        ships != nullptr ? class_icons(*ships) : qh_collab_ui::ShipIconTextures{};
    const qh_collab_ui::PaletteResult result =
        qh_collab_ui::tool_palette(layer, ships != nullptr ? &icons : nullptr, locked);
    // Clear All goes out as its own message; Undo as the whole restored layer.
    return replay::window::ToolPaletteResult{.layer_replaced = result.undo, .clear_all = result.clear};
  };
}

}  // namespace quillhaven::boot::wiring
