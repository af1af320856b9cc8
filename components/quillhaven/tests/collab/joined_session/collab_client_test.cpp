// The joined side of a collaboration session: its events, the window cap and the replay-spam guard, the
// links of bound windows to the session's frames, and the end of the session.
#include "quillhaven/collab/joined_session/collab_client.hpp"
#include "quillhaven/collab/joined_session/install.hpp"

#include "../../replay/session_steps/fakes.hpp"
#include "../../support/fake_gui.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace quillhaven;
using namespace quillhaven::collab::joined_session;
using namespace quillhaven::replay::session_steps;
using quillhaven::state::tab_state::Toast;
using session_fakes::FakeSession;
using session_fakes::fill_replay_state;
using session_fakes::make_fake_session;
using session_fakes::replay_state_reset;
using namespace std::chrono_literals;

// Only the id and the name differ between replays. The other values are fixed so that a test can
// check that they reach the window's request unchanged.
ReplayInfo replay(std::uint64_t id, std::string name) {
  return ReplayInfo{.replay_id = id,
                    .replay_name = std::move(name),
                    .map_image_png = {0x89, 'P', 'N', 'G'},
                    .game_version = "13.4.0",
                    .map_name = "spaces/16_OC_bees_to_honey",
                    .display_name = "Bees"};
}

// The clock is the one thing that varies, so the tests recognise a frame by it.
FrameItem frame_at(float clock) { return session_fakes::frame_item(7, clock, 1200.0F); }

// A test puts events on the fake session, calls frame() to have them handled as in one drawn
// frame, and then looks at the toasts, windows, sinks and commands that came of it. The code under
// test takes its time from now and its windows from the opener given in SetUp, so neither a real
// clock nor a real renderer is involved.
class CollabClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // The toasts are compared as English text.
    quillhaven_i18n::set_current_locale("en");
    steps.session_state = session_state;
    // A handle here means that a session is joined. The tests take it away, or check that it has
    // become null, to tell whether the session goes on.
    steps.joined_session = session->handle;
    // Set here, like the debug mode below, so that a test can see both copied into the request for
    // a window.
    steps.render_options.show_dead_ships = true;
    {
      auto write = state->settings->write();
      state->settings->value().settings.debug_mode = true;
    }
    // Reads the member at each call, so a test moves time on by changing now.
    client.now = [this] { return now; };
    // Records the request and gives back a window with nothing but a title. It does not bind the
    // window: a replay id seen later in windows() was put there by the code that handles the
    // event.
    client.open_session_renderer = [this](SessionRendererRequest request) {
      requests.push_back(request);
      auto window = std::make_shared<RendererWindow>();
      window->title = "Replay Renderer - " + request.replay_name;
      return window;
    };
  }

  void frame() { handle_collab_events(*state, steps, client, gui); }

  // Copies and clears under one access, so each call returns just the toasts shown since the last
  // one.
  std::vector<std::pair<Toast::Level, std::string>> take_toasts() {
    return state->toasts->with([](std::vector<Toast>& toasts) {
      std::vector<std::pair<Toast::Level, std::string>> out;
      for (const Toast& toast : toasts) out.emplace_back(toast.level, toast.text);
      toasts.clear();
      return out;
    });
  }
  // The listed windows as (title, bound replay id or 0).
  std::vector<std::pair<std::string, std::uint64_t>> windows() const {
    std::vector<std::pair<std::string, std::uint64_t>> out;
    for (const auto& window : steps.renderer_windows->copy()) {
      // An unbound window is reported as 0, so the replays in these tests have ids from 1 up.
      out.emplace_back(window->title,
                       window->shared->with([](const RendererShared& s) { return s.session_replay_id.value_or(0); }));
    }
    return out;
  }
  // Adds a window as if it had been opened earlier. It goes at the end of the list, so the order
  // of the calls is the windows' age; without an id it is a local window that the session does not
  // touch.
  std::shared_ptr<RendererWindow> add_window(std::string title, std::optional<std::uint64_t> bound) {
    auto window = std::make_shared<RendererWindow>();
    window->title = std::move(title);
    if (bound) bind_session_window(steps, gui, *window, *bound);
    steps.renderer_windows->with([&](auto& list) { list.push_back(window); });
    return window;
  }
  // The ids of the replays whose frames currently have somewhere to go, whether or not a window is
  // listed for them.
  std::vector<std::uint64_t> sink_ids() {
    std::lock_guard lock(session_state->lock);
    std::vector<std::uint64_t> ids;
    for (const auto& [id, sink] : session_state->frame_sinks) ids.push_back(id);
    return ids;
  }

  std::unique_ptr<quillhaven::state::tab_state::TabState> state = quillhaven::state::tab_state::TabState::create(
      [] { return std::make_shared<quillhaven::state::tab_state::HullforgeClient>(); });
  std::shared_ptr<SessionState> session_state = std::make_shared<SessionState>();
  // Built on the session state above, which therefore has to be declared first.
  std::shared_ptr<FakeSession> session = make_fake_session(session_state);
  std::shared_ptr<qh_test::FakeGui> gui = qh_test::make_fake_gui();
  SessionSteps steps;
  CollabClientSteps client;
  // Well past the clock's zero, which leaves room for openings dated some seconds earlier.
  Clock::time_point now = Clock::time_point{} + 1000s;
  std::vector<SessionRendererRequest> requests;
};

TEST_F(CollabClient, WithoutAJoinedSessionNothingHappens) {
  session->send(event::Started{});
  // The fixture still holds the session itself, so its waiting events can be counted after the
  // steps have let go of it.
  steps.joined_session.reset();
  frame();
  EXPECT_EQ(session->handle->events.size(), 1U) << "the events stay where they are";
  EXPECT_TRUE(take_toasts().empty());
}

TEST_F(CollabClient, SessionInfoOpensWindowsForTheFirstTwoReplaysOnly) {
  qh_test::LogCapture log({"quillhaven::app"});
  // Three replays are announced but two windows are the most allowed: 11 and 12 get a window, a
  // toast and a sink, while 13 gets none of these.
  session->send(event::SessionInfoReceived{{replay(11, "a"), replay(12, "b"), replay(13, "c")}});
  frame();
  EXPECT_EQ(take_toasts(), (std::vector<std::pair<Toast::Level, std::string>>{
                               {Toast::Level::Info, "Joined session: a"}, {Toast::Level::Info, "Joined session: b"}}));
  EXPECT_EQ(windows(), (std::vector<std::pair<std::string, std::uint64_t>>{{"Replay Renderer - a", 11},
                                                                           {"Replay Renderer - b", 12}}));
  EXPECT_EQ(sink_ids(), (std::vector<std::uint64_t>{11, 12}));
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].game_version, "13.4.0");
  EXPECT_EQ(requests[0].map_image_png, (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}));
  EXPECT_EQ(requests[0].map_name, "spaces/16_OC_bees_to_honey") << "its size is looked up in this build";
  EXPECT_TRUE(requests[0].options.show_dead_ships);
  EXPECT_TRUE(requests[0].debug_mode);
  EXPECT_EQ(requests[0].handles.window_sizes, state->window_sizes);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"SessionInfoReceived: 3 open replay(s)"}));

  // The captured messages pile up, so the next check would otherwise see the earlier one too.
  log.clear();
  // A session without open replays still logs its count, but shows nothing and leaves the present
  // windows alone.
  session->send(event::SessionInfoReceived{});
  frame();
  EXPECT_TRUE(take_toasts().empty());
  EXPECT_EQ(windows().size(), 2U);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"SessionInfoReceived: 0 open replay(s)"}));
}

TEST_F(CollabClient, EachEventShowsItsToastAndTheEndingOnesStopTheSession) {
  struct Case {
    SessionEvent event;
    Toast::Level level;
    std::string text;
    bool ends;
    bool unbinds;  // the windows are cut loose and the replay state cleared
  };
  // The error text contains something that looks like a translation placeholder and must be shown
  // as it stands. Of the two rejections one is shown as sent; the other is recognised and
  // reworded, with its number 4 carried over. A rejection ends the session but, unlike an end or
  // an error, leaves the windows and the replay state alone.
  const std::vector<Case> cases{
      {event::Started{}, Toast::Level::Info, "Connected to session", false, false},
      {event::Ended{}, Toast::Level::Info, "Session ended", true, true},
      {event::Error{"host gone %{msg}"}, Toast::Level::Error, "Session: host gone %{msg}", true, true},
      {event::Rejected{"full"}, Toast::Level::Error, "Session rejected: full", true, false},
      {event::Rejected{"Too many members from your address (4 at most)"}, Toast::Level::Error,
       "Session rejected: the host admits at most 4 members from one network address", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case needs its own session, as an earlier one may have ended it. The session state is
    // shared by all cases and is filled again below.
    session = make_fake_session(session_state);
    steps.joined_session = session->handle;
    steps.renderer_windows->with([](auto& list) { list.clear(); });
    const auto bound = add_window("bound", 5);
    // The window gets a toast list of its own, where the lasting mark is looked for later. It is
    // separate from the program's list that take_toasts reads.
    bound->toasts = util::threads::make_shared_locked<std::vector<Toast>>();
    // Playing and a filled replay state are set beforehand, so that their being reset can be told
    // from their never having been set.
    bound->shared->with([](RendererShared& s) { s.playing = true; });
    fill_replay_state(*session_state);
    // Peer notices show nothing on this side; whatever follows an ending event is dropped unhandled.
    for (SessionEvent e : std::vector<SessionEvent>{event::UserJoined{session_fakes::user_named("Ana")},
                                                    event::UserLeft{"Bo", 2, false}, event::CoHostPromoted{3},
                                                    event::FrameSourceChanged{3}, c.event,
                                                    event::ReplayOpened{replay(6, "late")}}) {
      session->send(std::move(e));
    }
    frame();
    // After Started the replay that follows is still handled: two toasts, and windows for 5 and 6.
    // After Ended there is one toast and the old window shows 0; after Rejected there is one toast
    // and it still shows 5.
    std::vector<std::pair<Toast::Level, std::string>> toasts{{c.level, c.text}};
    std::vector<std::pair<std::string, std::uint64_t>> listed{{"bound", c.unbinds ? 0U : 5U}};
    if (!c.ends) {
      toasts.emplace_back(Toast::Level::Info, "Host opened replay: late");
      listed.emplace_back("Replay Renderer - late", 6);
    }
    EXPECT_EQ(take_toasts(), toasts);
    EXPECT_EQ(steps.joined_session == nullptr, c.ends);
    // Handling takes all waiting events off the channel first or drops the rest, so none is left
    // for a later frame.
    EXPECT_EQ(session->handle->events.size(), 0U) << "the dropped event is not handed out again";
    EXPECT_EQ(windows(), listed);
    EXPECT_EQ(replay_state_reset(*session_state), c.unbinds);
    EXPECT_TRUE(session->commands_of<command::Leave>().empty()) << "the session ended by itself: no Leave";
    // A window left on the host's last frame says so until it is closed, and no longer plays.
    using Marks = std::vector<std::pair<std::string, bool>>;  // text, lasting
    // A toast without a lifetime is a lasting one, hence the negation.
    const Marks marks = bound->toasts->with([](const std::vector<Toast>& shown) {
      Marks out;
      for (const Toast& toast : shown) out.emplace_back(toast.text, !toast.lifetime_seconds.has_value());
      return out;
    });
    const Marks expected = c.unbinds ? Marks{{"Session ended", true}} : Marks{};
    EXPECT_EQ(marks, expected);
    EXPECT_EQ(bound->shared->with([](const RendererShared& s) { return s.playing; }), !c.unbinds);
  }
}

// Only bound windows count towards the limit of two. The local ones are neither counted nor
// closed, although "local 1" is the oldest in the list.
TEST_F(CollabClient, OpeningAThirdBoundWindowClosesTheOldestBoundOne) {
  auto local_first = add_window("local 1", std::nullopt);
  auto oldest = add_window("old", 1);
  auto local_second = add_window("local 2", std::nullopt);
  add_window("newer", 2);
  session->send(event::ReplayOpened{replay(3, "new")});
  frame();
  // The window is told to close through its flag and also leaves the list in the same frame.
  EXPECT_FALSE(oldest->open->load());
  EXPECT_TRUE(local_first->open->load() && local_second->open->load());
  EXPECT_EQ(windows(), (std::vector<std::pair<std::string, std::uint64_t>>{
                           {"local 1", 0}, {"local 2", 0}, {"newer", 2}, {"Replay Renderer - new", 3}}));
  EXPECT_EQ(take_toasts(),
            (std::vector<std::pair<Toast::Level, std::string>>{{Toast::Level::Info, "Host opened replay: new"}}));
}

TEST_F(CollabClient, AHostOpeningAFifthReplayWithinTenSecondsIsLeft) {
  // The openings fall at 0, 2, 4, 6 and 8 seconds, so the fifth still has the first within its ten
  // seconds.
  for (std::uint64_t id = 1; id <= 5; ++id) {
    session->send(event::ReplayOpened{replay(id, "r" + std::to_string(id))});
    frame();
    now += 2s;
  }
  EXPECT_EQ(steps.joined_session, nullptr);
  // Here this side ends the session, so the host is told once, and no other command is sent.
  EXPECT_EQ(session->commands_of<command::Leave>().size(), 1U);
  EXPECT_EQ(session->commands.size(), 1U);
  // The times are forgotten with the session, so they cannot count against the next one.
  EXPECT_TRUE(client.replay_open_times.empty());
  const auto toasts = take_toasts();
  // Four openings were announced. The fifth shows the error in place of its own toast and gets no
  // window.
  ASSERT_EQ(toasts.size(), 5U);
  EXPECT_EQ(toasts.back(),
            std::make_pair(Toast::Level::Error, std::string("Disconnected: host is opening replays too fast")));
  // Replays 1 and 2 had already made way for 3 and 4 under the limit of two.
  EXPECT_EQ(windows(), (std::vector<std::pair<std::string, std::uint64_t>>{{"Replay Renderer - r3", 3},
                                                                           {"Replay Renderer - r4", 4}}))
      << "the windows already open stay bound";
}

TEST_F(CollabClient, AnOpeningTenWholeSecondsOldNoLongerCounts) {
  struct Case {
    std::chrono::milliseconds age_of_first;
    bool left;
  };
  for (const Case c : {Case{10000ms, false}, Case{9999ms, true}}) {
    SCOPED_TRACE(c.age_of_first.count());
    session = make_fake_session(session_state);
    steps.joined_session = session->handle;
    // Four earlier openings, so the new one is the fifth if the first still counts. At 10000 ms it
    // has dropped out and four remain; at 9999 ms there are five and the session is left. The
    // window of replay 9 from the first case is still there in the second, so an opening counts
    // even when its replay already has a window.
    client.replay_open_times = {now - c.age_of_first, now - 3s, now - 2s, now - 1s};
    session->send(event::ReplayOpened{replay(9, "x")});
    frame();
    EXPECT_EQ(steps.joined_session == nullptr, c.left);
  }
}

TEST_F(CollabClient, AReplayAnnouncedAgainAfterTheJoinKeepsItsOneWindowWhichTheCloseRemoves) {
  session->send(event::SessionInfoReceived{{replay(5, "shared")}});
  // Sent in the same frame as the session's info. The second announcement finds the replay already
  // bound and adds neither a window nor a toast.
  session->send(event::ReplayOpened{replay(5, "shared")});
  frame();
  EXPECT_EQ(windows(), (std::vector<std::pair<std::string, std::uint64_t>>{{"Replay Renderer - shared", 5}}));
  EXPECT_EQ(take_toasts(),
            (std::vector<std::pair<Toast::Level, std::string>>{{Toast::Level::Info, "Joined session: shared"}}));

  // Two windows bound to one replay (a window the user opened again) both go with its close.
  add_window("again", 5);
  session->send(event::ReplayClosed{5});
  frame();
  EXPECT_TRUE(windows().empty());
  EXPECT_TRUE(sink_ids().empty());
}

TEST_F(CollabClient, ClosingAReplayRemovesItsWindowAndItsSinkEvenWithoutAWindow) {
  auto window = add_window("shown", 4);
  {
    std::lock_guard lock(session_state->lock);
    // Replay 8 has a sink but no window, and it must still be removed when the replay closes. The
    // sink has no sender, and its callback does nothing.
    session_state->frame_sinks[8] = FrameSink{std::nullopt, [] {}};
  }
  session->send(event::ReplayClosed{4});
  session->send(event::ReplayClosed{8});
  frame();
  EXPECT_FALSE(window->open->load());
  EXPECT_TRUE(windows().empty());
  EXPECT_TRUE(sink_ids().empty());
  // Each close is announced, also the one that had no window to remove.
  EXPECT_EQ(take_toasts(),
            (std::vector<std::pair<Toast::Level, std::string>>{{Toast::Level::Info, "Host closed a replay"},
                                                               {Toast::Level::Info, "Host closed a replay"}}));
}

TEST_F(CollabClient, BindingDeliversAFrameThatArrivedFirstAndRepaintsAtOnce) {
  {
    std::lock_guard lock(session_state->lock);
    // A frame that came before its window waits here under the replay's id.
    session_state->pending_frames[7] = frame_at(42.0F);
  }
  auto window = add_window("late", 7);
  // The receiver is copied out, so the checks that follow run outside the access to the window's
  // shared state.
  auto receiver = window->shared->with([](RendererShared& s) { return s.frame_rx; });
  ASSERT_TRUE(receiver);
  auto delivered = receiver->try_recv();
  ASSERT_TRUE(delivered);
  EXPECT_EQ(delivered->clock, 42.0F);
  // take() also empties the list of repaints, so the check for the next window starts from none.
  EXPECT_EQ(gui->take().size(), 1U);
  // A delivered frame leaves the waiting ones, so a later binding does not show it again.
  EXPECT_TRUE(session_state->pending_frames.empty());
  window->shared->with([&](RendererShared& s) {
    EXPECT_EQ(s.session, session_state);
    ASSERT_TRUE(s.session_action_tx);
    // Sent through the window's own sender; the check below finds it among the actions of the fake
    // session.
    s.session_action_tx.try_send(action::Ping{{1.0F, 2.0F}});
  });
  EXPECT_EQ(session->actions_of<action::Ping>().size(), 1U) << "the window's edits go to the joined session";

  add_window("no frame waiting", 9);
  EXPECT_TRUE(gui->take().empty()) << "nothing to show yet, so no repaint";
}

TEST_F(CollabClient, TheFrameChannelHoldsTwoFramesAndASecondBindingTakesTheSinkOver) {
  // Both windows are bound to replay 7, but there is one sink for each replay, so the second
  // binding replaces the first and closes its channel.
  auto first = add_window("first", 7);
  auto second = add_window("second", 7);
  auto first_rx = first->shared->with([](RendererShared& s) { return s.frame_rx; });
  auto second_rx = second->shared->with([](RendererShared& s) { return s.frame_rx; });
  EXPECT_TRUE(first_rx->is_closed()) << "the older sink was dropped";
  std::lock_guard lock(session_state->lock);
  const FrameSink& sink = session_state->frame_sinks.at(7);
  EXPECT_TRUE(sink.sender->try_send(frame_at(1.0F)));
  EXPECT_TRUE(sink.sender->try_send(frame_at(2.0F)));
  // Sending to a full channel fails at once and does not wait. The two frames already in it stay
  // and come out in the order they were sent.
  EXPECT_FALSE(sink.sender->try_send(frame_at(3.0F))) << "a third frame does not fit";
  EXPECT_EQ(second_rx->try_recv()->clock, 1.0F);
  EXPECT_EQ(second_rx->try_recv()->clock, 2.0F);
  EXPECT_FALSE(second_rx->try_recv());
  EXPECT_FALSE(first_rx->try_recv());
}

TEST_F(CollabClient, EndingTheSessionUnlinksWindowsAndBoardsAndForgetsClosedBoundWindows) {
  // Three kinds of window are needed: closed and bound, closed and local, open and bound. Only the
  // first kind is taken off the list when the session ends.
  auto closed_bound = add_window("closed bound", 1);
  auto closed_local = add_window("closed local", std::nullopt);
  auto open_bound = add_window("open bound", 2);
  closed_bound->open->store(false);
  closed_local->open->store(false);
  // Gives every session field a value that differs from its default, so the checks below can tell
  // that each was reset.
  open_bound->shared->with([this](RendererShared& s) {
    s.session_versions = {3, 4, 5, 6};
    s.session_header_sent = true;
    s.session_frame_tx = session->handle->frames;
  });
  // A board is linked to the session in three places and keeps three revision numbers for what it
  // last took over; both have to go back to their defaults.
  auto board = std::make_shared<TacticsBoard>();
  board->collab_local_tx = session->handle->actions;
  board->session_command_tx = session->handle->commands;
  board->session = session_state;
  board->state->with([](replay::board_state::TacticsBoardState& s) {
    s.applied_annotations_revision = 1;
    s.applied_cap_points_revision = 2;
    s.applied_boards_revision = 3;
  });
  steps.tactics_boards->with([&](auto& boards) { boards.push_back(board); });

  fill_replay_state(*session_state);
  // Called directly and not through an event, so the checks cover what it does by itself.
  end_client_session(steps);

  // The closed local window is still listed: tidying it away is not the session's business. The
  // open one remains with its binding gone.
  EXPECT_EQ(windows(), (std::vector<std::pair<std::string, std::uint64_t>>{{"closed local", 0}, {"open bound", 0}}));
  open_bound->shared->with([](RendererShared& s) {
    EXPECT_FALSE(s.session);
    EXPECT_FALSE(s.session_action_tx);
    EXPECT_FALSE(s.session_frame_tx);
    EXPECT_FALSE(s.session_header_sent);
    // Versions left over from this session could make the window take a later session's first
    // changes for ones it already has.
    EXPECT_EQ(s.session_versions, (std::array<std::uint64_t, 4>{}));
    EXPECT_TRUE(s.frame_rx) << "the receiver stays with the window";
  });
  EXPECT_FALSE(board->collab_local_tx || board->session_command_tx || board->session);
  board->state->with([](const replay::board_state::TacticsBoardState& s) {
    // Adding up the three small numbers gives 0 only if each of them was reset.
    EXPECT_EQ(s.applied_annotations_revision + s.applied_cap_points_revision + s.applied_boards_revision, 0U);
  });
  // Boards lose their links but stay open.
  EXPECT_TRUE(board->open->load());
  EXPECT_EQ(steps.joined_session, nullptr);
  EXPECT_TRUE(replay_state_reset(*session_state));
}

TEST_F(CollabClient, TheInstalledStepHandlesTheJoinedSessionEachFrame) {
  quillhaven::app::shell::App app;
  // The steps and the client belong to the fixture. The shared pointers have deleters that do
  // nothing, since the app would otherwise delete members of the test object.
  install_collab_client(app, std::shared_ptr<SessionSteps>(&steps, [](SessionSteps*) {}),
                        std::shared_ptr<CollabClientSteps>(&client, [](CollabClientSteps*) {}));
  ASSERT_TRUE(app.steps.joined_session_events);
  session->send(event::Started{});
  app.steps.joined_session_events(app);
  EXPECT_EQ(session->handle->events.size(), 0U);
  // The toast is looked for in the app's own state: the installed step works on the app it is
  // called with and not on the fixture's state.
  EXPECT_EQ(app.state->toasts->copy().size(), 1U);
}

}  // namespace
