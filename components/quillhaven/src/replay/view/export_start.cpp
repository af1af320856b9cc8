/*
 * Carries a video export from the two icon buttons to the start of the render. A click gathers the
 * window's handles, display options and settings; saving then goes through a file picker while a
 * preparation is already under way, and copying to the clipboard starts at once. A save can be
 * parked in pending_export until the GPU notice is answered, and exports finally pass through
 * start_window_export. Where the ports for status, probe, preparation or start are empty, the
 * built-in functions are used instead.
 */
#include "krev_core/file_name.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven/replay/view/video_export_view.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace quillhaven::replay::view {

namespace {

constexpr float kIconTextSize = 18.0F;
constexpr const char* kSaveGlyph = "\uE248";
constexpr const char* kCopyGlyph = "\uE196";

// An icon button with the glyph at 18 points and a hover text.
bool icon_button(const char* glyph, const char* id, std::string_view tooltip, bool enabled) {
  ImGuiWindow* current = ImGui::GetCurrentWindow();
  const float previous_scale = current->FontWindowScale;
  // Chosen so that the resulting font size is 18: at scale 1 and a current size of 15 the new
  // scale is 1.2. The current size already contains the previous scale, which is why that scale is
  // multiplied back in.
  ImGui::SetWindowFontScale(previous_scale * kIconTextSize / ImGui::GetFontSize());
  if (!enabled) ImGui::BeginDisabled();
  ImGui::PushID(id);
  const bool clicked = ImGui::Button(glyph);
  ImGui::PopID();
  if (!enabled) ImGui::EndDisabled();
  // The font scale belongs to the window, so it is put back before later widgets are drawn.
  ImGui::SetWindowFontScale(previous_scale);
  // Without this flag a disabled button would not count as hovered and would show no hover text.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(tooltip.data(), tooltip.data() + tooltip.size());
    ImGui::EndTooltip();
  }
  return clicked;
}

}  // namespace

std::shared_ptr<const EncoderStatus> cached_encoder_status(const VideoExportPorts& ports) {
  // The port may also answer with null; then the status is taken from encoder_status as if there
  // were no port.
  if (ports.cached_status) {
    if (auto status = ports.cached_status()) return status;
  }
  return video_export::encoder_status();
}

VideoCodec resolve_auto(const EncoderStatus& status, bool prefer_cpu) {
  // The label names what the video renderer will pick for Auto.
  return krev_minimap_renderer::encoder::choose_auto_codec(status, prefer_cpu);
}

// A GPU table without rows gives true as well, since none_of holds for an empty range.
bool no_gpu_codec(const EncoderStatus& status) {
  return std::ranges::none_of(status.gpu, [](const auto& row) { return row.second.has_value(); });
}

bool should_use_cpu_encoder(bool prefer_cpu, std::optional<VideoCodec> codec, const EncoderStatus& status) {
  return video_export::uses_software_encoder(prefer_cpu, codec, status);
}

// The lookup owns its map through the moved capture, so later changes to the window's annotations
// do not reach an export that already has it.
std::shared_ptr<const krev_minimap_renderer::RangeFilter> range_lookup(
    std::map<std::uint32_t, window::SelfRanges> overrides) {
  return std::make_shared<const krev_minimap_renderer::RangeFilter>(
      [overrides = std::move(overrides)](
          krev_minimap_renderer::EntityId id) -> std::optional<krev_minimap_renderer::RangeVisibility> {
        const auto found = overrides.find(id.value());
        // No answer for an entity without an override, which differs from an override with all six
        // flags off.
        if (found == overrides.end()) return std::nullopt;
        const auto& f = found->second;
        // Flags are matched to the fields by position alone. Reordering either side would still
        // compile and switch the wrong ranges.
        return krev_minimap_renderer::RangeVisibility{f[0], f[1], f[2], f[3], f[4], f[5]};
      });
}

std::shared_ptr<const video_export::ExportSource> export_source(const window::PlaybackSource& source,
                                                                video_export::ExportAssetSource assets) {
  auto out = std::make_shared<video_export::ExportSource>();
  out->meta_json = source.meta_json;
  out->packet_data = source.packet_data;
  out->merge_replays.reserve(source.merge_replays.size());
  for (const auto& [meta, packets] : source.merge_replays) out->merge_replays.push_back({meta, packets});
  // The map name is held as bytes, so it is viewed as characters and converted to valid UTF-8 text
  // here.
  out->map_name = krev_core::utf8_lossy(
      std::string_view(reinterpret_cast<const char*>(source.map_name.data()), source.map_name.size()));
  out->timestamp = source.timestamp;
  out->game_data = source.game_data;
  out->asset_cache = assets ? std::move(assets) : video_export::build_files_assets();
  out->duration_hint = source.duration_hint;
  return out;
}

std::string proposed_video_name(std::string_view replay_name) {
  // The replay name is outside text; the picker joins this name to the folder the user is in.
  return krev_core::file_name_component(std::string(replay_name) + ".mp4");
}

bool export_cells_visible(const window::ReplayRendererWindow& window) {
  // A session window shows a peer's frames and has no replay of its own to render.
  return window.source != nullptr;
}

// Blocks a new export while one runs and while a request still waits for the answer to the notice.
// A missing handle counts as not busy.
bool export_cells_enabled(const window::ReplayRendererWindow& window) {
  if (window.export_running && window.export_running->load()) return false;
  if (window.pending_export && window.pending_export->copy()) return false;
  return true;
}

ExportHandles export_handles(const window::ReplayRendererWindow& window) {
  // Positional initialisation: the order must follow the member order of ExportHandles, or handles
  // of the same type could trade places unnoticed.
  return {window.source,           window.toasts,
          window.export_running,   window.export_progress,
          window.pending_export,   window.prefer_cpu_encoder,
          window.video_codec,      window.include_pre_battle,
          window.speed_multiplier, window.suppress_gpu_encoder_warning};
}

krev_minimap_renderer::MinimapOptions export_display_options(const window::ReplayRendererWindow& window,
                                                             krev_minimap_renderer::MinimapOptions display) {
  std::map<std::uint32_t, window::SelfRanges> overrides;
  // The overrides are worked out under the lock and returned as a map of their own, so nothing
  // refers to the annotations afterwards.
  if (window.annotations) {
    overrides = window.annotations->with(
        [](const window::Annotations& view) { return window::self_range_overrides(view.range_overrides); });
  }
  // Without overrides the display options are returned as they came in; with them, the filter and
  // show_ship_config are set together.
  if (!overrides.empty()) {
    display.range_filter = range_lookup(std::move(overrides));
    display.show_ship_config = true;
  }
  return display;
}

VideoExportRequest build_export_request(const ExportHandles& window, krev_minimap_renderer::MinimapOptions display,
                                        std::variant<VideoExportRequest::File, VideoExportRequest::Clipboard> target,
                                        const EncoderStatus& status) {
  VideoExportRequest request;
  request.target = std::move(target);
  request.render_options = std::move(display);
  // An empty codec means the automatic choice, and a missing handle is treated the same way. The
  // codec is passed on unresolved, while the encoder preference is settled here from the given
  // status.
  const std::optional<VideoCodec> codec = window.video_codec ? window.video_codec->copy() : std::nullopt;
  const bool prefer_cpu = window.prefer_cpu_encoder && window.prefer_cpu_encoder->load();
  request.encoder_preference = should_use_cpu_encoder(prefer_cpu, codec, status)
                                   ? krev_minimap_renderer::encoder::EncoderPreference::CpuOnly
                                   : krev_minimap_renderer::encoder::EncoderPreference::Auto;
  request.video_codec = codec;
  request.speed_multiplier = window.speed_multiplier ? window.speed_multiplier->copy() : std::nullopt;
  request.include_pre_battle = window.include_pre_battle && window.include_pre_battle->load();
  return request;
}

// The prepared pointer may be null, as it is for the clipboard; the source is then built here from
// the window's replay. With a preparation, its source is read before the pointer is moved into the
// start call.
void start_window_export(const VideoExportRequest& request, const ExportHandles& window, const VideoExportPorts& ports,
                         std::shared_ptr<video_export::ExportPreparation> prepared) {
  if (!window.source) return;
  // The prepared source is the same replay, already copied.
  const auto source = prepared ? prepared->source() : export_source(*window.source, ports.assets);
  const video_export::ExportWindowCells cells{window.toasts, window.export_running, window.export_progress,
                                              ports.clipboard, nullptr};
  if (ports.start) {
    ports.start(request, source, cells, std::move(prepared));
  } else {
    video_export::start_video_export(request, source, cells, video_export::export_replay_video, std::move(prepared));
  }
}

std::shared_ptr<video_export::ExportPreparation> prepare_window_export(const ExportHandles& window,
                                                                       krev_minimap_renderer::MinimapOptions display,
                                                                       const VideoExportPorts& ports) {
  if (!window.source) return nullptr;
  const auto status = cached_encoder_status(ports);
  // The path is not known yet, so the request carries an empty file target; save_video_to builds a
  // second request with the real one.
  const VideoExportRequest request =
      build_export_request(window, std::move(display), VideoExportRequest::File{}, *status);
  auto source = export_source(*window.source, ports.assets);
  if (ports.prepare) return ports.prepare(std::move(source), request);
  return video_export::ExportPreparation::start(std::move(source), request);
}

void save_video_to(const ExportHandles& window, krev_minimap_renderer::MinimapOptions display,
                   const std::filesystem::path& path, const VideoExportPorts& ports,
                   std::shared_ptr<video_export::ExportPreparation> prepared) {
  // The file is chosen a few frames after the click; an export started meanwhile keeps the window's one
  // progress and busy flag to itself.
  const bool busy = (window.export_running && window.export_running->load()) ||
                    (window.pending_export && window.pending_export->copy());
  if (busy) {
    krev_core::logging::get("quillhaven::replay::renderer")
        ->warn("video export to {} not started: another export of this window is running",
               krev_core::utf8_lossy(path.native()));
    return;
  }
  // The request is built anew once the path is known. Codec, speed and the switches are read
  // through the handles now, so a change made while the dialog was open counts, whereas the
  // display options are those of the click.
  const auto status = cached_encoder_status(ports);
  VideoExportRequest request =
      build_export_request(window, std::move(display), VideoExportRequest::File{path}, *status);
  const bool suppressed = window.suppress_gpu_encoder_warning && window.suppress_gpu_encoder_warning->load();
  // The notice needs all three: no GPU codec, no suppression and a slot to park the request in.
  // Without a slot the export starts directly.
  if (no_gpu_codec(*status) && !suppressed && window.pending_export) {
    // The notice asks first; it starts or drops the request.
    window.pending_export->with([&](std::shared_ptr<view::PendingExport>& slot) {
      // The preparation travels with the request, so a confirmed notice can still use it. The
      // false leaves the box for hiding the notice unticked.
      slot = std::make_shared<view::PendingExport>(view::PendingExport{std::move(request), false, std::move(prepared)});
    });
    return;
  }
  start_window_export(request, window, ports, std::move(prepared));
}

void copy_video_to_clipboard(const ExportHandles& window, krev_minimap_renderer::MinimapOptions display,
                             const VideoExportPorts& ports) {
  // This path asks for a probe instead of the cached status. It raises no notice and hands over no
  // preparation.
  const EncoderStatus status =
      ports.probe ? ports.probe() : krev_minimap_renderer::encoder::probe_encoder_availability();
  start_window_export(build_export_request(window, std::move(display), VideoExportRequest::Clipboard{}, status), window,
                      ports);
}

void export_cells(MapFrame& frame, const VideoExportPorts& ports) {
  auto& window = frame.window;
  if (!export_cells_visible(window)) return;
  const bool enabled = export_cells_enabled(window);

  // The save button also needs a picker, because pick_save_path is called below without a further
  // check.
  if (icon_button(kSaveGlyph, "save_as_video", quillhaven_i18n::text("ui.renderer.controls.save_as_video"),
                  enabled && static_cast<bool>(ports.pick_save_path))) {
    std::string replay_name;
    if (window.shared) {
      replay_name = window.shared->with([](const auto& shared) { return shared.replay_name; }).value_or("");
    }
    // With no shared state or an empty replay name, the timestamp names the file. The source is
    // not null here, as export_cells_visible has tested it.
    if (replay_name.empty()) replay_name = window.source->timestamp;
    // The answer comes on a later frame and holds the window's handles, not the window. What the first frame
    // needs is made while the dialog is open; a cancel drops the answer, and with it the preparation.
    auto handles = export_handles(window);
    auto display = export_display_options(window, frame.inputs.options);
    // Must come before the callback is built: handles and display are still intact here, and the
    // captures below move them away.
    auto prepared = prepare_window_export(handles, display, ports);
    ports.pick_save_path(
        proposed_video_name(replay_name),
        [handles = std::move(handles), display = std::move(display), ports, prepared = std::move(prepared)](
            const std::filesystem::path& path) { save_video_to(handles, display, path, ports, prepared); });
  }
  ImGui::SameLine();
  if (icon_button(kCopyGlyph, "copy_video", quillhaven_i18n::text("ui.renderer.controls.copy_to_clipboard"), enabled)) {
    // The handles and options are collected at the click and used in this same frame, so no
    // callback has to carry them.
    copy_video_to_clipboard(export_handles(window), export_display_options(window, frame.inputs.options), ports);
    frame.repaint_requested = true;
  }
}

}  // namespace quillhaven::replay::view
