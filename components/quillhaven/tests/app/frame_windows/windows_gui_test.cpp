// The palette, the frame's windows and the drop overlay in a real window (under Xvfb in CTest), each
// written as a PNG for a look by eye.
#include "quillhaven/app/command_palette/widget.hpp"
#include "quillhaven/app/file_drop/file_drop.hpp"
#include "quillhaven/app/frame_windows/windows.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/state/palette/palette.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/imgui_windows.hpp"
#include "../../support/screen.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>
#include <set>

namespace {

using namespace quillhaven;
namespace fs = std::filesystem;

// Opens a fresh 900 by 600 window for each test and gives it `picture`, which draws a window body
// and saves the result. A test passes only the drawing code and then checks the state that drawing
// left behind.
class WindowsOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // The locale outlives a single test, so it is set here before anything is drawn; the titles
    // compared below are English.
    quillhaven_i18n::set_current_locale("en");
    app::shell::WindowOptions options;
    options.width = 900;
    options.height = 600;
    auto opened = app::shell::Window::open(options);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use `window`
    // without a null check.
    ASSERT_TRUE(opened) << opened.error();
    window = std::move(*opened);
  }

  // Draws a few frames and keeps the last one as `name`.png in the build tree.
  void picture(const std::string& name, const std::function<void()>& draw) {
    app::shell::Screenshot shot;
    // Only the fourth frame (i == 3) is captured. ImGui fits a window to contents measured in
    // earlier frames, so the first frame may not show the final layout.
    for (int i = 0; i < 4; ++i) window->frame(draw, i == 3 ? &shot : nullptr);
    // A frame with only a background has very few colours, so more than eight means that something
    // was drawn.
    EXPECT_GT(qh_test::distinct_colours(shot), 8u) << name << " looks blank";
    std::string error;
    EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / ("quillhaven-" + name + ".png"), error))
        << error;
  }

  std::unique_ptr<app::shell::Window> window;
};

TEST_F(WindowsOnScreen, CommandPaletteListAndPlayerSearch) {
  state::palette::PaletteState state;
  state::palette::open_palette(state);
  state.widget.query = "go";
  picture("palette-commands", [&] { app::command_palette::show_command_palette(state, std::nullopt); });
  // Drawing alone must not close the palette, since nothing was chosen.
  EXPECT_TRUE(state.open);

  state::palette::open_palette(state);
  state.mode = state::palette::PaletteMode::Players;
  state.last_mode = state::palette::PaletteMode::Players;
  // The rows include an empty text field and a Cyrillic name, so the picture also shows the layout
  // with a gap and the glyphs outside Latin.
  state.player_results = {{7, "Kestrel", "ABC", 31}, {8, "Solo_Sailor", "", 12}, {9, "Мореход", "RU", 4}};
  picture("palette-players", [&] { app::command_palette::show_command_palette(state, std::nullopt); });
}

TEST_F(WindowsOnScreen, ConsentAndLanguageWindows) {
  // The application's own bodies, as its frame draws them.
  app::shell::App app;
  // The first flag is the build consent and the second the replay migration, as the check after
  // each picture shows.
  app.consent = {true, false, false};
  app.state->refresh_persisted_data_requested = true;
  picture("consent-windows", [&] { app.steps.consent_windows(app); });
  EXPECT_TRUE(app.consent.show_build_consent);
  // Replacing the whole struct also resets the third flag, so nothing from the first picture is
  // carried over through it.
  app.consent = {false, true, false};
  picture("migration-window", [&] { app.steps.consent_windows(app); });
  EXPECT_TRUE(app.consent.show_replay_migration);

  quillhaven_config::settings::SettingsHandle settings;
  settings.value().settings.locale = "de";
  bool show = true;
  // As at a first start in German: the notice is drawn in the language it offers to keep.
  quillhaven_i18n::set_current_locale("de");
  picture("language-dialog", [&] {
    app::frame_windows::show_language_selection(show, settings, app::frame_windows::language_selection_body);
  });
  quillhaven_i18n::set_current_locale("en");
  EXPECT_TRUE(show);
}

// A first start on a database that does not open: the error first, the consent question once it is closed.
TEST_F(WindowsOnScreen, TheDatabaseErrorComesBeforeTheFirstRunQuestion) {
  app::shell::App app;
  app.consent = {true, false, false};
  app.info.error_message = "The database could not be opened";
  app.info.show_error_window = true;
  // The consent step runs before the error step, so call order alone cannot put the error first;
  // the consent step has to hold back while the error is showing.
  const auto start_windows = [&] {
    app.steps.consent_windows(app);
    app.steps.crash_error_about_windows(app);
  };
  picture("database-error-first", start_windows);
  // The whole list is compared, so the consent window must be absent and not merely covered.
  EXPECT_EQ(qh_test::shown_window_titles(), std::vector<std::string>{"Error"});
  app.info.show_error_window = false;  // as its close button leaves it
  picture("consent-after-error", start_windows);
  EXPECT_EQ(qh_test::shown_window_titles(), std::vector<std::string>{"Build Collection Consent"});
  // Being held back must not count as an answer: the flag is still set after both pictures.
  EXPECT_TRUE(app.consent.show_build_consent);
}

TEST_F(WindowsOnScreen, CrashErrorAboutAndConfirmation) {
  krev_core::TempDir dir;
  app::frame_windows::InfoWindows info;
  info.crash_report =
      "thread 'main' panicked at src/app/shell/app.cpp:12: index out of bounds\nstack backtrace:\n  0: quillhaven::app";
  info.show_crash_window = true;
  info.error_message = "Failed to read replay: unexpected end of file";
  info.show_error_window = true;
  info.show_about = true;
  const app::frame_windows::InfoBodies bodies{[](const std::string& report) { ImGui::TextUnformatted(report.c_str()); },
                                              app::frame_windows::error_window_body,
                                              [] { ImGui::TextUnformatted("Quillhaven"); }};
  // Closing the crash window deletes the log at this path, so it points into the temporary
  // directory.
  picture("info-windows",
          [&] { app::frame_windows::show_info_windows(info, dir.path() / "quillhaven_panic.log", bodies); });

  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  state::ui_memory::UiMemory memory;
  app::frame_windows::SpawnProcessLauncher launcher;
  state->pending_confirmation =
      state::ui_memory::ConfirmationRequest{state::ui_memory::ConfirmationRequest::OpenInGame{"/r/x.krevreplay"}};
  // The launcher is the real one, but no button is pressed, so nothing starts and the request
  // stays pending.
  picture("confirmation", [&] { app::frame_windows::show_confirmation_window(*state, {memory, launcher}); });
  EXPECT_TRUE(state->pending_confirmation);
}

TEST_F(WindowsOnScreen, DropOverlay) {
  krev_core::TempDir dir;
  const fs::path replay = dir.path() / "20241217_201503_PJSB018_16_OC_bees.krevreplay";
  std::ofstream(replay) << "x";
  auto text = app::file_drop::hover_text({{replay}});
  // The overlay lambda dereferences `text`, so the test has to stop here if there is none.
  ASSERT_TRUE(text);
  // An ordinary window is drawn first so that the picture shows the overlay lying over other
  // content.
  picture("drop-overlay", [&] {
    ImGui::Begin("Replays");
    ImGui::TextUnformatted("A window under the overlay");
    ImGui::End();
    app::file_drop::draw_drop_overlay(*text);
  });
}

}  // namespace
