// The status area in a real window (under Xvfb in CTest), kept as a PNG for a person to look at.
#include "quillhaven/app/status_area/status_row.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>
#include <set>
#include <string>

namespace {

using namespace quillhaven;
using K = state::task::BackgroundTaskKind;

class FakeHullforgeClient : public state::tab_state::HullforgeClient {};

void save(const app::shell::Screenshot& shot, const char* name) {
  std::string error;
  ASSERT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / name, error)) << error;
}

// The status row across the foot of the window, as the program draws it.
void draw_status_row(state::tab_state::TabState& state, app::status_area::TaskBookkeeping& bookkeeping,
                     std::uint64_t& shown) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x, viewport->WorkPos.y + viewport->WorkSize.y), ImGuiCond_Always,
                          ImVec2(0.0F, 1.0F));
  ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x, 0.0F));
  ImGui::Begin("status_panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
  app::status_area::StatusAreaContext context{state, bookkeeping, shown, nullptr, nullptr, nullptr};
  app::status_area::status_area_panel(context);
  ImGui::End();
}

TEST(StatusAreaWindow, DrawsFoldedLoadsDownloadBarAndExtraction) {
  app::shell::WindowOptions options;
  options.width = 1000;
  options.height = 200;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  quillhaven_i18n::set_current_locale("en");

  auto state = state::tab_state::TabState::create([] { return std::make_shared<FakeHullforgeClient>(); });
  {
    auto write = state->settings->write();
    state->settings->value().settings.debug_mode = true;
  }
  std::vector<util::ui_channel::UiSender<state::task::BackgroundTaskOutcome>> senders;
  const auto add = [&](K kind) {
    auto [tx, rx] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
    state->background_tasks.push_back({std::move(kind), std::move(rx)});
    senders.push_back(std::move(tx));
  };
  auto [p1, r1] = util::ui_channel::ui_channel<state::task::ProgressPair>();
  auto [p2, r2] = util::ui_channel::ui_channel<state::task::ProgressPair>();
  add({K::LoadingReplay{}});
  add({K::DownloadingGameData{std::nullopt, {}, std::move(r1)}});
  add({K::LoadingReplay{}});
  add({K::DownloadingGameData{std::nullopt, {}, std::move(r2)}});
  add({K::LoadingReplay{}});
  ASSERT_TRUE(p1.send({30, 100}));
  ASSERT_TRUE(p2.send({10, 60}));

  app::status_area::TaskBookkeeping bookkeeping;
  std::uint64_t shown = 0;
  auto [extract_tx, extract_rx] = util::ui_channel::ui_channel<app::status_area::ExtractionMessage>();
  bookkeeping.extraction.progress = std::move(extract_rx);
  ASSERT_TRUE(extract_tx.send({app::status_area::ExtractionMessage::Progress{"content/gui/ships.png", 0.6F}}));

  app::shell::Screenshot shot;
  for (int i = 0; i < 4; ++i) {
    (*window)->frame([&] { draw_status_row(*state, bookkeeping, shown); }, i == 3 ? &shot : nullptr);
  }
  EXPECT_EQ(state->background_tasks.size(), 5U);
  EXPECT_GT(qh_test::distinct_colours(shot), 6U) << "the frame is a flat colour";
  save(shot, "quillhaven-app-status-area.png");
}

// The notice of a save that could not be written, at the start of the row of an 800 x 560 window: cut to half
// the row with an ellipsis, the whole notice in the tooltip of the pointer over it; in three languages.
TEST(StatusAreaWindow, SaysASaveThatCouldNotBeWrittenCutAndWholeOnHover) {
  struct Case {
    const char* locale;
    const char* start;  // the notice's first words, as drawn
    const char* end;    // its last words, drawn only whole
  };
  for (const Case c : {Case{"en", "Not saved: the disk", "as soon as there is room."},
                       Case{"de", "Nicht gespeichert:", "sobald wieder Platz ist."},
                       Case{"ru", "Не сохранено:", "как только появится место."}}) {
    SCOPED_TRACE(c.locale);
    app::shell::WindowOptions options;
    options.width = 800;
    options.height = 560;
    auto opened = app::shell::Window::open(options);
    ASSERT_TRUE(opened) << opened.error();
    auto& window = **opened;
    quillhaven_i18n::set_current_locale(c.locale);
    auto state = state::tab_state::TabState::create([] { return std::make_shared<FakeHullforgeClient>(); });
    state->save_status->failed({true, "database or disk is full"});
    auto [tx, rx] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
    state->background_tasks.push_back({K::LoadingReplay{}, std::move(rx)});

    std::optional<ImVec2> pointer;
    window.set_frame_hooks(
        [&] {
          if (pointer) ImGui::GetIO().MousePos = *pointer;
        },
        nullptr);
    app::status_area::TaskBookkeeping bookkeeping;
    std::uint64_t shown = 0;
    const auto draw = [&] { draw_status_row(*state, bookkeeping, shown); };
    app::shell::Screenshot row;
    for (int i = 0; i < 3; ++i) window.frame(draw, i == 2 ? &row : nullptr);
    const auto start = qh_test::drawn_text_centre(c.start);
    ASSERT_TRUE(start) << "the notice is drawn";
    EXPECT_FALSE(qh_test::drawn_text_start(c.end)) << "cut at half the row";
    EXPECT_TRUE(qh_test::drawn_text_start("...")) << "and the cut ends in an ellipsis";
    EXPECT_LT(start->x, 100.0F) << "at the start of the row";
    EXPECT_GT(start->y, 500.0F) << "at the foot of the window";

    pointer = *start;
    app::shell::Screenshot hovered;
    for (int i = 0; i < 3; ++i) window.frame(draw, i == 2 ? &hovered : nullptr);
    EXPECT_TRUE(qh_test::drawn_text_start(c.end)) << "whole in the tooltip";
    EXPECT_GT(qh_test::distinct_colours(hovered), 6U) << "the frame is a flat colour";
    save(row, (std::string("quillhaven-app-status-save-failed-") + c.locale + ".png").c_str());
    save(hovered, (std::string("quillhaven-app-status-save-failed-") + c.locale + "-hover.png").c_str());
  }
  quillhaven_i18n::set_current_locale("en");
}

}  // namespace
