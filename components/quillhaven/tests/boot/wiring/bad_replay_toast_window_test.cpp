// A replay file cut short, opened in the whole program's real window: the toast that names the file and
// its fault stays on screen. The PNG is for a person to look at.
#include "../../support/program_window.hpp"
#include "quillhaven/state/palette/palette.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using namespace quillhaven;

using BadReplayToastWindow = qh_test::ProgramWindow;

TEST_F(BadReplayToastWindow, ACutShortReplayStaysReported) {
  ASSERT_TRUE(until([&] { return game_data_loaded(); })) << "the game data was not loaded";
  std::ifstream in(sample_replay(0), std::ios::binary);
  const std::string sample{std::istreambuf_iterator<char>(in), {}};
  const auto cut = install.path() / "cut short.krevreplay";
  std::ofstream(cut, std::ios::binary) << sample.substr(0, sample.size() / 3);
  app->state->toasts->with([](std::vector<state::tab_state::Toast>& toasts) { toasts.clear(); });

  app->handle_menu_action({state::palette::PaletteAction::OpenReplay{cut.string()}});
  ASSERT_TRUE(until([&] { return app->state->background_tasks.empty(); }));
  const auto toasts = app->state->toasts->copy();
  ASSERT_EQ(toasts.size(), 1U);
  EXPECT_EQ(toasts.front().text,
            "Could not open cut short.krevreplay: cut short at byte " + std::to_string(sample.size() / 3));
  save(draw(4), "quillhaven-bad-replay-toast.png");
}

}  // namespace
