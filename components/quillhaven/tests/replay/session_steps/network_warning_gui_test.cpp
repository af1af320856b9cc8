// The network warning in a real window (under Xvfb in CTest), written as a PNG for a look by eye.
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace quillhaven;

// Runs four frames of run_session_start in a real window with the warning and a pending join both
// set, and no button pressed. Both flags must still be set afterwards, so merely showing the
// warning neither continues nor cancels the join. The last frame is captured, checked for content
// and saved as a PNG.
TEST(NetworkWarningOnScreen, ShowsTheWarningWithItsChoices) {
  quillhaven_i18n::set_current_locale("en");
  app::shell::WindowOptions options;
  options.width = 900;
  options.height = 600;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  std::unique_ptr<app::shell::Window> window = std::move(*opened);

  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  state->show_network_warning = true;
  state->join_pending = true;
  replay::session_steps::SessionSteps steps;
  const replay::session_steps::NetworkWarningBody body = [](auto& settings, bool& go_on, bool& cancel) {
    replay::session_steps::network_warning_body(settings, go_on, cancel, [] {});
  };
  app::shell::Screenshot shot;
  // Only the last pass, i == 3, hands over a screenshot to fill; the three before it draw without
  // capturing.
  for (int i = 0; i < 4; ++i) {
    window->frame([&] { replay::session_steps::run_session_start(*state, steps, body); },
                  i == 3 ? &shot : nullptr);
  }
  EXPECT_TRUE(state->show_network_warning);
  EXPECT_TRUE(state->join_pending);
  // A blank window has very few colours, so nine or more stand for drawn content.
  EXPECT_GT(qh_test::distinct_colours(shot), 8u) << "the picture looks blank";
  std::string error;
  EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-network-warning.png", error))
      << error;
}

}  // namespace
