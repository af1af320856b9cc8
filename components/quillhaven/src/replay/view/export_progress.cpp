/*
 * Draws the progress panel of a running video export and the notice that must be answered before a
 * held request may start. Both steps read state shared through the window's handles: the running
 * flag, the latest progress report and the slot of the pending request. A report becomes a
 * ProgressView and then a bar, or a spinner while there is none. Confirming the notice takes the
 * request out of its slot and passes it to start_window_export.
 */
#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/replay/view/video_export_view.hpp"
#include "quillhaven/util/ui_channel/default_gui.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace quillhaven::replay::view {

namespace {

constexpr float kProgressPanelWidth = 300.0F;
constexpr float kNoticeWrapWidth = 420.0F;
// The bar moves by itself, paused or not; ten redraws a second show it and leave the encoder its core.
constexpr std::chrono::milliseconds kProgressRepaint{100};

}  // namespace

ProgressView progress_view(const std::optional<video_export::ExportProgress>& progress) {
  // No report yet: the export is still preparing.
  if (!progress) return {};
  ProgressView view;
  // A total of zero keeps the default fraction and avoids a division by zero. Otherwise 30 of 120
  // gives 0.25, divided as double and only then narrowed to float.
  if (progress->total > 0) {
    view.fraction = static_cast<float>(static_cast<double>(progress->done) / static_cast<double>(progress->total));
  }
  const std::string_view phase =
      quillhaven_i18n::text(progress->muxing ? "ui.renderer.muxing" : "ui.renderer.encoding");
  view.text = fmt::format("{} ({}/{})", phase, progress->done, progress->total);
  return view;
}

void preparing_export_row() {
  app::repeated_widgets::spinner_with_label(quillhaven_i18n::text("ui.renderer.preparing_export"));
}

void show_export_progress(float fraction, const std::optional<std::string>& text) {
  if (!text) {
    preparing_export_row();
    return;
  }
  // The clamp keeps a count above the total from overfilling the bar: 130 of 120 is drawn as 1.0,
  // while the text still shows the raw counts.
  ImGui::ProgressBar(std::clamp(fraction, 0.0F, 1.0F), ImVec2(kProgressPanelWidth, 0.0F), text->c_str());
}

void export_progress_step(MapFrame& frame) {
  auto& window = frame.window;
  if (!window.export_running || !window.export_running->load()) return;
  // One copy per frame, so the fraction and the text come from the same report even if a newer one
  // arrives while drawing.
  const std::optional<video_export::ExportProgress> progress =
      window.export_progress ? window.export_progress->copy() : std::nullopt;
  const ProgressView view = progress_view(progress);

  // Anchored to the top of the map view, below the renderer window's title bar and toolbar; without a map
  // area, to the top of the window's inner area.
  const ImRect inner = ImGui::GetCurrentWindow()->InnerRect;
  const bool has_map = frame.region.width() > 0 && frame.region.height() > 0;
  const float left = has_map ? frame.region.min.x : inner.Min.x;
  const float right = has_map ? frame.region.max.x : inner.Max.x;
  const float top = has_map ? frame.region.min.y : inner.Min.y;
  // The pivot makes this point the panel's top centre. A map from x 100 to 900 with its top at 50
  // puts it at 500, 58.
  ImGui::SetNextWindowPos(ImVec2((left + right) * 0.5F, top + 8.0F), ImGuiCond_Always, ImVec2(0.5F, 0.0F));
  const ImGuiStyle& style = ImGui::GetStyle();
  // The size constraint applies to the outer window, so the padding of both sides is added to the
  // bar: with a padding of 8 the width is 316. Equal minimum and maximum fix the width and leave
  // the height to the content.
  const float outer = kProgressPanelWidth + 2.0F * style.WindowPadding.x;
  ImGui::SetNextWindowSizeConstraints(ImVec2(outer, 0.0F), ImVec2(outer, FLT_MAX));
  // ImGui takes the id from the part starting at ###, so the viewport id keeps the panels of
  // several windows apart.
  const std::string id = fmt::format("video_export_progress###video_export_progress_{}", window.viewport_id);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                      ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoSavedSettings |
                                      ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                      ImGuiWindowFlags_NoMove;
  if (ImGui::Begin(id.c_str(), nullptr, kFlags)) {
    // Above ordinary windows, the renderer window included.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    show_export_progress(view.fraction, view.text);
  }
  // ImGui requires End for every Begin, also when Begin returned false.
  ImGui::End();
  // Each drawn panel asks for the next redraw; once the running flag is cleared, the early return
  // above ends the chain.
  util::ui_channel::wake_gui_after(kProgressRepaint);
}

void gpu_notice_body(view::PendingExport& pending, bool& confirmed, bool& closed) {
  // The wrap position is an x coordinate inside the window, not a width, so the cursor's x is
  // added to get 420 of text width.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kNoticeWrapWidth);
  const std::string_view body = quillhaven_i18n::text("ui.renderer.gpu_notice_body");
  ImGui::TextUnformatted(body.data(), body.data() + body.size());
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0.0F, 8.0F));
  // The tick is kept in the pending request, so it survives from frame to frame until the notice
  // closes.
  ImGui::Checkbox(fmt::format("{}###dont_show_again", quillhaven_i18n::text("ui.labels.suppress_warning")).c_str(),
                  &pending.dont_show_again);
  ImGui::Dummy(ImVec2(0.0F, 4.0F));
  if (ImGui::Button(fmt::format("{}###ok", quillhaven_i18n::text("ui.buttons.ok_button")).c_str())) {
    confirmed = true;
    closed = true;
  }
  ImGui::SameLine();
  if (ImGui::Button(fmt::format("{}###cancel", quillhaven_i18n::text("ui.buttons.cancel")).c_str())) closed = true;
}

void gpu_encoder_notice_step(MapFrame& frame, const VideoExportPorts& ports) {
  auto& window = frame.window;
  if (!window.pending_export) return;
  // The copied pointer keeps the request alive while the notice is drawn, even if the slot is
  // emptied meanwhile.
  const std::shared_ptr<view::PendingExport> pending = window.pending_export->copy();
  if (!pending) return;

  bool confirmed = false;
  bool closed = false;
  bool keep_open = true;
  // Must be read before Begin, while the surrounding window is still the current one; the notice
  // opens centred on it and can be moved afterwards.
  const ImVec2 window_pos = ImGui::GetWindowPos();
  const ImVec2 window_size = ImGui::GetWindowSize();
  ImGui::SetNextWindowPos(ImVec2(window_pos.x + window_size.x * 0.5F, window_pos.y + window_size.y * 0.5F),
                          ImGuiCond_Appearing, ImVec2(0.5F, 0.5F));
  const std::string title = fmt::format("{}###gpu_encoder_notice_{}", quillhaven_i18n::text("ui.renderer.gpu_notice_title"),
                                        window.viewport_id);
  if (ImGui::Begin(
          title.c_str(), &keep_open,
          ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    gpu_notice_body(*pending, confirmed, closed);
  }
  ImGui::End();
  // The title bar's close button answers as Cancel does.
  if (!keep_open) closed = true;
  if (!closed) return;

  std::shared_ptr<view::PendingExport> taken;
  // Swapping inside the lock hands the request out once: a caller that finds the slot empty gets
  // null and starts nothing. The export itself is started after the lock is released.
  window.pending_export->with([&](std::shared_ptr<view::PendingExport>& slot) { taken.swap(slot); });
  if (!taken) return;
  // The tick counts however the notice was closed, by OK, Cancel or the title bar.
  if (taken->dont_show_again && window.suppress_gpu_encoder_warning) window.suppress_gpu_encoder_warning->store(true);
  frame.repaint_requested = true;
  // Without a replay of its own the window has nothing to export: a confirmed request is dropped too.
  if (confirmed) start_window_export(taken->request, export_handles(window), ports, std::move(taken->prepared));
}

}  // namespace quillhaven::replay::view
