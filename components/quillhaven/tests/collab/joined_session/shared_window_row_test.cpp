// The session panel's shared window row: its text, and Open showing the same window again or opening one.
#include "quillhaven/collab/joined_session/shared_window_row.hpp"

#include "../../replay/session_steps/fakes.hpp"
#include "../../support/fake_gui.hpp"
#include "../../support/headless_imgui.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::collab::joined_session;
using namespace quillhaven::replay::session_steps;
using session_fakes::make_fake_session;

// The limit is counted in bytes, while the cut must not leave half a UTF-8 character behind.
TEST(SharedWindowRowText, LongTitlesAreCutAtACharacterBoundaryWithAnEllipsis) {
  // Starts each expected text, even that of an empty title.
  const std::string glyph = "\xee\x8c\xae ";
  const std::string forty(40, 'a');
  struct Case {
    std::string title;
    std::string expected;
  };
  // 40 bytes fit and stay whole. With 41 the row keeps 39 and adds the ellipsis, so the visible
  // length is 40 again. In the last case 38 letters and a two-byte character precede "zz": keeping
  // 39 bytes would split that character, so 38 remain.
  const std::vector<Case> cases = {
      {"", glyph},
      {forty, glyph + forty},
      {forty + "b", glyph + std::string(39, 'a') + "\xe2\x80\xa6"},
      // "é" takes bytes 39 and 40: the cut falls inside it, so it goes.
      {std::string(38, 'a') + "\xc3\xa9" + "zz", glyph + std::string(38, 'a') + "\xe2\x80\xa6"},
  };
  for (const auto& c : cases) EXPECT_EQ(shared_window_row_text(c.title), c.expected) << c.title;
}

// Replaces the callback that opens a renderer window with one that records the request and returns
// a bare window. The size of requests therefore tells how many windows were really opened, as
// opposed to shown again.
class SharedWindowRow : public ::testing::Test {
 protected:
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    // Set so that the first test can see the session's render options arrive in the request.
    steps.render_options.show_dead_ships = true;
    // The window is returned but not put into steps.renderer_windows here; an entry in that list
    // comes from open_shared_window.
    client.open_session_renderer = [this](SessionRendererRequest request) {
      requests.push_back(request);
      auto window = std::make_shared<RendererWindow>();
      window->title = request.replay_name;
      return window;
    };
  }

  // Counts closed windows too, since closing clears a flag and leaves the entry in the list.
  std::size_t listed() { return steps.renderer_windows->copy().size(); }

  std::unique_ptr<state::tab_state::TabState> state =
      state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  std::shared_ptr<qh_test::FakeGui> gui = qh_test::make_fake_gui();
  SessionSteps steps;
  CollabClientSteps client;
  std::vector<SessionRendererRequest> requests;
  // The id 42 is the key for everything that belongs to this window: the watched replay ids, the
  // waiting frames and the frame sinks.
  const SharedWindowInfo info{42, "Shared: Islands", "20260101_islands.krevreplay", "13.4.0", "spaces/30_archipelago"};
};

// steps.joined_session is left unset, so opening a window has to work without a session to bind it
// to.
TEST_F(SharedWindowRow, WithoutASessionOneWindowIsOpenedAndShownAgainAfterItWasClosed) {
  open_shared_window(*state, steps, client, gui, info);
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].replay_name, info.replay_name);
  EXPECT_EQ(requests[0].game_version, info.game_version);
  EXPECT_EQ(requests[0].map_name, info.map_name);
  EXPECT_TRUE(requests[0].options.show_dead_ships);
  EXPECT_EQ(collect_watched_replay_ids(steps), (std::set<std::uint64_t>{42}));

  const auto window = steps.renderer_windows->copy().front();
  // This is all that closing amounts to here: the entry stays listed, which is how the next call
  // can find the window and set the flag again.
  window->open->store(false);
  EXPECT_TRUE(collect_watched_replay_ids(steps).empty()) << "a closed window watches nothing";
  open_shared_window(*state, steps, client, gui, info);
  EXPECT_EQ(requests.size(), 1U) << "the closed window is shown again, no second one opens";
  EXPECT_EQ(listed(), 1U);
  EXPECT_TRUE(window->open->load());

  // An open renderer window of a local replay watches no session replay.
  steps.renderer_windows->with([](auto& list) { list.push_back(std::make_shared<RendererWindow>()); });
  EXPECT_EQ(collect_watched_replay_ids(steps), (std::set<std::uint64_t>{42}));
}

// Binding gives the window a channel for the session's frames. It has to happen on each showing,
// not just when the window is first created.
TEST_F(SharedWindowRow, WithAJoinedSessionTheWindowIsBoundAndRebound) {
  auto session = make_fake_session(steps.session_state);
  steps.joined_session = session->handle;
  {
    // The lock lives in its own block so that it is released before open_shared_window works on
    // the same session state.
    std::lock_guard lock(steps.session_state->lock);
    // A frame that arrived before there was a window for it. Opening must pass it on, or the
    // window would stay empty until the next frame.
    steps.session_state->pending_frames[42] = session_fakes::frame_item(42, 3.0F, 100.0F);
  }
  open_shared_window(*state, steps, client, gui, info);
  const auto window = steps.renderer_windows->copy().front();
  // Kept in a local so that the channel of the first opening can be compared with the one after
  // reopening.
  auto receiver = window->shared->with([](RendererShared& s) { return s.frame_rx; });
  ASSERT_TRUE(receiver);
  EXPECT_TRUE(receiver->try_recv()) << "the frame that waited is delivered";
  EXPECT_FALSE(gui->take().empty()) << "and the window is asked to draw it";

  window->open->store(false);
  open_shared_window(*state, steps, client, gui, info);
  EXPECT_EQ(requests.size(), 1U);
  const auto rebound = window->shared->with([](RendererShared& s) { return s.frame_rx; });
  EXPECT_NE(rebound, receiver) << "showing it again gives it a new channel";
  // The session side must know the new channel too: a sink under 42 has to be registered after the
  // rebinding.
  std::lock_guard lock(steps.session_state->lock);
  EXPECT_TRUE(steps.session_state->frame_sinks.contains(42));
}

TEST_F(SharedWindowRow, TheRowShowsAButtonOnlyWhileNoWindowIsOpen) {
  qh_test::HeadlessImGui imgui;
  // Draws the row in one frame with the given mouse state and returns the ID of the last item.
  // Dear ImGui gives plain text the ID 0 and a button a non-zero one, which tells the two forms of
  // the row apart.
  auto draw = [&](bool open, ImVec2 mouse, bool down) {
    ImGui::GetIO().MousePos = mouse;
    ImGui::GetIO().MouseDown[0] = down;
    ImGuiID last = 0;
    imgui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(600, 200));
      ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
      shared_window_row(*state, steps, client, gui, info, open);
      // Read before ImGui::End, which puts back the item data of the enclosing window.
      last = ImGui::GetCurrentContext()->LastItemData.ID;
      ImGui::End();
    });
    return last;
  };
  const ImGuiID plain = draw(true, ImVec2(-1, -1), false);
  EXPECT_EQ(plain, 0U) << "a plain label, no button";
  ASSERT_NE(draw(false, ImVec2(-1, -1), false), 0U);
  // The button sits after the label: find it by sweeping the row.
  for (float x = 0; x < 600 && requests.empty(); x += 8) {
    // A Dear ImGui button fires when the mouse is released over it, so each position needs one
    // frame with the button down and one with it up.
    draw(false, ImVec2(x, 14), true);
    draw(false, ImVec2(x, 14), false);
  }
  EXPECT_EQ(requests.size(), 1U);
}

}  // namespace
