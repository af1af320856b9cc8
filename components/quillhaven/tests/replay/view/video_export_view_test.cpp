// The renderer window's video export without a window: the progress texts, the encoder decision, the save
// and copy clicks with their parked request, the GPU notice's answers and the export section's lists.
#include "quillhaven/replay/view/video_export_view.hpp"

#include "quillhaven/util/ui_channel/default_gui.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/cjk_glyphs.hpp"
#include "../../support/drawn_text.hpp"
#include "../../support/fake_gui.hpp"
#include "../../support/headless_imgui.hpp"
#include "../../support/imgui_windows.hpp"
#include "../../support/locale_scope.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace quillhaven::replay::view {
namespace {

using krev_minimap_renderer::encoder::Availability;
using view::PendingExport;
using window::ReplayRendererWindow;

// Marks the three codecs as unavailable on both sides first and then enables the listed ones, so a
// codec that a test does not name has an error entry rather than a missing one.
EncoderStatus status_with(std::initializer_list<VideoCodec> gpu, std::initializer_list<VideoCodec> cpu) {
  EncoderStatus status;
  for (VideoCodec codec : {VideoCodec::H264, VideoCodec::H265, VideoCodec::Av1}) {
    status.gpu[codec] = std::unexpected(std::string("Vulkan device unavailable"));
    status.cpu[codec] = std::unexpected(std::string("no CPU backend"));
  }
  for (VideoCodec codec : gpu) status.gpu[codec] = Availability{};
  for (VideoCodec codec : cpu) status.cpu[codec] = Availability{};
  return status;
}
// This machine's status in tests: no GPU encoder, OpenH264 and AV1 on the CPU.
EncoderStatus cpu_only() { return status_with({}, {VideoCodec::H264, VideoCodec::Av1}); }

// The frame refers to the window and inputs passed in, so both must outlive it. Its region is left
// empty, which stands for a window without a map area.
MapFrame frame_of(ReplayRendererWindow& window, const MapViewInputs& inputs) {
  return MapFrame{window, inputs, {}, {}, {}, nullptr, false, false, {}, {}, {}, false};
}

// Everything drawn as text between the calls.
std::string logged_text(const std::function<void()>& content) {
  // ImGui's log collects the text of items as they are drawn. The copy has to be taken before
  // LogFinish, which clears the buffer.
  ImGui::LogToBuffer();
  content();
  std::string text = GImGui->LogBuffer.c_str();
  ImGui::LogFinish();
  return text;
}

TEST(ExportProgressView, PhasesBecomeFractionAndText) {
  quillhaven_i18n::set_current_locale("en");
  struct Case {
    std::optional<video_export::ExportProgress> progress;
    float fraction;
    std::optional<std::string> text;
  };
  // No progress yet gives no text at all, which the panel shows as its preparing row. A total of 0
  // must give the fraction 0 and not the NaN of 0 / 0. Muxing keeps the counts and changes only
  // the word.
  const Case cases[] = {
      {std::nullopt, 0.0F, std::nullopt},
      {video_export::ExportProgress{0, 0, false}, 0.0F, "Encoding (0/0)"},
      {video_export::ExportProgress{350, 1200, false}, 350.0F / 1200.0F, "Encoding (350/1200)"},
      {video_export::ExportProgress{1200, 1200, true}, 1.0F, "Muxing (1200/1200)"},
  };
  for (const auto& c : cases) {
    const ProgressView view = progress_view(c.progress);
    EXPECT_FLOAT_EQ(view.fraction, c.fraction);
    EXPECT_EQ(view.text, c.text);
  }
}

// While an export runs the panel redraws ten times a second, not at the map's pace: the encoder needs the core.
TEST(ExportProgressView, PanelIsShownWhileRunningAndAsksForRepaintsTenTimesASecond) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui;
  const auto woken = qh_test::make_fake_gui();
  util::ui_channel::set_default_gui(woken);
  // The default GUI is global. The guard resets it even when a failed assertion leaves the test
  // early, so later tests do not send their requests to this one's fake.
  struct Unset {
    ~Unset() { util::ui_channel::set_default_gui(nullptr); }
  } unset;
  ReplayRendererWindow window;
  window.viewport_id = 7;
  const MapViewInputs inputs;
  // Draws one frame and hands back two things: whether the map frame asked for its own repaint,
  // and the text that was drawn. Requests to the fake GUI are read separately with take(), which
  // also empties its list.
  auto step = [&](bool& repaint, std::string& shown) {
    gui.frame([&] {
      qh_test::in_plain_window([&] {
        MapFrame frame = frame_of(window, inputs);
        shown = logged_text([&] { export_progress_step(frame); });
        repaint = frame.repaint_requested;
      });
    });
  };
  bool repaint = false;
  std::string shown;
  step(repaint, shown);
  EXPECT_FALSE(repaint);
  EXPECT_TRUE(woken->take().empty());
  EXPECT_EQ(qh_test::shown_window("video_export_progress"), nullptr);

  // Running without any progress is the state between the start and the first report; the panel
  // must already be visible then.
  window.export_running->store(true);
  step(repaint, shown);
  EXPECT_FALSE(repaint) << "the map's own repaint comes at an animation's pace";
  EXPECT_EQ(woken->take(), std::vector<qh_test::FakeGui::Request>{std::chrono::milliseconds(100)});
  const ImGuiWindow* panel = qh_test::shown_window("video_export_progress");
  ASSERT_NE(panel, nullptr);
  // The panel is as wide as its 300-point content plus the window padding on both sides.
  EXPECT_FLOAT_EQ(panel->Size.x, 300.0F + 2.0F * ImGui::GetStyle().WindowPadding.x);

  // A full bar does not close the panel: while the file is being muxed the export still runs, and
  // the running flag alone decides.
  window.export_progress->with([](auto& p) { p = video_export::ExportProgress{1200, 1200, true}; });
  step(repaint, shown);
  EXPECT_NE(qh_test::shown_window("video_export_progress"), nullptr);

  window.export_running->store(false);
  step(repaint, shown);
  EXPECT_EQ(qh_test::shown_window("video_export_progress"), nullptr);
}

// The panel stands at the top of the map view, under the renderer window's title bar and toolbar, never on them.
TEST(ExportProgressView, PanelStandsBelowTheTitleBarAndToolbar) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui;
  ReplayRendererWindow window;
  window.viewport_id = 3;
  window.export_running->store(true);
  window.export_progress->with([](auto& p) { p = video_export::ExportProgress{0, 47, false}; });
  const MapViewInputs inputs;
  for (const bool with_map : {true, false}) {
    SCOPED_TRACE(with_map ? "below the toolbar" : "without a map area");
    float title_bottom = 0, map_top = 0, centre = 0;
    const auto draw = [&] {
      ImGui::SetNextWindowPos(ImVec2(20, 20));
      ImGui::SetNextWindowSize(ImVec2(800, 600));
      ImGui::Begin("Tester - Ocean###renderer", nullptr, ImGuiWindowFlags_NoCollapse);
      const ImGuiWindow* renderer = ImGui::GetCurrentWindow();
      title_bottom = renderer->Pos.y + renderer->TitleBarHeight();
      ImGui::Button("a toolbar");
      MapFrame frame = frame_of(window, inputs);
      const ImVec2 at = ImGui::GetCursorScreenPos();
      // The expected top depends on the case: with a map it is the cursor below the toolbar
      // button, without one it is the inner edge of the window under its title bar. The panel is
      // expected 8 points below either.
      map_top = with_map ? at.y : renderer->InnerRect.Min.y;
      centre = renderer->Pos.x + renderer->Size.x / 2;
      if (with_map) frame.region = {{at.x, at.y}, {renderer->InnerRect.Max.x, renderer->InnerRect.Max.y}};
      export_progress_step(frame);
      ImGui::End();
    };
    // The panel's own size is known only after it has been drawn once, so the second frame is the
    // one in which it can be centred.
    gui.frame(draw);
    gui.frame(draw);
    const ImGuiWindow* panel = qh_test::shown_window("video_export_progress");
    ASSERT_NE(panel, nullptr);
    EXPECT_GE(panel->Pos.y, title_bottom) << "the title bar stays readable";
    EXPECT_FLOAT_EQ(panel->Pos.y, map_top + 8.0F);
    EXPECT_NEAR(panel->Pos.x + panel->Size.x / 2, centre, 8.0F) << "centred over the map";
  }
}

TEST(ExportProgressView, BodyShowsTheSpinnerRowUntilThereIsText) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui;
  std::string preparing;
  std::string bar;
  gui.frame([&] {
    qh_test::in_plain_window([&] {
      preparing = logged_text([] { show_export_progress(0.0F, std::nullopt); });
      // A fraction above 1, as from 13 of 10 frames, must not stretch the bar: the item keeps its
      // 300 points.
      bar = logged_text([] { show_export_progress(1.3F, "Encoding (13/10)"); });
      // The bar is the panel's full width.
      EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 300.0F);
    });
  });
  EXPECT_NE(preparing.find("Preparing export..."), std::string::npos) << preparing;
  EXPECT_EQ(bar.find("Preparing export..."), std::string::npos) << bar;
}

TEST(EncoderChoice, AutoAndCpuDecisions) {
  const EncoderStatus gpu_h264 = status_with({VideoCodec::H264}, {VideoCodec::H264, VideoCodec::Av1});
  // Auto with a usable GPU codec stays on the GPU unless the CPU is preferred.
  EXPECT_FALSE(should_use_cpu_encoder(false, std::nullopt, gpu_h264));
  // The codec choice matters as well as the preference. H.264 is on the GPU here and stays there,
  // while AV1 exists only on the CPU and so forces it without any preference set.
  EXPECT_FALSE(should_use_cpu_encoder(false, VideoCodec::H264, gpu_h264));
  EXPECT_TRUE(should_use_cpu_encoder(true, std::nullopt, gpu_h264));
  EXPECT_TRUE(should_use_cpu_encoder(false, VideoCodec::Av1, gpu_h264));
  EXPECT_TRUE(should_use_cpu_encoder(false, std::nullopt, cpu_only()));

  EXPECT_EQ(resolve_auto(gpu_h264, false), VideoCodec::H264);
  // With the CPU preferred the choice is made among the software codecs, where AV1 ranks above
  // H.264.
  EXPECT_EQ(resolve_auto(gpu_h264, true), VideoCodec::Av1);
  // Auto answers H.264 although the GPU offers only AV1, so a GPU codec is not taken just because
  // it is there. Between H.264 and H.265 on the GPU it takes H.265, and with no codec at all it
  // still names H.264, so callers always get a value.
  EXPECT_EQ(resolve_auto(status_with({VideoCodec::Av1}, {VideoCodec::H264}), false), VideoCodec::H264);
  EXPECT_EQ(resolve_auto(status_with({VideoCodec::H264, VideoCodec::H265}, {}), false), VideoCodec::H265);
  EXPECT_EQ(resolve_auto(status_with({}, {}), false), VideoCodec::H264);
  EXPECT_TRUE(no_gpu_codec(cpu_only()));
  EXPECT_FALSE(no_gpu_codec(gpu_h264));
}

TEST(ExportFileName, ReplayTextBecomesOneFileName) {
  EXPECT_EQ(proposed_video_name("Tester - Ocean"), "Tester - Ocean.mp4");
  // The name comes from replay text and must stay a single path component. Comparing it with its
  // own filename() proves that no directory part is left, and ".." is checked separately because
  // it contains no separator.
  for (const char* hostile : {"../../etc/passwd", "a/b\\c", "..", "bad\x01name"}) {
    const std::string name = proposed_video_name(hostile);
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_EQ(name.find('\\'), std::string::npos) << name;
    EXPECT_EQ(name.find('\x01'), std::string::npos) << name;
    EXPECT_EQ(std::filesystem::path(name).filename().string(), name);
    EXPECT_NE(name, "..");
  }
}

// A window with a replay of its own and a recording start port.
class ExportClicks : public ::testing::Test {
 protected:
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    auto source = std::make_shared<window::PlaybackSource>();
    source->timestamp = "2026-04-04_18-30-00";
    source->map_name = {'s', 'p', 'a', 'c', 'e', 's', '/', 'x'};
    window.source = source;
    window.viewport_id = 3;
    // The ports read the fixture's members when called, so a test can change the encoder status
    // after SetUp and still have the next click see it.
    ports.cached_status = [this] { return std::make_shared<const EncoderStatus>(cached); };
    ports.probe = [this] {
      ++probes;
      return fresh;
    };
    // Records what it is given and starts nothing, so the running flag stays as the test set it
    // and the window's cells are not disabled by a started export.
    ports.start = [this](const VideoExportRequest& request, std::shared_ptr<const video_export::ExportSource> src,
                         const video_export::ExportWindowCells& cells,
                         std::shared_ptr<video_export::ExportPreparation> prepared) {
      started.push_back(request);
      sources.push_back(std::move(src));
      handed.push_back(std::move(prepared));
      // The export must get the window's own shared cells. With separate ones the running flag and
      // progress would never reach the window.
      EXPECT_EQ(cells.export_running, window.export_running);
    };
  }
  // Copies the pointer and not the request, so a change made through the result reaches the parked
  // object itself.
  std::shared_ptr<PendingExport> parked() const { return window.pending_export->copy(); }

  ReplayRendererWindow window;
  VideoExportPorts ports;
  std::vector<std::shared_ptr<video_export::ExportPreparation>> handed;  // what each started export was given
  // Save decisions read the cached status, while the copy click runs the probe and gets the fresh
  // one.
  EncoderStatus cached = cpu_only();
  EncoderStatus fresh = cpu_only();
  int probes = 0;
  std::vector<VideoExportRequest> started;
  std::vector<std::shared_ptr<const video_export::ExportSource>> sources;
};

TEST_F(ExportClicks, AutoWithAGpuCodecExportsOnTheGpu) {
  cached = status_with({VideoCodec::H264}, {VideoCodec::H264});
  window.speed_multiplier->with([](auto& s) { s = 10.0; });
  window.include_pre_battle->store(true);
  save_video_to(export_handles(window), {}, "/videos/out.mp4", ports);
  ASSERT_EQ(started.size(), 1U);
  EXPECT_EQ(started[0].encoder_preference, krev_minimap_renderer::encoder::EncoderPreference::Auto);
  EXPECT_EQ(std::get<VideoExportRequest::File>(started[0].target).output_path, "/videos/out.mp4");
  EXPECT_EQ(started[0].speed_multiplier, 10.0);
  EXPECT_TRUE(started[0].include_pre_battle);
  // The request leaves the codec open when the user chose Auto, instead of fixing the one that the
  // label would name.
  EXPECT_FALSE(started[0].video_codec.has_value());
  EXPECT_EQ(sources[0]->map_name, "spaces/x");
  EXPECT_FALSE(parked());
}

TEST_F(ExportClicks, WithoutAGpuCodecTheSaveIsParkedUnlessSuppressed) {
  save_video_to(export_handles(window), {}, "/videos/out.mp4", ports);
  EXPECT_TRUE(started.empty());
  ASSERT_TRUE(parked());
  // The decision for the CPU is stored in the request when it is parked, so the answer to the
  // notice has nothing left to decide about the encoder.
  EXPECT_EQ(parked()->request.encoder_preference, krev_minimap_renderer::encoder::EncoderPreference::CpuOnly);
  EXPECT_FALSE(export_cells_enabled(window)) << "a parked request disables both cells";

  // The slot is emptied first because a parked request blocks the cells. With the notice
  // suppressed the same call then goes straight to the start port.
  window.pending_export->with([](auto& slot) { slot.reset(); });
  window.suppress_gpu_encoder_warning->store(true);
  save_video_to(export_handles(window), {}, "/videos/out.mp4", ports);
  ASSERT_EQ(started.size(), 1U);
  EXPECT_EQ(started[0].encoder_preference, krev_minimap_renderer::encoder::EncoderPreference::CpuOnly);
}

TEST_F(ExportClicks, AnAnswerArrivingWhileAnotherExportRunsStartsNothing) {
  cached = status_with({VideoCodec::H264}, {VideoCodec::H264});
  // The file dialog can stay open while another export begins. An answer that arrives then is
  // dropped: it neither starts a second export nor waits in the slot for later.
  window.export_running->store(true);
  save_video_to(export_handles(window), {}, "/videos/out.mp4", ports);
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(parked());
}

TEST_F(ExportClicks, PreferCpuWithAGpuCodecStartsAtOnce) {
  // The notice is about a missing GPU encoder. Here one exists and the CPU is the user's own
  // choice, so there is nothing to warn about.
  cached = status_with({VideoCodec::H265}, {VideoCodec::H264});
  window.prefer_cpu_encoder->store(true);
  save_video_to(export_handles(window), {}, "/videos/out.mp4", ports);
  ASSERT_EQ(started.size(), 1U);
  EXPECT_EQ(started[0].encoder_preference, krev_minimap_renderer::encoder::EncoderPreference::CpuOnly);
  EXPECT_FALSE(parked());
}

TEST_F(ExportClicks, CopyProbesEveryClickAndNeverParks) {
  copy_video_to_clipboard(export_handles(window), {}, ports);
  // The second click gets through because the recording port never raises the running flag. No GPU
  // codec is available and the notice is not suppressed, yet copying still starts without parking.
  copy_video_to_clipboard(export_handles(window), {}, ports);
  EXPECT_EQ(probes, 2);
  ASSERT_EQ(started.size(), 2U);
  EXPECT_TRUE(std::holds_alternative<VideoExportRequest::Clipboard>(started[0].target));
  EXPECT_FALSE(parked());
}

TEST_F(ExportClicks, RangeOverridesReplaceTheLookUpOnlyWhenPresent) {
  krev_minimap_renderer::MinimapOptions display;
  display.show_ship_config = false;
  const auto own = std::make_shared<const krev_minimap_renderer::RangeFilter>(
      [](krev_minimap_renderer::EntityId) { return std::optional<krev_minimap_renderer::RangeVisibility>{}; });
  display.range_filter = own;
  // Without overrides the options keep the very same filter object and leave the ship
  // configuration hidden.
  const auto kept = export_display_options(window, display);
  EXPECT_EQ(kept.range_filter, own);
  EXPECT_FALSE(kept.show_ship_config);

  // A single override replaces the filter for the whole export and turns the ship configuration
  // on. Entity 42 gets the flags given here, while entity 7 has no entry and gets an empty answer,
  // not a set of false flags.
  window.annotations->with([](auto& view) { view.range_overrides[42] = {false, true, false, false, false, true}; });
  const auto replaced = export_display_options(window, display);
  EXPECT_TRUE(replaced.show_ship_config);
  ASSERT_TRUE(replaced.range_filter);
  const auto flags = (*replaced.range_filter)(krev_minimap_renderer::EntityId(42));
  ASSERT_TRUE(flags);
  EXPECT_TRUE(flags->main_battery);
  EXPECT_TRUE(flags->hydro);
  EXPECT_FALSE(flags->detection);
  EXPECT_FALSE((*replaced.range_filter)(krev_minimap_renderer::EntityId(7)));
  // The look-up owns a copy: later edits of the window do not reach a running export.
  window.annotations->with([](auto& view) { view.range_overrides.clear(); });
  EXPECT_TRUE((*replaced.range_filter)(krev_minimap_renderer::EntityId(42)));
}

TEST_F(ExportClicks, CellsShowOnlyForAWindowWithItsOwnReplay) {
  EXPECT_TRUE(export_cells_visible(window));
  EXPECT_TRUE(export_cells_enabled(window));
  window.export_running->store(true);
  EXPECT_FALSE(export_cells_enabled(window));
  window.export_running->store(false);
  EXPECT_TRUE(export_cells_enabled(window));
  // A new window has no source, so its export cells stay hidden, whatever its other state.
  ReplayRendererWindow session_window;
  EXPECT_FALSE(export_cells_visible(session_window));
}

TEST_F(ExportClicks, SaveButtonAsksThePickerWithASanitisedNameAndSavesOnTheAnswer) {
  window.shared->with([](auto& shared) { shared.replay_name = "Tester - ../Ocean"; });
  std::string proposed;
  VideoExportPorts::SaveAnswer answer;
  // Keeps the callback instead of answering, which stands for a dialog left open. The test can
  // then look at the state before any file is chosen.
  ports.pick_save_path = [&](std::string name, VideoExportPorts::SaveAnswer a) {
    proposed = std::move(name);
    answer = std::move(a);
  };
  // A usable GPU codec lets the answer start the export at once. With the fixture's default status
  // the request would be parked behind the notice.
  cached = status_with({VideoCodec::H264}, {VideoCodec::H264});
  qh_test::HeadlessImGui gui;
  const MapViewInputs inputs;
  auto draw = [&] {
    qh_test::in_plain_window([&] {
      MapFrame frame = frame_of(window, inputs);
      export_cells(frame, ports);
    });
  };
  gui.frame(draw);
  // The save button is the first item of the plain window.
  const ImGuiStyle& style = ImGui::GetStyle();
  // The frame before has laid the window out, and 6 points inside its padding lies within the
  // first button.
  gui.click(draw, ImVec2(style.WindowPadding.x + 6.0F, style.WindowPadding.y + 6.0F));
  ASSERT_TRUE(answer) << "the save button asks for a file";
  EXPECT_EQ(proposed.find('/'), std::string::npos) << proposed;
  EXPECT_TRUE(proposed.ends_with(".mp4"));
  EXPECT_TRUE(started.empty()) << "nothing starts before the answer";
  answer("/videos/chosen.mp4");
  ASSERT_EQ(started.size(), 1U);
  EXPECT_EQ(std::get<VideoExportRequest::File>(started[0].target).output_path, "/videos/chosen.mp4");
}

// The save dialog's preparation: started with the click, kept by the dialog's answer, handed to the export when a
// file is chosen and dropped with a cancelled dialog (the picker drops its answer then).
TEST_F(ExportClicks, TheOpenSaveDialogPreparesTheExportAndACancelDropsIt) {
  std::vector<VideoExportPorts::SaveAnswer> answers;
  ports.pick_save_path = [&](std::string, VideoExportPorts::SaveAnswer a) { answers.push_back(std::move(a)); };
  // Weak pointers let the test watch the preparations without keeping them alive. The finished
  // futures are kept apart, since they must still be readable after a preparation is gone.
  std::vector<std::weak_ptr<video_export::ExportPreparation>> prepared;
  std::vector<std::shared_future<void>> finished;
  ports.prepare = [&](std::shared_ptr<const video_export::ExportSource> src, const VideoExportRequest& request) {
    EXPECT_EQ(src->timestamp, window.source->timestamp);
    EXPECT_EQ(request.encoder_preference, krev_minimap_renderer::encoder::EncoderPreference::Auto);
    // A real preparation with its own thread is started here. The source is checked before this
    // line because the call takes it over.
    auto made = video_export::ExportPreparation::start(std::move(src), request);
    EXPECT_TRUE(made) << "a thread for the preparation";
    if (made) finished.push_back(made->finished());
    prepared.push_back(made);
    return made;
  };
  cached = status_with({VideoCodec::H264}, {VideoCodec::H264});
  qh_test::HeadlessImGui gui;
  const MapViewInputs inputs;
  auto draw = [&] {
    qh_test::in_plain_window([&] {
      MapFrame frame = frame_of(window, inputs);
      export_cells(frame, ports);
    });
  };
  gui.frame(draw);
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 save_button(style.WindowPadding.x + 6.0F, style.WindowPadding.y + 6.0F);

  gui.click(draw, save_button);
  ASSERT_EQ(answers.size(), 1U);
  ASSERT_EQ(prepared.size(), 1U);
  EXPECT_FALSE(prepared[0].expired()) << "kept while the dialog is open";
  // Clearing the callback destroys what it captured, and the preparation with it. This shows that
  // the dialog's answer is its only owner while the dialog is open.
  answers[0] = nullptr;  // cancelled
  EXPECT_TRUE(prepared[0].expired()) << "a cancelled dialog drops its preparation";
  EXPECT_TRUE(started.empty());

  gui.click(draw, save_button);
  ASSERT_EQ(answers.size(), 2U);
  ASSERT_EQ(prepared.size(), 2U);
  answers[1]("/videos/chosen.mp4");
  ASSERT_EQ(started.size(), 1U);
  ASSERT_EQ(handed.size(), 1U);
  ASSERT_TRUE(handed[0]);
  EXPECT_EQ(handed[0], prepared[1].lock()) << "the export takes what the dialog prepared";
  EXPECT_EQ(sources[0], handed[0]->source()) << "and its copy of the replay";
  // The test's own references go first, so that nothing here keeps a preparation alive, and then
  // the test waits for the threads, including the one of the cancelled dialog.
  handed.clear();
  answers.clear();
  for (const auto& end : finished) {
    ASSERT_EQ(end.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "the thread ends";
  }
}

// The notice of a parked request, drawn in a renderer window, answered by a click on one of its buttons.
class GpuNotice : public ExportClicks {
 protected:
  // Parks a save through the normal path, which works because the fixture's default status has no
  // GPU codec. The tick is then set directly on the parked request, in place of a click on the
  // checkbox.
  void park(bool dont_show_again) {
    save_video_to(export_handles(window), {}, "/videos/out.mp4", ports);
    ASSERT_TRUE(parked());
    parked()->dont_show_again = dont_show_again;
  }
  void draw() {
    gui.frame([&] { draw_body(); });
  }
  // Clicks "Ok" (0) or "Cancel" (1) of the notice shown in the last frame.
  void answer(int button) {
    // The position is worked out from the notice as last drawn, so it must have been shown, and
    // have settled, before this is called.
    const ImGuiWindow* notice = shown_notice();
    ASSERT_NE(notice, nullptr);
    const ImGuiStyle& style = ImGui::GetStyle();
    // The buttons are the last row, so the height is counted from the bottom edge: up by the
    // padding and half a button. Text above that wraps differently does not matter.
    const float row_y = notice->Pos.y + notice->Size.y - style.WindowPadding.y - ImGui::GetFrameHeight() * 0.5F;
    const float ok_width = ImGui::CalcTextSize("Ok").x + style.FramePadding.x * 2.0F;
    float x = notice->Pos.x + style.WindowPadding.x + 2.0F;
    // Cancel stands to the right of Ok, past its width and the item spacing. The width is measured
    // for the English label, so this button can be found only while the notice reads in English.
    if (button == 1) x += ok_width + style.ItemSpacing.x;
    // Hover, press and release take a frame each, because ImGui reports a button click on the
    // release.
    gui.frame([&] { draw_body(); }, ImVec2(x, row_y), false);
    gui.frame([&] { draw_body(); }, ImVec2(x, row_y), true);
    gui.frame([&] { draw_body(); }, ImVec2(x, row_y), false);
  }
  // The notice by its id, whatever language its title reads in.
  static const ImGuiWindow* shown_notice() {
    for (const ImGuiWindow* window : GImGui->Windows) {
      // ImGui keeps windows in its list after they stop being drawn, so the Active check is needed
      // to tell a notice on screen from an earlier one. The part from "###" on is the window's id
      // and stays the same when the title is translated.
      if (window->Active && std::string_view(window->Name).find("###gpu_encoder_notice_") != std::string_view::npos)
        return window;
    }
    return nullptr;
  }
  void draw_body() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 700));
    ImGui::Begin("renderer", nullptr, ImGuiWindowFlags_NoDecoration);
    MapFrame frame = frame_of(window, inputs);
    gpu_encoder_notice_step(frame, ports);
    ImGui::End();
  }

  qh_test::HeadlessImGui gui;
  MapViewInputs inputs;
};

TEST_F(GpuNotice, ShowsWhileParkedAndOkStartsTheExport) {
  draw();
  EXPECT_EQ(qh_test::shown_window(std::string(kGpuNoticeTitle)), nullptr);
  park(false);
  // The first frame creates the notice and the second gives it its settled size and place, which
  // answer() relies on.
  draw();
  draw();
  ASSERT_NE(qh_test::shown_window(std::string(kGpuNoticeTitle)), nullptr);
  answer(0);
  EXPECT_FALSE(parked());
  ASSERT_EQ(started.size(), 1U);
  EXPECT_EQ(started[0].encoder_preference, krev_minimap_renderer::encoder::EncoderPreference::CpuOnly);
  // Accepting without the tick covers this export alone; the notice will appear again for the next
  // one.
  EXPECT_FALSE(window.suppress_gpu_encoder_warning->load());
  draw();
  EXPECT_EQ(qh_test::shown_window(std::string(kGpuNoticeTitle)), nullptr);
}

TEST_F(GpuNotice, CancelWithDontShowAgainSuppressesAndDiscards) {
  // The tick counts even when the request is cancelled: the export is thrown away but the wish not
  // to be asked again is kept.
  park(true);
  draw();
  draw();
  answer(1);
  EXPECT_FALSE(parked());
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(window.suppress_gpu_encoder_warning->load());
}

TEST_F(GpuNotice, OkWithoutAReplayEmptiesTheSlotAndStartsNothing) {
  park(false);
  // The replay goes away while the request waits. Ok must still empty the slot, or the export
  // cells would stay disabled.
  window.source.reset();
  draw();
  draw();
  answer(0);
  EXPECT_FALSE(parked());
  EXPECT_TRUE(started.empty());
}

// The notice in the language shown, its English as it always read; its Ok still starts the export.
TEST_F(GpuNotice, ReadsInTheInterfaceLanguage) {
  struct Case {
    const char* locale;
    std::vector<std::string> body;  // the title, the text, the checkbox and the buttons
  };
  const std::vector<Case> cases{
      {"en",
       {"GPU Video Encoder Unavailable",
        "Could not find a supported GPU video encoder. Video export will fall back to CPU encoding, which will be "
        "significantly slower.",
        "Don't show this again", "Ok", "Cancel"}},
      {"de",
       {"GPU-Videoencoder nicht verfügbar",
        "Es wurde kein unterstützter GPU-Videoencoder gefunden. Der Videoexport weicht auf die Kodierung per CPU aus, "
        "die deutlich langsamer ist.",
        "Nicht mehr anzeigen", "OK", "Abbrechen"}},
      {"fr",
       {"Encodeur vidéo GPU indisponible",
        "Aucun encodeur vidéo GPU pris en charge n'a été trouvé. L'export vidéo se rabattra sur l'encodage par le CPU, "
        "nettement plus lent.",
        "Ne plus afficher", "OK", "Annuler"}},
      {"zh",
       {"GPU 视频编码器不可用",
        "未找到受支持的GPU视频编码器。视频导出将改用CPU编码，速度会明显变慢。", "不再显示", "确定", "取消"}},
  };
  std::vector<std::string> all;
  for (const Case& c : cases) {
    all.insert(all.end(), c.body.begin(), c.body.end());
  }
  // The headless font has to hold the Chinese glyphs before the texts are drawn, so the strings of
  // the four locales are collected and merged up front.
  ASSERT_TRUE(qh_test::merge_cjk_glyphs(all)) << "fonts-wqy-microhei";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const qh_test::LocaleScope scope(c.locale);
    // The cases share one fixture, so the record is cleared to let the count of 1 below belong to
    // this locale's Ok.
    started.clear();
    park(false);
    draw();
    draw();
    // The window keeps the name it was made with: its title bar is what shows the language.
    ASSERT_NE(shown_notice(), nullptr);
    for (const std::string& text : c.body) EXPECT_TRUE(qh_test::drawn_text_centre(text)) << text;
    answer(0);
    EXPECT_FALSE(parked());
    EXPECT_EQ(started.size(), 1U);
  }
}

// The notice keeps what the dialog prepared for its request: Ok hands it to the export, Cancel drops it.
TEST_F(GpuNotice, TheParkedRequestKeepsItsPreparationUntilTheAnswer) {
  for (const int button : {0, 1}) {
    SCOPED_TRACE(button);
    started.clear();
    handed.clear();
    const auto handles = export_handles(window);
    auto made = video_export::ExportPreparation::start(export_source(*window.source, {}), VideoExportRequest{});
    ASSERT_TRUE(made);
    const std::weak_ptr<video_export::ExportPreparation> watched = made;
    const auto finished = made->finished();
    // The preparation is moved in, which leaves the parked request as its only owner; the weak
    // pointer then shows exactly how long the slot keeps it.
    save_video_to(handles, {}, "/videos/out.mp4", ports, std::move(made));
    ASSERT_TRUE(parked());
    EXPECT_FALSE(watched.expired());
    draw();
    draw();
    answer(button);
    EXPECT_FALSE(parked());
    if (button == 0) {
      ASSERT_EQ(handed.size(), 1U);
      EXPECT_EQ(handed[0], watched.lock());
      // After Ok the recording port holds the last reference. It is released here so that the
      // expiry check below holds for both answers.
      handed.clear();
    } else {
      EXPECT_TRUE(started.empty());
    }
    EXPECT_TRUE(watched.expired());
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  }
}

TEST(GpuNoticeBody, ShowsTheTextsOfTheNotice) {
  qh_test::HeadlessImGui gui;
  PendingExport pending;
  std::string shown;
  gui.frame([&] {
    qh_test::in_plain_window([&] {
      bool confirmed = false;
      bool closed = false;
      shown = logged_text([&] { gpu_notice_body(pending, confirmed, closed); });
    });
  });
  for (const char* text : {"Could not find a supported GPU video encoder.", "Don't show this again", "Ok", "Cancel"}) {
    EXPECT_NE(shown.find(text), std::string::npos) << text << " in " << shown;
  }
}

// The export section drawn once with the values as given, its text as logged.
std::string section_text(qh_test::HeadlessImGui& gui, std::atomic<bool>& prefer, std::atomic<bool>& pre_battle,
                         util::threads::Locked<std::optional<VideoCodec>>& codec,
                         util::threads::Locked<std::optional<double>>& speed, const EncoderStatus& status) {
  std::string text;
  gui.frame([&] {
    qh_test::in_plain_window(
        [&] { text = logged_text([&] { export_settings_section(prefer, pre_battle, codec, speed, status); }); });
  });
  return text;
}

TEST(ExportSettingsSection, CodecEntriesFollowTheEncoderStatus) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui;
  std::atomic<bool> prefer{false};
  std::atomic<bool> pre_battle{false};
  util::threads::Locked<std::optional<VideoCodec>> codec;
  util::threads::Locked<std::optional<double>> speed;

  // With no codec usable, Auto still names H.264. The leading line break in the next search tells
  // a codec entry of its own from the same name inside the Auto label, and no such entry may be
  // listed.
  const std::string none = section_text(gui, prefer, pre_battle, codec, speed, status_with({}, {}));
  EXPECT_NE(none.find("Auto (H.264 (AVC))"), std::string::npos) << none;
  EXPECT_EQ(none.find("\nH.264 (AVC)"), std::string::npos) << none;
  EXPECT_EQ(none.find("AV1"), std::string::npos) << none;
  for (const char* text : {"Prefer CPU Encoder", "Include Pre-Battle Phase", "Codec", "Playback Speed", "Fit to Length",
                           "2x", "5x", "10x", "15x", "20x"}) {
    EXPECT_NE(none.find(text), std::string::npos) << text;
  }

  // Auto follows the GPU and names H.265, while H.264 and AV1 are listed because the CPU can
  // encode them.
  const std::string gpu = section_text(gui, prefer, pre_battle, codec, speed,
                                       status_with({VideoCodec::H265}, {VideoCodec::H264, VideoCodec::Av1}));
  EXPECT_NE(gpu.find("Auto (H.265 (HEVC))"), std::string::npos) << gpu;
  EXPECT_NE(gpu.find("H.264 (AVC)"), std::string::npos);
  EXPECT_NE(gpu.find("AV1"), std::string::npos);

  // With the CPU preferred the Auto label names the software codec.
  prefer.store(true);
  const std::string preferred = section_text(gui, prefer, pre_battle, codec, speed,
                                             status_with({VideoCodec::H265}, {VideoCodec::H264, VideoCodec::Av1}));
  EXPECT_NE(preferred.find("Auto (AV1)"), std::string::npos) << preferred;
}

TEST(ExportSettingsSection, ClicksStoreTheChoicesAndUnlistedValuesStay) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui;
  std::atomic<bool> prefer{false};
  std::atomic<bool> pre_battle{false};
  // H.265 is missing from this status and 7 is not among the offered speeds. Merely drawing the
  // section must not replace such stored values, so they are checked before the first click.
  util::threads::Locked<std::optional<VideoCodec>> codec(VideoCodec::H265);
  util::threads::Locked<std::optional<double>> speed(7.0);
  const EncoderStatus status = cpu_only();

  // Item rows of the section, top to bottom, in the plain window.
  ImGui::GetIO().MousePos = ImVec2(-100, -100);
  section_text(gui, prefer, pre_battle, codec, speed, status);
  EXPECT_EQ(codec.copy(), VideoCodec::H265) << "a stored codec the machine lacks stays stored";
  EXPECT_EQ(speed.copy(), 7.0) << "a stored factor outside the list stays stored";

  const ImGuiStyle& style = ImGui::GetStyle();
  // Checkbox rows are a frame high while labels and list entries are a text line high, so the
  // positions below are built from two different row heights.
  const float frame_row = ImGui::GetFrameHeight() + style.ItemSpacing.y;
  const float text_row = ImGui::GetTextLineHeight() + style.ItemSpacing.y;
  auto draw = [&] {
    qh_test::in_plain_window([&] { export_settings_section(prefer, pre_battle, codec, speed, status); });
  };
  const float x = style.WindowPadding.x + 40.0F;
  float y = style.WindowPadding.y + ImGui::GetFrameHeight() * 0.5F;
  gui.click(draw, ImVec2(x, y));  // Prefer CPU Encoder
  EXPECT_TRUE(prefer.load());
  y += frame_row;
  gui.click(draw, ImVec2(x, y));  // Include Pre-Battle Phase
  EXPECT_TRUE(pre_battle.load());
  // Codec label, Auto, H.264, AV1.
  const float codec_auto = style.WindowPadding.y + 2.0F * frame_row + text_row + ImGui::GetTextLineHeight() * 0.5F;
  // H.264 is the row directly below Auto. H.265 has no row, because this status lacks it.
  gui.click(draw, ImVec2(x, codec_auto + text_row));
  EXPECT_EQ(codec.copy(), VideoCodec::H264);
  // Auto is stored as an empty value, which replaces the codec chosen just before.
  gui.click(draw, ImVec2(x, codec_auto));
  EXPECT_FALSE(codec.copy().has_value());
  // Speed label, Fit to Length, 2x, 5x, 10x.
  const float fit = codec_auto + 3.0F * text_row + text_row;
  // Three rows below Fit to Length come 2x, 5x and then 10x. Going back to Fit to Length
  // afterwards has to empty the stored factor.
  gui.click(draw, ImVec2(x, fit + 3.0F * text_row));
  EXPECT_EQ(speed.copy(), 10.0);
  gui.click(draw, ImVec2(x, fit));
  EXPECT_FALSE(speed.copy().has_value());
}

}  // namespace
}  // namespace quillhaven::replay::view
