// Two programs' session steps hold one session through the program's starter, over the in-memory transport
// and a manual clock: the host's toasts, the joiner's "Connected to session", a "Collab Viewer" window for the
// replay the host opens, its frames, and the window going when the host closes the replay.
#include "quillhaven/boot/wiring/session_starter.hpp"
#include "quillhaven/collab/joined_session/collab_client.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"
#include "quillhaven/replay/window/opener.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "qh_collab_client/transport/memory_transport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace quillhaven;
using namespace std::chrono_literals;
using replay::session_steps::SessionSteps;
using state::tab_state::TabState;
using state::tab_state::Toast;

// One side of the session without a window. Host and joiner each get their own state and steps, so
// what one learns of the other has to come through the session.
struct Program {
  explicit Program(std::string name) {
    // The write guard lives to the end of the constructor, so the name is set under the settings
    // lock. It is the name the other side's toasts show, as in "Bob joined".
    auto write = state->settings->write();
    state->settings->value().settings.collab_display_name = std::move(name);
  }
  std::unique_ptr<TabState> state =
      TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  SessionSteps steps;
  collab::joined_session::CollabClientSteps client;

  // Compares the whole text on a copy of the list, so a toast with extra words does not count.
  bool has_toast(const std::string& text) const {
    return std::ranges::any_of(state->toasts->copy(), [&](const Toast& t) { return t.text == text; });
  }
  std::vector<std::shared_ptr<replay::session_steps::RendererWindow>> windows() const {
    return steps.renderer_windows->copy();
  }
  // The frame's session steps, in the frame's order.
  void frame() {
    replay::session_steps::run_session_start(*state, steps, {});
    replay::session_steps::run_hosted_session_events(*state, steps);
    collab::joined_session::handle_collab_events(*state, steps, client, nullptr);
    replay::session_steps::run_renderer_windows(*state, steps);
  }
};

// Both programs share one clock and one transport, which is how the joiner finds the host in
// memory. Member order matters: the transport is built from the clock, and the programs come last
// so that they are destroyed first.
class CollabSession : public ::testing::Test {
 protected:
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    for (Program* p : {&host, &joiner}) p->steps.starter = boot::wiring::session_starter([this] { return net; });
    joiner.client.open_session_renderer = [this](collab::joined_session::SessionRendererRequest request) {
      // The name is copied here because the call below moves it out of the request.
      viewer_map_names.push_back(request.map_name);
      return replay::window::open_session_renderer({std::move(request.replay_name), std::move(request.map_image_png),
                                                    std::move(request.game_version), nullptr,
                                                    std::move(request.map_name)},
                                                   request.options, {}, nullptr);
    };
  }
  // Asks each session to leave, runs frames until their tasks end, and only then lets go of them.
  // This also runs after a failed assertion, when one or both sessions may never have started.
  void TearDown() override {
    for (Program* p : {&host, &joiner}) {
      for (const auto& session : {p->steps.hosted_session, p->steps.joined_session}) {
        if (session) static_cast<void>(session->commands.try_send(qh_collab_client::command::Leave{}));
      }
    }
    // Ending sessions stop waiting on the clock. With the old count, each pass of until() could
    // sit out its full two seconds for waiters that are gone.
    idle_waiters = 0;
    EXPECT_TRUE(until([&] { return finished(host) && finished(joiner); }));
    boot::wiring::leave_sessions(host.steps);
    boot::wiring::leave_sessions(joiner.steps);
  }
  // A session that was never started counts as finished.
  static bool finished(const Program& p) {
    for (const auto& session : {p.steps.hosted_session, p.steps.joined_session}) {
      if (session && !session->task->finished()) return false;
    }
    return true;
  }

  // Runs both programs' frames, moving the clock on in command-pass steps once the session threads wait,
  // until `done`. The bounds keep a fault from hanging the test; they order nothing.
  bool until(const std::function<bool()>& done) {
    // At most 300 passes of 16 ms, so 4.8 s of manual time. The condition is checked after both
    // programs ran a frame, on the test's own thread, so it may store what it found.
    for (int i = 0; i < 300; ++i) {
      host.frame();
      joiner.frame();
      if (done()) return true;
      const auto give_up = std::chrono::steady_clock::now() + 2s;
      // Time moved on before the session threads wait would be a step they were not yet waiting
      // for. The limit is on the real clock because the manual one stands still here.
      while (clock->timed_waiters() < idle_waiters && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::yield();
      }
      // Work that needs no clock (a handshake, a relay, a shutdown) gets a moment before time moves on.
      const auto settle = std::chrono::steady_clock::now() + 5ms;
      while (std::chrono::steady_clock::now() < settle) {
        host.frame();
        joiner.frame();
        if (done()) return true;
        std::this_thread::yield();
      }
      clock->advance(16ms);
    }
    return false;
  }
  // Copies the token under the lock, since the session state is shared with the session's thread.
  // Empty until the host's session has one.
  std::optional<std::string> token() {
    auto& state = *host.steps.session_state;
    std::lock_guard lock(state.lock);
    return state.token;
  }

  std::shared_ptr<qh_collab_client::transport::ManualClock> clock =
      std::make_shared<qh_collab_client::transport::ManualClock>();
  std::shared_ptr<qh_collab_client::transport::MemoryTransport> net =
      std::make_shared<qh_collab_client::transport::MemoryTransport>(clock);
  // How many timed waits on the clock until() expects before it advances time. A test raises it
  // with each session it starts: 0, then 1 for the host, then 3 with the joiner.
  std::size_t idle_waiters = 0;
  std::vector<std::string> viewer_map_names;  // of every viewer the joiner opened
  Program host{"Alice"};
  Program joiner{"Bob"};
};

TEST_F(CollabSession, AJoinerSeesTheHostsReplayInACollabViewerUntilTheHostClosesIt) {
  host.state->host_pending = true;
  idle_waiters = 1;
  ASSERT_TRUE(until([&] { return host.has_toast("Session started") && token(); }));
  ASSERT_TRUE(host.steps.hosted_session);

  // The blank and the line break stand for a carelessly pasted token; the join has to succeed in
  // spite of them.
  joiner.state->join_token_text = " " + *token() + "\n";
  joiner.state->join_pending = true;
  idle_waiters += 2;
  ASSERT_TRUE(until([&] { return joiner.has_toast("Connected to session") && host.has_toast("Bob joined"); }));
  EXPECT_TRUE(joiner.state->join_token_text.empty());
  // Whoever has the token can join, so it must not show up in the host's toasts.
  for (const Toast& toast : host.state->toasts->copy()) EXPECT_EQ(toast.text.find(*token()), std::string::npos);

  auto window = std::make_shared<replay::session_steps::RendererWindow>();
  window->title = "Replay Renderer - harbour";
  // The window is filled in before it is listed below, so the host's steps first see it ready,
  // with its names and a frame.
  window->shared->with([](replay::window::RendererSharedState& s) {
    s.load_status = replay::window::RendererLoadStatus::make_ready();
    s.replay_name = "20250101_harbour.krevreplay";
    s.game_version = "13.4.0";
    s.map_name = "spaces/20_strait";
    s.frame = replay::window::RendererFrame{};
    s.frame->clock = 12.5F;
    s.frame->commands.emplace_back(replay::window::DrawCommand::TorpedoDot{});
  });
  host.steps.renderer_windows->with([&](auto& list) { list.push_back(window); });

  std::shared_ptr<replay::session_steps::RendererWindow> viewer;
  // Waits for the first frame as well as the window, since the window can be listed before a frame
  // has reached it. The viewer is kept for the checks after it leaves the list.
  ASSERT_TRUE(until([&] {
    const auto listed = joiner.windows();
    if (listed.size() != 1) return false;
    viewer = listed[0];
    auto rx = viewer->shared->with([](replay::window::RendererSharedState& s) { return s.frame_rx; });
    return rx && rx->has_items();
  }));
  EXPECT_EQ(viewer->title, "Collab Viewer - 20250101_harbour.krevreplay");
  EXPECT_EQ(viewer_map_names, std::vector<std::string>{"spaces/20_strait"}) << "the map its size is looked up by";
  EXPECT_TRUE(joiner.has_toast("Host opened replay: 20250101_harbour.krevreplay"));
  auto rx = viewer->shared->with([](replay::window::RendererSharedState& s) { return s.frame_rx; });
  const auto frame = rx->try_recv();
  ASSERT_TRUE(frame);
  // 12.5 is exact in a float, so plain equality holds.
  EXPECT_EQ(frame->clock, 12.5F);
  EXPECT_EQ(frame->commands.size(), 1U);

  // Clearing the flag is how the window is closed; the host's next frames pick it up and tell the
  // joiner.
  window->open->store(false);
  ASSERT_TRUE(until([&] { return joiner.windows().empty() && joiner.has_toast("Host closed a replay"); }));
  EXPECT_FALSE(viewer->open->load());
  EXPECT_TRUE(joiner.steps.joined_session) << "closing a replay does not end the session";
}

// A transport whose bind holds its caller until released: a session that cannot end when it is told to.
class HeldBind final : public qh_collab_client::transport::CollabTransport {
 public:
  std::string_view name() const override { return "held"; }
  // Reports that it was entered, then blocks. The predicate makes a release that came first count
  // too. It ends in an error, so the session gets no endpoint and finishes.
  qh_collab_client::transport::Result<std::shared_ptr<qh_collab_client::transport::Endpoint>> bind(
      const qh_collab_client::transport::EndpointOptions&) override {
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    return std::unexpected(
        qh_collab_client::transport::TransportError{qh_collab_client::transport::ErrorKind::Bind, "released"});
  }
  qh_collab_client::transport::Clock& clock() override { return *qh_collab_client::transport::steady_clock(); }

  // False if no session reached bind within 30 seconds.
  bool wait_entered() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return entered_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
};

TEST(SessionExit, TheExitGoesOnWithoutASessionThatCannotEnd) {
  auto held = std::make_shared<HeldBind>();
  auto steps = std::make_unique<SessionSteps>();
  steps->starter = boot::wiring::session_starter([held] { return held; });
  const qh_collab_protocol::protocol::SessionToken token{
      qh_collab_client::transport::public_key_of(qh_collab_client::transport::generate_secret_key()),
      {qh_collab_client::transport::HostAddress::v4({127, 0, 0, 1}, 4433)}};
  steps->joined_session = steps->starter->start(qh_collab_client::session_config::Join{token.encode(), "Bob", "1.0.2"},
                                                steps->session_state);
  // Kept apart from the steps, which are destroyed before the session ends.
  const auto task = steps->joined_session->task;
  // Leaving before the session is inside bind would not test a session that is stuck.
  ASSERT_TRUE(held->wait_entered());

  // Runs on a second thread so that an endless wait shows as a timeout. That thread uses the
  // steps, so they may be destroyed only once it has returned.
  auto leaving = std::async(std::launch::async, [&] { boot::wiring::leave_sessions(*steps); });
  const bool went_on = leaving.wait_for(30s) == std::future_status::ready;
  EXPECT_FALSE(task->finished());
  // What the program held goes before the session ends: the session owns what it still uses.
  if (went_on) steps.reset();
  // Has to come before both waits below, which could otherwise block for good.
  held->release();
  leaving.wait();
  EXPECT_TRUE(went_on) << "the exit waited for the session without a limit";
  task->wait();
}

}  // namespace

namespace quillhaven {
namespace {

TEST(HostSettings, TheSessionsPortMappingAndStunServerComeFromTheSettings) {
  quillhaven_config::settings::AppSettings settings;
  settings.collab_port = 45678;
  settings.stun_server = "stun.example.org:3478";
  settings.collab_igd_url = "http://192.168.1.1:5000/rootDesc.xml";
  settings.collab_natpmp_gateway = "192.168.1.1";
  qh_collab_client::session_config::Host config;
  boot::wiring::configure_host_from_settings(settings, std::filesystem::path("/data"), config);
  EXPECT_EQ(config.port, 45678);
  EXPECT_EQ(config.stun_server, "stun.example.org:3478");
  ASSERT_TRUE(config.port_mapping);
  EXPECT_EQ(config.port_mapping->igd_description_url, settings.collab_igd_url);
  EXPECT_EQ(config.port_mapping->natpmp_gateway, "192.168.1.1");
  // The record file is the given folder plus a fixed file name.
  EXPECT_EQ(config.port_mapping->record_file, std::filesystem::path("/data/port_mapping.json"));

  // A stored port that is no UDP port leaves the choice to the system; a loopback session asks no router.
  settings.collab_port = 70000;
  qh_collab_client::session_config::Host loopback;
  // Set before the call, which decides by it whether to ask for a port mapping.
  loopback.loopback_only = true;
  boot::wiring::configure_host_from_settings(settings, std::nullopt, loopback);
  // 70000 is above 65535; cut down to 16 bits it would become 4464, a port nobody chose. Zero is
  // expected instead.
  EXPECT_EQ(loopback.port, 0);
  // The router settings are still filled in from above, so it is the loopback flag that leaves the
  // mapping out.
  EXPECT_FALSE(loopback.port_mapping);
}

}  // namespace
}  // namespace quillhaven
