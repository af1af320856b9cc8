// The session requests that journeys set through the environment: when the host and join requests are raised,
// with or without the network warning, and what the join reads from its token file.
#include "quillhaven/boot/wiring/session_requests.hpp"

#include "../../support/headless_imgui.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/replay/session_steps/install.hpp"

#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace quillhaven;
namespace fs = std::filesystem;

// Each test makes its hook with requests() and calls before_start or after_start by hand, as a
// frame would, then checks the state and the reported lines.
class SessionRequestsTest : public ::testing::Test {
 protected:
  // The hook reports through a callback that writes to this fixture's lines, so it must not
  // outlive the fixture.
  boot::wiring::SessionRequests requests(boot::wiring::SessionRequestOptions options) {
    return boot::wiring::SessionRequests(std::move(options),
                                         [this](const std::string& line) { lines.push_back(line); });
  }
  void suppress_warning(bool suppressed) {
    auto write = state->settings->write();
    state->settings->value().settings.suppress_p2p_ip_warning = suppressed;
  }

  krev_core::TempDir temp;
  std::unique_ptr<state::tab_state::TabState> state =
      state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  std::vector<std::string> lines;
};

TEST_F(SessionRequestsTest, HostingIsAskedForOnceAtTheFirstFrameWithTheWarningUnlessSwitchedOff) {
  for (const bool suppressed : {false, true}) {
    SCOPED_TRACE(suppressed);
    // The state is shared by both rounds, so the flags raised in the first must be lowered before
    // the second.
    state->host_pending = state->show_network_warning = false;
    suppress_warning(suppressed);
    // A new hook for each round: it remembers that it has already asked, so the first round's hook
    // would stay silent in the second.
    auto hook = requests({.host_token_file = temp.path() / "token"});
    hook.before_start(*state);
    EXPECT_TRUE(state->host_pending);
    EXPECT_EQ(state->show_network_warning, !suppressed);
    EXPECT_FALSE(state->join_pending);
    // Taken by the frame's start; a later frame asks nothing again.
    state->host_pending = state->show_network_warning = false;
    hook.before_start(*state);
    EXPECT_FALSE(state->host_pending || state->show_network_warning);
  }
}

// The file goes through three states: missing, empty and filled. Only the last may raise the
// request, so a file caught between its creation and its first write is not taken for an empty
// token.
TEST_F(SessionRequestsTest, JoiningWaitsForATokenFileWithContentThenAsksOnce) {
  const fs::path file = temp.path() / "join-token";
  auto hook = requests({.join_token_file = file});
  hook.before_start(*state);
  EXPECT_FALSE(state->join_pending);
  std::ofstream(file).flush();  // there, but still empty
  hook.before_start(*state);
  EXPECT_FALSE(state->join_pending);

  std::ofstream(file) << "qh1-token-text\n";
  // The temporary stream closes at the end of the statement, so the hook finds the complete text.
  hook.before_start(*state);
  EXPECT_TRUE(state->join_pending);
  EXPECT_TRUE(state->show_network_warning);
  // The frame's start trims it, as it does a pasted token.
  EXPECT_EQ(state->join_token_text, "qh1-token-text\n");
  EXPECT_FALSE(state->host_pending);

  // Stands for the frame's start taking the request. The token file is still there with its text,
  // so only the hook's own memory keeps it from asking again.
  state->join_pending = state->show_network_warning = false;
  state->join_token_text.clear();
  hook.before_start(*state);
  EXPECT_FALSE(state->join_pending);
  EXPECT_TRUE(state->join_token_text.empty());
  // The first line is read only when the check fails, and then there is one, so front() is never
  // called on an empty list.
  EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST_F(SessionRequestsTest, NothingIsAskedWithoutTheVariables) {
  auto hook = requests({});
  hook.before_start(*state);
  EXPECT_FALSE(state->host_pending || state->join_pending || state->show_network_warning);
}

// Once the hosted session is online: the token goes to its file once, owner-only, and is never reported.
TEST_F(SessionRequestsTest, TheTokenIsWrittenOwnerOnlyOnceTheSessionIsOnline) {
  const fs::path file = temp.path() / "host-token";
  auto hook = requests({.host_token_file = file});
  replay::session_steps::SessionSteps steps;
  // A hosted session exists from here on, but the session state holds no token yet. That must not
  // be enough for the file to be written.
  steps.hosted_session = std::make_shared<replay::session_steps::CollabSession>();
  hook.after_start(steps);
  EXPECT_FALSE(fs::exists(file)) << "written before the session was online";

  const std::string token = "qh1-secret-token";
  {
    // The session state is shared, so the token is set under its lock. The block frees the lock
    // before after_start runs, which looks at the same state.
    std::lock_guard lock(steps.session_state->lock);
    steps.session_state->token = token;
  }
  hook.after_start(steps);
  std::ifstream in(file);
  // The file must hold the token and nothing else, not even a line end.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), token);
  // The mask leaves only the permission bits for owner, group and others, and the result must be
  // exactly read and write for the owner.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // A later token (none is expected) does not rewrite the file.
  {
    std::lock_guard lock(steps.session_state->lock);
    steps.session_state->token = "qh1-other";
  }
  hook.after_start(steps);
  std::ifstream again(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), token);
  // Both tokens used here begin with "qh1-", so this one search finds either of them in a reported
  // line.
  for (const auto& line : lines) EXPECT_EQ(line.find("qh1-"), std::string::npos) << line;
}

// The marks go once, on the joined session's action queue, after their file appears.
TEST_F(SessionRequestsTest, APingAndAnAnnotationAreSentOnceTheMarksFileExists) {
  const fs::path file = temp.path() / "marks.png";
  auto hook = requests({.marks_file = file});
  replay::session_steps::SessionSteps steps;
  auto [actions, taken] = qh_collab_client::make_channel<qh_collab_client::SessionAction>();
  steps.joined_session = std::make_shared<replay::session_steps::CollabSession>();
  // The session gets the sending end of the channel and the test keeps the receiving end, so
  // whatever the hook sends can be read back without a network.
  steps.joined_session->actions = actions;
  {
    std::lock_guard lock(steps.session_state->lock);
    // The annotation must carry this id as its owner, which is checked at the end.
    steps.session_state->my_user_id = 7;
  }
  hook.after_start(steps);
  EXPECT_FALSE(taken.try_recv().has_value());

  // The file's existence is the signal. The two calls after it would give four actions if the
  // marks were sent each time, and two are expected: the ping first, then the annotation.
  std::ofstream(file) << "png";
  hook.after_start(steps);
  hook.after_start(steps);
  std::vector<qh_collab_client::SessionAction> sent;
  while (auto action = taken.try_recv()) sent.push_back(std::move(*action));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<qh_collab_client::action::Ping>(sent[0]));
  const auto* annotation = std::get_if<qh_collab_client::action::Annotation>(&sent[1]);
  ASSERT_NE(annotation, nullptr);
  const auto* set = std::get_if<qh_collab_client::annotation_op::Set>(&annotation->op);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->owner, 7u);
  EXPECT_FALSE(set->board_id.has_value()) << "the replay's own layer";
}

// What the session state holds of the others is reported as it changes: members, their pings by name (not one's
// own), and the replay's annotation count.
TEST_F(SessionRequestsTest, TheSessionStateIsReportedAsItChanges) {
  // This marks file never appears, so no marks are sent and the lines hold only the reports on the
  // session state.
  auto hook = requests({.marks_file = temp.path() / "never"});
  replay::session_steps::SessionSteps steps;
  auto& session = *steps.session_state;
  const auto at = qh_collab_client::transport::TimePoint{} + std::chrono::seconds(100);
  {
    std::lock_guard lock(session.lock);
    session.my_user_id = 1;
    for (const auto& [name, id] : {std::pair("Harbour", 1), {"Tern", 2}}) {
      qh_collab_client::SessionUser user;
      user.name = name;
      user.user_id = static_cast<std::uint64_t>(id);
      session.users.push_back(user);
    }
    // This ping comes from user 1, who is the local user here, so it is left out. The next one, a
    // millisecond later, belongs to user 2 and is reported as "ping from Tern".
    session.pings.push_back({.created_at = at, .user_id = 1});
    session.pings.push_back({.created_at = at + std::chrono::milliseconds(1), .user_id = 2});
    session.replay_annotations.emplace();
    session.replay_annotations->set(5, qh_collab_protocol::protocol::annotation::Line{}, 2);
    session.replay_annotations_revision = 1;
  }
  hook.after_start(steps);
  // Nothing has changed since the call before, so this one must add no lines.
  hook.after_start(steps);
  EXPECT_EQ(lines, (std::vector<std::string>{"session state: 2 member(s)", "session state: 1 replay annotation(s)",
                                             "session state: ping from Tern"}));
}

// A shared board is reported whenever its map, capture points or annotations change, once per change.
TEST_F(SessionRequestsTest, SharedBoardsAreReportedAsTheyChange) {
  auto hook = requests({.marks_file = temp.path() / "never"});
  replay::session_steps::SessionSteps steps;
  auto& session = *steps.session_state;
  // Both edits go to board 9 under the session's lock, which is released before the hook reads the
  // state.
  const auto edit = [&](auto&& change) {
    std::lock_guard lock(session.lock);
    change(session.boards[9]);
  };
  edit([](qh_collab_client::SharedBoard& board) { board.map_name = "spaces/20_strait"; });
  hook.after_start(steps);
  hook.after_start(steps);
  // A capture point and an annotation arrive in one edit, between two calls of the hook, so they
  // make one new line with both counts and not two.
  edit([](qh_collab_client::SharedBoard& board) {
    board.cap_points.push_back({});
    board.annotations.set(5, qh_collab_protocol::protocol::annotation::Line{}, 2);
  });
  hook.after_start(steps);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "session state: board spaces/20_strait with 0 capture point(s) and 0 annotation(s)",
                       "session state: board spaces/20_strait with 1 capture point(s) and 1 annotation(s)"}));
}

// Records what the frame's session start asks for, and starts nothing.
class RecordingStarter final : public replay::session_steps::SessionStarter {
 public:
  // Keeps the configuration and returns an empty session, so the frame carries on as if hosting
  // had begun. The session state is left alone, which lets the test decide when the token appears.
  std::shared_ptr<replay::session_steps::CollabSession> start(
      qh_collab_client::SessionConfig config, std::shared_ptr<replay::session_steps::SessionState>) override {
    configs.push_back(std::move(config));
    return std::make_shared<replay::session_steps::CollabSession>();
  }
  std::vector<qh_collab_client::SessionConfig> configs;
};

// Installed in the program's frame: hosting starts through the frame's own request, on the loopback address
// only, and the token reaches its file once the session is online.
TEST_F(SessionRequestsTest, TheProgramsFrameHostsOnLoopbackAndWritesTheToken) {
  app::shell::App app(
      state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); }));
  {
    auto write = app.state->settings->write();
    // With the warning switched off, nothing has to be confirmed first, and the host request can
    // start within the first frame.
    app.state->settings->value().settings.suppress_p2p_ip_warning = true;
  }
  auto steps = std::make_shared<replay::session_steps::SessionSteps>();
  auto starter = std::make_shared<RecordingStarter>();
  // The steps and the test share the starter, so the test can read the recorded configurations
  // after each frame.
  steps->starter = starter;
  replay::session_steps::install_session_steps(app, steps);
  const fs::path file = temp.path() / "host-token";
  boot::wiring::install_session_requests(app, steps, {.host_token_file = file, .loopback_only = true});

  qh_test::HeadlessImGui gui;
  gui.frame([&] { app.frame_logic({}); });
  ASSERT_EQ(starter->configs.size(), 1u);
  const auto* host = std::get_if<qh_collab_client::session_config::Host>(&starter->configs[0]);
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(host->loopback_only);
  EXPECT_FALSE(fs::exists(file));

  {
    // Plays the part of the network: a token in the shared state is what marks the session as
    // online.
    std::lock_guard lock(steps->session_state->lock);
    steps->session_state->token = "qh1-online";
  }
  // The second frame has two things to show: the token is now written to its file, and hosting is
  // not asked for again.
  gui.frame([&] { app.frame_logic({}); });
  EXPECT_EQ(starter->configs.size(), 1u) << "asked to host once";
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "qh1-online");
}

}  // namespace
