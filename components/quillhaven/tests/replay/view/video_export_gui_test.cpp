// A renderer window's export controls in a real window (under Xvfb in CTest), written as PNGs for a look by
// eye: the export section with the save and copy buttons, the progress panel of a running export, and the
// GPU encoder notice of a parked request.
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/replay/view/video_export_view.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/imgui_windows.hpp"
#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

namespace quillhaven::replay::view {
namespace {

using krev_minimap_renderer::encoder::Availability;

// A fixed encoder status instead of a probe, so the pictures do not depend on the hardware the
// test runs on. An error text marks a codec as unavailable and an Availability value marks it as
// usable; here H.264 and AV1 work on the CPU and nothing works on the GPU.
EncoderStatus this_machine() {
  EncoderStatus status;
  for (VideoCodec codec : {VideoCodec::H264, VideoCodec::H265, VideoCodec::Av1}) {
    status.gpu[codec] = std::unexpected(std::string("Vulkan device unavailable"));
  }
  status.cpu[VideoCodec::H264] = Availability{};
  status.cpu[VideoCodec::H265] = std::unexpected(std::string("no CPU H.265 backend available"));
  status.cpu[VideoCodec::Av1] = Availability{};
  return status;
}

TEST(RendererExportOnScreen, SectionProgressAndNotice) {
  quillhaven_i18n::set_current_locale("en");
  app::shell::WindowOptions options;
  options.width = 1100;
  options.height = 700;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  std::unique_ptr<app::shell::Window> screen = std::move(*opened);

  window::ReplayRendererWindow window;
  window.viewport_id = 1;
  // Even an empty source counts as a replay of the window's own. Without one the save and copy
  // buttons would not be shown.
  window.source = std::make_shared<window::PlaybackSource>();
  window.toasts = util::threads::make_shared_locked<std::vector<state::tab_state::Toast>>();
  window.speed_multiplier->with([](auto& speed) { speed = 10.0; });
  // The running flag brings up the progress panel, and 350 of 1200 frames fills its bar to about
  // 29 percent.
  window.export_running->store(true);
  window.export_progress->with([](auto& progress) { progress = video_export::ExportProgress{350, 1200, false}; });
  VideoExportPorts ports;
  ports.cached_status = [] { return std::make_shared<const EncoderStatus>(this_machine()); };
  // The picker never answers, since this test looks at the controls and starts no export.
  ports.pick_save_path = [](std::string, VideoExportPorts::SaveAnswer) {};
  const MapViewInputs inputs;

  float title_bottom = 0;
  // Draws one whole renderer window. The frame's region stays empty until the controls are laid
  // out, because the map area begins where they end; the progress panel must come after that, as
  // it takes its place from the region.
  auto draw = [&](bool with_notice) {
    ImGui::SetNextWindowPos(ImVec2(20, 20), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(1060, 660), ImGuiCond_Always);
    ImGui::Begin("Tester - Ocean###renderer", nullptr, ImGuiWindowFlags_NoCollapse);
    title_bottom = ImGui::GetWindowPos().y + ImGui::GetCurrentWindow()->TitleBarHeight();
    MapFrame frame{window, inputs, {}, {}, {}, nullptr, false, false, {}, {}, {}, false};
    ImGui::SetCursorPos(ImVec2(20, 60));
    ImGui::BeginGroup();
    export_cells(frame, ports);
    ImGui::Separator();
    ImGui::TextUnformatted(quillhaven_i18n::text("ui.renderer.settings.export_settings").data());
    ImGui::PushItemWidth(300);
    export_settings_section(window, ports);
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    // The map view below the export controls, as below the renderer window's toolbar.
    const ImRect inner = ImGui::GetCurrentWindow()->InnerRect;
    // After EndGroup the last item is the whole group, so its lower edge is the bottom of the
    // controls. Drawing another item in between would change what this reads.
    frame.region = {{inner.Min.x, ImGui::GetItemRectMax().y + 8}, {inner.Max.x, inner.Max.y}};
    export_progress_step(frame);
    if (with_notice) gpu_encoder_notice_step(frame, ports);
    ImGui::End();
  };

  app::shell::Screenshot section;
  // ImGui sizes new windows over their first frames, so the picture is taken from the fourth, once
  // the layout has settled.
  for (int i = 0; i < 4; ++i) screen->frame([&] { draw(false); }, i == 3 ? &section : nullptr);
  const ImGuiWindow* panel = qh_test::shown_window("video_export_progress");
  ASSERT_NE(panel, nullptr);
  EXPECT_GE(panel->Pos.y, title_bottom) << "the progress panel leaves the window's title readable";
  // A blank picture would have very few colours, so a count above 8 shows that something was drawn
  // without comparing against a stored image.
  EXPECT_GT(qh_test::distinct_colours(section), 8U) << "the picture looks blank";
  std::string error;
  EXPECT_TRUE(
      app::shell::save_png(section, qh_test_paths::binary_dir() / "quillhaven-renderer-export-section.png", error))
      << error;

  // A parked save request: the notice over the window.
  window.pending_export->with([](auto& slot) { slot = std::make_shared<view::PendingExport>(); });
  // With the flag cleared the progress panel goes away and the second picture shows the notice
  // without it.
  window.export_running->store(false);
  app::shell::Screenshot notice;
  for (int i = 0; i < 4; ++i) screen->frame([&] { draw(true); }, i == 3 ? &notice : nullptr);
  EXPECT_NE(qh_test::shown_window(std::string(kGpuNoticeTitle)), nullptr);
  EXPECT_TRUE(
      app::shell::save_png(notice, qh_test_paths::binary_dir() / "quillhaven-renderer-export-notice.png", error))
      << error;
}

}  // namespace
}  // namespace quillhaven::replay::view
