#include "renderer_view_ports.hpp"

#include "quillhaven/app/clipboard/clipboard_handoff.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/boot/wiring/app_services.hpp"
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

#include <filesystem>
#include <string>
#include <utility>

namespace quillhaven::boot::wiring {

namespace rv = replay::view;

namespace {

// The save dialog of a window's export, through the program's own picker.
std::shared_ptr<const rv::VideoExportPorts> export_ports(app::shell::App& app, const AppServices& services) {
  auto ports = std::make_shared<rv::VideoExportPorts>();
  ports->pick_save_path = [a = &app](std::string proposed_name, rv::VideoExportPorts::SaveAnswer answer) {
    if (!a->menu_ports.pick) return;
    a->menu_ports.pick(
        app::shell::PickRequest(app::shell::PickRequest::Kind::SaveFile, "MP4 Video", "mp4", {},
                                std::move(proposed_name)),
        [answer = std::move(answer)](app::shell::App&, const std::filesystem::path& path) { answer(path); });
  };
  ports->clipboard = services.clipboard;
  if (services.renderer_assets) ports->assets = replay::video_export::cached_assets(services.renderer_assets);
  return ports;
}

rv::OverlayPanels overlay_panels(app::shell::App& app, std::shared_ptr<const rv::VideoExportPorts> exports) {
  rv::OverlayPanels panels;
  panels.display_settings = [exports](rv::MapFrame& frame) {
    rv::display_settings_panel(frame, {.export_section =
                                           [&exports](replay::window::ReplayRendererWindow& window) {
                                             rv::export_settings_section(window, *exports);
                                           },
                                       .send_range_overrides = rv::send_range_overrides});
  };
  panels.event_timeline = [memory = app.gui_memory](rv::MapFrame& frame) {
    rv::event_timeline_panel(*memory,
                             [shared = frame.window.shared](const replay::timeline_view::TimelineFilter& filter) {
                               rv::timeline_copy_button(shared, replay::timeline_view::insights_filter(filter));
                             })(frame);
  };
  panels.export_cells = [exports](rv::MapFrame& frame, rv::FlexRow& row, const rv::FlexStyle& style) {
    row.cell(14, style, [&frame, exports](float) { rv::export_cells(frame, *exports); });
  };
  return panels;
}

}  // namespace

std::shared_ptr<const rv::MapViewPorts> program_map_view_ports(app::shell::App& app, const AppServices& services) {
  auto ports = std::make_shared<rv::MapViewPorts>();
  // The frame is drawn with the window's fonts as they are in each GUI frame: the game's font comes with a
  // loaded build.
  ports->paint_frame = rv::make_frame_painter([a = &app]() { return rv::atlas_fonts(a->gui_fonts); });
  ports->handle_zoom = rv::handle_map_zoom;

  auto exports = export_ports(app, services);
  rv::MapViewSteps& steps = ports->steps;
  steps.roster_hovers = [](rv::MapFrame& frame) {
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
  steps.controls_overlay = [panels = overlay_panels(app, exports)](rv::MapFrame& frame) {
    rv::show_controls_overlay(frame, panels);
  };
  steps.gpu_notice = [exports](rv::MapFrame& frame) { rv::gpu_encoder_notice_step(frame, *exports); };
  return ports;
}

}  // namespace quillhaven::boot::wiring
