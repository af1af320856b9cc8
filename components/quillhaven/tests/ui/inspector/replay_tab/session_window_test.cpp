// The Session popover: which view shows, the checks before a host or join request, the commands its
// buttons send, what ending and leaving a session clear, the shared board rows, and a headless frame of
// each view.
#include "quillhaven/ui/inspector/replay_tab/session_window.hpp"

#include "../../../replay/session_steps/fakes.hpp"
#include "../../../support/drawn_text.hpp"
#include "../../../support/fake_gui.hpp"
#include "../../../support/headless_imgui.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "qh_collab_protocol/protocol/token.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using namespace quillhaven;
using namespace quillhaven::ui::inspector::replay_tab;
using namespace quillhaven::replay::session_steps;
using quillhaven::state::tab_state::Toast;
using session_fakes::FakeSession;
using session_fakes::make_fake_session;
using Kind = SessionStatus::Kind;
// One message for every way a token can be wrong; what exactly the parser disliked is not shown to
// the user.
const std::string kNotAToken = "This is not a valid session token (it may be cut short)";

// The Ed25519 base point: a key that the token parser accepts.
std::string valid_token() {
  qh_collab_protocol::protocol::SessionToken token;
  token.host_key[0] = 0x58;
  for (std::size_t i = 1; i < token.host_key.size(); ++i) token.host_key[i] = 0x66;
  // The token needs an address only to be complete: these tests encode and parse it and do not
  // connect to it.
  token.addresses.push_back(qh_collab_protocol::protocol::HostAddress::v4({127, 0, 0, 1}, 4433));
  return token.encode();
}

// Ids are not checked for duplicates, and the counting test makes use of that by building two
// users with one id.
SessionUser user(std::uint64_t id, std::string name, PeerRole role) {
  SessionUser out;
  out.user_id = id;
  out.name = std::move(name);
  out.role = role;
  out.color = {200, 60, 60};
  return out;
}

// The fixture keeps one `SessionState` and hands it to the steps, the fake sessions and the
// windows, so a test sees each change from whichever side it comes. `hosted` and `joined` are the
// test's own hold on the fakes, so sent commands can still be read after the steps have let their
// handle go.
class SessionWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    // Replaces the state that the steps were built with, so the code under test and the test's
    // checks look at the same object.
    steps.session_state = session_state;
  }

  // Writes the name and the warning switch under one guard. The switch is written on every call,
  // so a case that leaves it out gets the warning back.
  void set_name(std::string name, bool suppress_warning = false) {
    auto write = state->settings->write();
    state->settings->value().settings.collab_display_name = std::move(name);
    state->settings->value().settings.suppress_p2p_ip_warning = suppress_warning;
  }
  // Copies the texts and empties the list in one locked visit. Each call therefore returns only
  // the toasts raised since the last one, and an empty result means that nothing was said.
  std::vector<std::string> take_toasts() {
    return state->toasts->with([](std::vector<Toast>& toasts) {
      std::vector<std::string> out;
      for (const Toast& toast : toasts) out.push_back(toast.text);
      toasts.clear();
      return out;
    });
  }
  // Makes a session look hosted: the steps get its handle and the shared state gets `kind`. Both
  // matter, because the view is chosen from the status of the hosted session.
  void host(Kind kind) {
    hosted = make_fake_session(session_state);
    steps.hosted_session = hosted->handle;
    std::lock_guard lock(session_state->lock);
    session_state->status.kind = kind;
  }
  // Sets only the handle and leaves the status alone, as the client view needs no more than a
  // joined session.
  void join() {
    joined = make_fake_session(session_state);
    steps.joined_session = joined->handle;
  }
  // Builds a window tied to a session with every binding filled in, so a test can tell which ones
  // were cleared. It is added to the steps' list and also returned, so the test can inspect it
  // whatever happens to the list.
  std::shared_ptr<RendererWindow> bound_window(std::uint64_t replay_id) {
    auto window = std::make_shared<RendererWindow>();
    // The receiving end is dropped on return. The tests ask only whether the sender is set and
    // send no frames through it.
    auto [frames, unused] = peer::make_channel<FrameItem>(2);
    window->shared->with([&](RendererShared& shared) {
      shared.session_replay_id = replay_id;
      shared.session_header_sent = true;
      shared.session = session_state;
      shared.session_frame_tx = frames;
      // Without a hosted session there is no command channel to copy, so the sender stays
      // unconnected.
      shared.session_header_tx = hosted ? hosted->handle->commands : Sender<SessionCommand>{};
      shared.session_versions = {3, 3, 3, 3};
    });
    steps.renderer_windows->with([&](auto& list) { list.push_back(window); });
    return window;
  }

  std::unique_ptr<state::tab_state::TabState> state =
      state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  std::shared_ptr<SessionState> session_state = std::make_shared<SessionState>();
  SessionSteps steps;
  SessionWindowMemory memory;
  std::shared_ptr<FakeSession> hosted;
  std::shared_ptr<FakeSession> joined;
};

TEST(SessionReachability, TheHostIsToldHowJoinersReachItAndWhatToDoWhenTheInternetCannot) {
  using Reach = qh_collab_client::transport::Reachability;
  // The good case: the router has mapped the port, so the host has nothing to do and gets no
  // advice.
  Reach mapped;
  mapped.kind = Reach::Kind::Internet;
  mapped.port = 4433;
  mapped.public_address = qh_collab_client::transport::HostAddress::v4({203, 0, 113, 7}, 4433);
  const auto internet = reachability_text(mapped);
  EXPECT_EQ(internet.line, "Reachable from the internet (router port mapped)");
  EXPECT_TRUE(internet.from_internet);
  EXPECT_TRUE(internet.advice.empty());

  Reach local;
  local.kind = Reach::Kind::LocalOnly;
  local.port = 51234;
  // A fixed port stays the same from session to session, so the advice can name it as the one to
  // forward in the router.
  local.fixed_port = true;
  const auto local_text = reachability_text(local);
  EXPECT_EQ(local_text.line, "Reachable on this network only: the router did not map a port");
  EXPECT_FALSE(local_text.from_internet);
  EXPECT_NE(local_text.advice.find("UDP port 51234"), std::string::npos) << local_text.advice;
  EXPECT_NE(local_text.advice.find("UPnP"), std::string::npos);

  // A port the system picked for this session alone is no port to forward: a fixed one must be set first.
  local.fixed_port = false;
  const auto any_port = reachability_text(local);
  EXPECT_EQ(any_port.advice.find("51234"), std::string::npos) << any_port.advice;
  EXPECT_NE(any_port.advice.find("set a fixed session UDP port in the settings"), std::string::npos) << any_port.advice;
  EXPECT_NE(any_port.advice.find("UPnP"), std::string::npos);
}

TEST(SessionReachability, TheWindowSaysWhyNoPortWasMapped) {
  using Reach = qh_collab_client::transport::Reachability;
  using Reason = qh_collab_client::transport::NoMappingReason;
  // Each cause of a missing mapping has its own sentence, so a host can tell a router that is
  // absent from one that refused. The expected texts are complete, which also catches two reasons
  // being swapped.
  const std::vector<std::pair<Reason, std::string>> cases{
      {Reason::NoRouter, "No UPnP router or NAT-PMP gateway answered."},
      {Reason::RouterNotLocal, "What answered is not a router on this computer's network."},
      {Reason::Refused, "The router refused to map the port."},
      {Reason::BadAnswer, "The router's answer could not be used."},
      {Reason::AddressNotPublic, "The router's public address is a private one: another router stands in front of it."},
      {Reason::NotConfirmed, "The STUN server did not confirm the router's public address."},
      {Reason::Lost, "The router stopped keeping the port mapping."},
      {Reason::NotAsked, ""},
  };
  for (const auto& [reason, text] : cases) {
    SCOPED_TRACE(text);
    Reach local;
    local.kind = Reach::Kind::LocalOnly;
    local.port = 51234;
    local.reason = reason;
    EXPECT_EQ(reachability_text(local).reason, text);
  }
  // With the port mapped there is no failure to explain, so the reason has to be empty.
  Reach mapped;
  mapped.kind = Reach::Kind::Internet;
  mapped.reason = Reason::None;
  EXPECT_TRUE(reachability_text(mapped).reason.empty());
}

// A hosted session that is starting or active decides the view even when a session is joined as
// well. Every other hosted status counts as not hosting, and then the joined session alone
// decides.
TEST(SessionViewChoice, FollowsTheHostedStatusFirstThenTheJoinedSession) {
  struct Case {
    // No value means that nothing is hosted, which is different from a hosted session whose status
    // is `Idle`.
    std::optional<Kind> hosted;
    bool client;
    SessionView view;
  };
  // `Error` with a client gives the client view, so a failed hosting attempt does not hide a
  // session that was joined. `Connecting` belongs to a joining client; on the hosted side it falls
  // through to idle.
  const Case cases[] = {
      {Kind::Starting, true, SessionView::Starting}, {Kind::Starting, false, SessionView::Starting},
      {Kind::Active, true, SessionView::Host},       {Kind::Error, true, SessionView::Client},
      {Kind::Idle, false, SessionView::Idle},        {Kind::Connecting, false, SessionView::Idle},
      {std::nullopt, true, SessionView::Client},     {std::nullopt, false, SessionView::Idle},
  };
  for (const Case& c : cases) {
    std::optional<SessionStatus> status;
    if (c.hosted) status = SessionStatus{*c.hosted, {}};
    // -1 in the failure text stands for "nothing hosted", so it cannot be mistaken for a status,
    // whose numbers start at 0.
    EXPECT_EQ(choose_session_view(status, c.client), c.view)
        << "hosted " << (c.hosted ? static_cast<int>(*c.hosted) : -1) << " client " << c.client;
  }
}

TEST_F(SessionWindow, StartSessionNeedsANameOfMoreThanWhiteSpace) {
  struct Case {
    std::string name;
    bool suppress;
    bool requested;
    bool warning;
  };
  const Case cases[] = {
      {"", false, false, false},
      {" \t\xe3\x80\x80\xc2\xa0", false, false, false},  // ideographic and no-break spaces are white space too
      {"Ann", false, true, true},
      {" Ann ", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One state serves all cases, so the flags left by the case before have to be cleared first.
    state->host_pending = state->show_network_warning = false;
    memory = {};
    set_name(c.name, c.suppress);
    start_session_pressed(*state, memory);
    EXPECT_EQ(state->host_pending, c.requested);
    EXPECT_EQ(state->show_network_warning, c.warning);
    // The error mark beside the name and the request exclude each other: a press either asks for a
    // session or marks the name.
    EXPECT_EQ(memory.collab_display_name_error, !c.requested);
    const std::vector<std::string> expected_toasts =
        c.requested ? std::vector<std::string>{} : std::vector<std::string>{"Enter a display name first"};
    EXPECT_EQ(take_toasts(), expected_toasts);
  }
  std::string stored;
  {
    auto read = state->settings->read();
    stored = state->settings->value().settings.collab_display_name;
  }
  // White space is ignored only for the check. " Ann " passes it, and the setting keeps both
  // blanks.
  EXPECT_EQ(stored, " Ann ") << "the stored name itself stays as typed";
}

// The checks run in a fixed order and stop at the first failure, so the user gets at most one
// message per press.
TEST_F(SessionWindow, PasteAndJoinChecksClipboardThenNameThenToken) {
  const std::string token = valid_token();
  struct Case {
    std::string label;
    std::optional<std::string> clipboard;
    std::string name;
    bool suppress;
    std::vector<std::string> toasts;
    bool requested;
    bool name_error;
  };
  // The order shows where two things are wrong at once. A blank clipboard with no name reports the
  // clipboard and leaves the name unmarked; a blank name with a good token reports the name. A
  // clipboard without text ends the press silently.
  const std::vector<Case> cases = {
      {"no clipboard text", std::nullopt, "", false, {}, false, false},
      {"empty clipboard before empty name", " \r\n\t", "", false, {"Clipboard is empty"}, false, false},
      {"empty name", token, " ", false, {"Enter a display name first"}, false, true},
      {"invalid token", "quillhaven-***", "Ann", false, {kNotAToken}, false, false},
      {"valid token with blanks", " \n " + token + "\t", "Ann", false, {}, true, false},
      {"valid token, warning off", token, "Ann", true, {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    state->join_pending = state->show_network_warning = false;
    state->join_token_text.clear();
    memory = {};
    set_name(c.name, c.suppress);
    paste_and_join_pressed(*state, memory, c.clipboard);
    EXPECT_EQ(take_toasts(), c.toasts);
    EXPECT_EQ(state->join_pending, c.requested);
    EXPECT_EQ(state->show_network_warning, c.requested && !c.suppress);
    // The token is stored trimmed, so " \n " in front and a tab behind are gone. A rejected press
    // leaves the field empty.
    EXPECT_EQ(state->join_token_text, c.requested ? token : std::string());
    EXPECT_EQ(memory.collab_display_name_error, c.name_error);
  }
}

TEST_F(SessionWindow, ARejectedTokenIsToldInWordsWithTheParsersReasonInTheLogOnly) {
  set_name("Ann");
  struct Case {
    const char* name;
    std::string pasted;
  };
  // Dropping the last seven characters keeps the prefix intact, so the parser has to notice the
  // missing end by itself.
  const std::string valid = valid_token();
  const std::vector<Case> cases{
      {"not base64", "quillhaven-SECRETSECRET!"},
      {"cut short", valid.substr(0, valid.size() - 7)},
      {"no prefix", "SECRETSECRET"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Parses the same text here to learn the reason that the log line must contain; the test does
    // not depend on the parser's wording.
    const auto reason = qh_collab_protocol::protocol::SessionToken::parse(c.pasted);
    ASSERT_FALSE(reason);
    // Made anew for each case and limited to one log category, so exactly one line is expected
    // each time.
    qh_test::LogCapture log({"quillhaven::ui::collab"});
    paste_and_join_pressed(*state, memory, c.pasted);
    EXPECT_EQ(take_toasts(), std::vector<std::string>{kNotAToken});
    const std::vector<std::string> lines = log.messages();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find(reason.error().message), std::string::npos) << lines[0];
    // Two of the pasted texts contain this word, so a log line that quoted what was pasted would
    // be caught. A token lets its holder join, which is why it must not end up in a log.
    EXPECT_EQ(lines[0].find("SECRET"), std::string::npos) << lines[0];
    EXPECT_FALSE(state->join_pending);
  }
}

TEST_F(SessionWindow, PermissionsAreWrittenTogetherAndSentOnce) {
  host(Kind::Active);
  // The two values differ, so a mix-up between them would show both in the state and in the
  // command.
  write_permissions(steps, true, false);
  {
    std::lock_guard lock(session_state->lock);
    EXPECT_TRUE(session_state->annotations_locked);
    EXPECT_FALSE(session_state->settings_locked);
  }
  // Both switches travel in one command, so joiners never get a state in which only one of them
  // has changed.
  const auto sent = hosted->commands_of<command::SetPermissions>();
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_TRUE(sent[0].annotations_locked);
  EXPECT_FALSE(sent[0].settings_locked);

  reset_client_overrides(steps);
  EXPECT_EQ(hosted->commands_of<command::ResetClientOverrides>().size(), 1U);

  // A session task that is gone drops the command; the state still takes the values.
  hosted->close();
  write_permissions(steps, false, true);
  // Holds the lock until the end of the test, which is possible because nothing after it needs the
  // session state.
  std::lock_guard lock(session_state->lock);
  EXPECT_TRUE(session_state->settings_locked);
}

TEST_F(SessionWindow, EndingAHostedSessionClearsOnlyTheSessionsPeopleAndWindows) {
  // Ending has to work with and without a handle. In the second round the session is already gone,
  // so no command can be sent, but the shared state and the windows must be cleared all the same.
  for (const bool with_session : {true, false}) {
    SCOPED_TRACE(with_session ? "Stop" : "Cancel after the handle went");
    hosted.reset();
    steps.hosted_session.reset();
    if (with_session) host(Kind::Active);
    // Removes the windows of the round before; otherwise the final count would be 4 and not 2.
    steps.renderer_windows->with([](auto& list) { list.clear(); });
    const auto first = bound_window(5);
    const auto second = bound_window(6);
    {
      std::lock_guard lock(session_state->lock);
      // Leaves an old message behind the status. In the first round the kind is then set to active
      // while the message stays, so comparing with a default status proves that both were reset.
      session_state->status = SessionStatus::failed("old text");
      if (with_session) session_state->status.kind = Kind::Active;
      session_state->users = {user(1, "Me", PeerRole::Host), user(2, "Ann", PeerRole::Peer)};
      session_state->cursors.resize(2);
      session_state->open_replays.resize(1);
      session_state->token = "quillhaven-abc";
      session_state->my_user_id = 1;
      // The id, the role, both locks and the boards are given values other than their defaults.
      // They must survive the end of the session, and a default could not show that.
      session_state->role = PeerRole::CoHost;
      session_state->annotations_locked = true;
      session_state->settings_locked = true;
      session_state->boards[9].title = "Plan";
    }
    end_hosted_session(steps);
    // The fake is still held by the test although the steps have dropped it, so the command it
    // received can be read.
    if (with_session) {
      EXPECT_EQ(hosted->commands_of<command::Leave>().size(), 1U);
    }
    EXPECT_EQ(steps.hosted_session, nullptr);
    {
      std::lock_guard lock(session_state->lock);
      EXPECT_EQ(session_state->status, SessionStatus{});
      EXPECT_TRUE(session_state->users.empty());
      EXPECT_TRUE(session_state->cursors.empty());
      EXPECT_TRUE(session_state->open_replays.empty());
      EXPECT_FALSE(session_state->token.has_value());
      EXPECT_EQ(session_state->my_user_id, 1U);
      EXPECT_EQ(session_state->role, PeerRole::CoHost);
      EXPECT_TRUE(session_state->annotations_locked);
      EXPECT_TRUE(session_state->settings_locked);
      EXPECT_EQ(session_state->boards.size(), 1U);
    }
    // Every binding has to go, not just the replay id. A sender left in a window would keep it
    // tied to a session that has ended.
    for (const auto& window : {first, second}) {
      window->shared->with([](RendererShared& shared) {
        EXPECT_FALSE(shared.session_replay_id.has_value());
        EXPECT_FALSE(shared.session_header_sent);
        EXPECT_EQ(shared.session, nullptr);
        EXPECT_FALSE(static_cast<bool>(shared.session_frame_tx));
        EXPECT_FALSE(static_cast<bool>(shared.session_header_tx));
      });
    }
    EXPECT_EQ(steps.renderer_windows->with([](auto& list) { return list.size(); }), 2U) << "windows stay open";
  }
}

// Leaving is narrower than ending: it sends the command and drops the handle, while status,
// members and window bindings stay as they were.
TEST_F(SessionWindow, LeavingSendsLeaveAndDropsOnlyTheJoinedSession) {
  join();
  const auto window = bound_window(5);
  {
    std::lock_guard lock(session_state->lock);
    session_state->status.kind = Kind::Active;
    session_state->users = {user(1, "Host", PeerRole::Host)};
  }
  leave_session(steps);
  EXPECT_EQ(joined->commands_of<command::Leave>().size(), 1U);
  EXPECT_EQ(steps.joined_session, nullptr);
  {
    std::lock_guard lock(session_state->lock);
    EXPECT_EQ(session_state->status.kind, Kind::Active);
    EXPECT_EQ(session_state->users.size(), 1U);
  }
  // The window still carries its replay id, unlike after `end_hosted_session`, which clears it.
  window->shared->with([](RendererShared& shared) { EXPECT_EQ(shared.session_replay_id, 5U); });
  leave_session(steps);  // nothing left to leave
}

TEST_F(SessionWindow, ThePromotionToastFollowsOnlyASendTheSessionTook) {
  const SessionUser ann = user(2, "Ann", PeerRole::Peer);
  // Without a hosted session there is nobody to send to, and the result is false without any
  // toast.
  EXPECT_FALSE(promote_to_cohost(*state, steps, ann)) << "no hosted session";
  EXPECT_TRUE(take_toasts().empty());

  host(Kind::Active);
  EXPECT_TRUE(promote_to_cohost(*state, steps, ann));
  const auto sent = hosted->commands_of<command::PromoteToCoHost>();
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0].user_id, 2U);
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Promoted Ann to co-host"});

  // The handle is still there but its channel is closed, so the send itself fails. The toast has
  // to depend on the send, not on the handle being present.
  hosted->close();
  EXPECT_FALSE(promote_to_cohost(*state, steps, ann));
  EXPECT_TRUE(take_toasts().empty()) << "a promotion the session never got is not confirmed";
}

TEST(SessionTexts, CountsLinksOwnersAndBoardTitles) {
  quillhaven_i18n::set_current_locale("en");
  const std::vector<SessionUser> users = {user(1, "Me", PeerRole::Host), user(2, "Ann", PeerRole::Peer),
                                          user(2, "Ann again", PeerRole::Peer)};
  // The count leaves out the local id and does not merge duplicates: of three entries one is the
  // local user, which makes 2.
  EXPECT_EQ(connected_count(users, 1), 2U);
  EXPECT_EQ(connected_count({user(1, "Me", PeerRole::Host)}, 1), 0U);
  EXPECT_EQ(connected_count_text(0), "0 connected");
  // The first entry with the id wins, so "Ann again" is not used. An id that nobody has gives a
  // fixed word in place of a name.
  EXPECT_EQ(owner_name(users, 2), "Ann");
  EXPECT_EQ(owner_name(users, 3), "unknown");
  // The slash that ends the base is not doubled. The token comes after the `#`, a part of the
  // address that a browser does not send to the server.
  EXPECT_EQ(web_link("https://web.example/", "quillhaven-abc"),
            "https://web.example/quillhaven/tactics/#quillhaven-abc");

  struct Case {
    std::string title, display_name, map_name, expected;
  };
  // The rows follow the fallback order: the board's own title, then the map's display name, then
  // its raw name, and last the bare words without a dash.
  const Case cases[] = {
      {"Plan A", "Ocean", "spaces/ocean", "Plan A"},
      {"", "Ocean", "spaces/ocean", "Tactics Board \xe2\x80\x94 Ocean"},
      {"", "", "spaces/ocean", "Tactics Board \xe2\x80\x94 spaces/ocean"},
      {"", "", "", "Tactics Board"},
  };
  for (const Case& c : cases) {
    SharedBoard board;
    board.title = c.title;
    board.display_name = c.display_name;
    board.map_name = c.map_name;
    EXPECT_EQ(shared_board_title(board), c.expected);
  }
}

TEST(SessionTexts, BoardRowTitlesAreCutAtACharacterBoundary) {
  const std::string ellipsis = "\xe2\x80\xa6";
  // The row begins with a glyph from the private use area and a space; neither counts towards the
  // length limit of the title.
  const std::string map = "\xee\x8c\x9a ";
  struct Case {
    std::string label, title, shown;
  };
  // Up to 40 bytes stay whole; a longer title keeps at most 39 bytes and gets an ellipsis. With 38
  // letters and a euro sign the title has 38 + 3 = 41 bytes, and a cut at 39 would split the sign,
  // so it moves back to 38. The stray bytes offer no character start to go back to, so there the
  // cut stays at 39.
  const Case cases[] = {
      {"40 ASCII bytes", std::string(40, 'a'), std::string(40, 'a')},
      {"41 ASCII bytes", std::string(41, 'a'), std::string(39, 'a') + ellipsis},
      {"38 ASCII and a euro sign", std::string(38, 'a') + "\xe2\x82\xac", std::string(38, 'a') + ellipsis},
      {"a cut-off sequence across byte 39", std::string(38, 'a') + "\xe2\x82" + "bb", std::string(38, 'a') + ellipsis},
      {"stray continuation bytes", std::string(45, '\x80'), std::string(39, '\x80') + ellipsis},
      {"a lead byte at the very end", std::string(40, 'a') + "\xf0", std::string(39, 'a') + ellipsis},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shared_board_row_text(c.title, "Ann"), map + c.shown + " (Ann)") << c.label;
  }
}

// Adds what opening a shared board needs: a switch for game data, a board factory and one shared
// board with the id 7.
class SharedBoardOpening : public SessionWindow {
 protected:
  void SetUp() override {
    SessionWindow::SetUp();
    // Reads the member on each call, so a test can turn the game data off and on after the setup.
    steps.has_current_build_data = [this] { return game_data; };
    steps.make_board = [](std::uint64_t id, const SharedBoard&) {
      auto board = std::make_shared<TacticsBoard>();
      board->board_id = id;
      return board;
    };
    std::lock_guard lock(session_state->lock);
    // Indexing creates the board if it is missing. The lock taken just before lasts until the end
    // of the setup.
    session_state->boards[7].title = "Plan";
    session_state->boards[7].owner_id = 2;
  }
  std::size_t boards() {
    return steps.tactics_boards->with([](auto& list) { return list.size(); });
  }
  bool game_data = true;
};

TEST_F(SharedBoardOpening, OpensAtMostFourBoardsAndOnlyWithGameData) {
  const SharedBoardEntry entry{7, 2, "Plan"};
  game_data = false;
  EXPECT_EQ(open_shared_board(steps, entry, nullptr), BoardOpening::NoGameData);
  EXPECT_EQ(boards(), 0U);
  game_data = true;
  // The same entry is opened four times and succeeds each time. The limit counts open boards and
  // does not look at whether they show the same one.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(open_shared_board(steps, entry, nullptr), BoardOpening::Opened);
  EXPECT_EQ(open_shared_board(steps, entry, nullptr), BoardOpening::TooManyBoards);
  EXPECT_EQ(boards(), 4U);
  const auto board = steps.tactics_boards->with([](auto& list) { return list.front(); });
  EXPECT_EQ(board->board_id, 7U);
  EXPECT_FALSE(static_cast<bool>(board->session_command_tx)) << "no session: an unconnected board";
  EXPECT_EQ(board->session, nullptr);

  // The list is emptied first, because with four boards still open the limit could be the answer
  // in place of the missing factory.
  steps.make_board = nullptr;
  steps.tactics_boards->with([](auto& list) { list.clear(); });
  EXPECT_EQ(open_shared_board(steps, entry, nullptr), BoardOpening::NotAvailable);
}

TEST_F(SharedBoardOpening, ABoardOpenedDuringASessionIsJoinedToIt) {
  join();
  // `board_session` takes the connection from the steps, where `join` has put it. With null in its
  // place, as in the test before, the board stays unconnected.
  ASSERT_EQ(open_shared_board(steps, {7, 2, "Plan"}, board_session(steps)), BoardOpening::Opened);
  const auto board = steps.tactics_boards->with([](auto& list) { return list.front(); });
  EXPECT_TRUE(static_cast<bool>(board->session_command_tx));
  EXPECT_TRUE(static_cast<bool>(board->collab_local_tx));
  EXPECT_EQ(board->session, session_state);
}

// One headless frame of the popover, with what it drew as text.
class SessionWindowFrame : public SessionWindow {
 protected:
  // The log is opened and read inside the window, and the text is copied before the log is
  // finished, which empties the buffer.
  std::string frame() {
    SessionWindowContext context{*state, steps, client, gui, memory, clipboard};
    std::string text;
    imgui.frame([&] {
      qh_test::in_plain_window([&] {
        ImGui::LogToBuffer();
        collab_session_window(context);
        text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
      });
    });
    return text;
  }
  // Draws once to find where the label is on screen, then clicks its centre, so no test needs
  // fixed coordinates. A missing label ends only this helper: the failure is recorded and the
  // calling test goes on.
  void click(std::string_view label) {
    SessionWindowContext context{*state, steps, client, gui, memory, clipboard};
    const auto draw = [&] { qh_test::in_plain_window([&] { collab_session_window(context); }); };
    imgui.frame(draw);
    const auto at = qh_test::drawn_text_centre(label);
    ASSERT_TRUE(at) << label;
    imgui.click(draw, *at);
  }
  static bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

  qh_test::HeadlessImGui imgui;
  collab::joined_session::CollabClientSteps client;
  std::shared_ptr<qh_test::FakeGui> gui = qh_test::make_fake_gui();
  std::vector<std::string> copied;
  // Reading gives no text, and each copied text is collected in `copied`, so the system's
  // clipboard is not touched.
  SessionClipboard clipboard{[] { return std::optional<std::string>(); },
                             [this](const std::string& text) { copied.push_back(text); }};
};

TEST_F(SessionWindowFrame, IdleViewOffersNameHostAndJoin) {
  // Set by hand in place of a refused press, so the frame has to show the request for a name as
  // well.
  memory.collab_display_name_error = true;
  const std::string text = frame();
  for (const char* part : {"Please enter a display name", "Display name:", "Host a Session", "Start Session",
                           "Join a Session", "Paste token & join"}) {
    EXPECT_TRUE(has(text, part)) << part << " in " << text;
  }
}

TEST_F(SessionWindowFrame, StartingShowsOnlyTheStartingRow) {
  host(Kind::Starting);
  // A session is joined too, so the missing client heading shows that a starting hosted session
  // takes precedence.
  join();
  const std::string text = frame();
  EXPECT_TRUE(has(text, "Starting session\xe2\x80\xa6"));
  EXPECT_TRUE(has(text, "Cancel"));
  EXPECT_FALSE(has(text, "Connected to Session"));
  EXPECT_FALSE(has(text, "Display name:"));
}

TEST_F(SessionWindowFrame, HostViewShowsTokenMembersAndPermissionsAndStopEndsIt) {
  host(Kind::Active);
  {
    std::lock_guard lock(session_state->lock);
    session_state->my_user_id = 1;
    session_state->token = "quillhaven-secret";
    // The second name holds format marks and the `##` after which ImGui hides the rest of a label.
    // It has to appear exactly as typed, so names must not be used as a format or as a widget's
    // label. Three users less the local one make "2 connected".
    session_state->users = {user(1, "Me", PeerRole::Host), user(2, "%s%n##evil", PeerRole::Peer),
                            user(3, "Cleo", PeerRole::CoHost)};
  }
  const std::string text = frame();
  for (const char* part : {"Session Active", "Stop", "Session Token:", "Copy Web Link", "2 connected", "%s%n##evil",
                           "Cleo", "Permissions", "Lock Annotations", "Lock Settings", "Reset Client Overrides"}) {
    EXPECT_TRUE(has(text, part)) << part << " in " << text;
  }
  EXPECT_FALSE(has(text, "quillhaven-secret")) << "the token is masked";
  EXPECT_FALSE(has(text, "Me\n")) << "the local member has no promote row";

  click("Copy Web Link");
  // The copied link carries the full token although the window shows it masked, since a masked one
  // would be of no use to a joiner.
  EXPECT_EQ(copied, std::vector<std::string>{web_link(kDefaultWebClientBase, "quillhaven-secret")});
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Web link copied to clipboard"});

  // The button's last glyph touches its clip edge and is cut, so it is found by its first three.
  click("Sto");
  // The handle is dropped within the click, and the command is read from the fake that the test
  // still holds.
  EXPECT_EQ(steps.hosted_session, nullptr);
  EXPECT_EQ(hosted->commands_of<command::Leave>().size(), 1U);
  EXPECT_TRUE(has(frame(), "Start Session")) << "the next frame is idle again";
}

TEST_F(SessionWindowFrame, HostViewSaysWhyTheRouterMappedNoPortAndFollowsAChange) {
  using Reach = qh_collab_client::transport::Reachability;
  host(Kind::Active);
  Reach reach;
  reach.kind = Reach::Kind::LocalOnly;
  reach.port = 51234;
  reach.fixed_port = true;
  reach.reason = qh_collab_client::transport::NoMappingReason::RouterNotLocal;
  reach.detail = "127.0.0.1 is not a device on this computer's network";
  {
    // The lock is released at the end of the block, before the frame, which needs the same state
    // to draw.
    std::lock_guard lock(session_state->lock);
    session_state->token = "quillhaven-secret";
    session_state->reachability = reach;
  }
  std::string text = frame();
  EXPECT_TRUE(has(text, "Reachable on this network only")) << text;
  EXPECT_TRUE(has(text, "What answered is not a router on this computer's network.")) << text;
  EXPECT_TRUE(has(text, "UDP port 51234")) << text;
  // A renewal that loses the mapping shows at the next frame, without input.
  reach.reason = qh_collab_client::transport::NoMappingReason::Lost;
  {
    std::lock_guard lock(session_state->lock);
    session_state->reachability = reach;
  }
  // The new reason replaces the old one and is not added to it, so the earlier sentence has to be
  // gone.
  text = frame();
  EXPECT_TRUE(has(text, "The router stopped keeping the port mapping.")) << text;
  EXPECT_FALSE(has(text, "What answered is not a router")) << text;
  // A port the system picked is not named as one to forward.
  reach.fixed_port = false;
  {
    std::lock_guard lock(session_state->lock);
    session_state->reachability = reach;
  }
  text = frame();
  EXPECT_FALSE(has(text, "UDP port 51234")) << text;
  EXPECT_TRUE(has(text, "set a fixed session UDP port in the settings")) << text;
}

// The token row and the web link depend on there being a token to show. The rest of the host view,
// such as the member count, is drawn all the same.
TEST_F(SessionWindowFrame, HostViewWithoutATokenLeavesTheTokenRowsOut) {
  host(Kind::Active);
  {
    std::lock_guard lock(session_state->lock);
    session_state->token = "";
  }
  const std::string text = frame();
  EXPECT_FALSE(has(text, "Session Token:"));
  EXPECT_FALSE(has(text, "Copy Web Link"));
  EXPECT_TRUE(has(text, "0 connected"));
}

TEST_F(SessionWindowFrame, ClientViewShowsMembersAndSharedWindows) {
  join();
  {
    std::lock_guard lock(session_state->lock);
    // The local id picks the row that gets "(you)"; the name "Me" plays no part in that.
    session_state->my_user_id = 2;
    session_state->role = PeerRole::Peer;
    session_state->users = {user(1, "Host", PeerRole::Host), user(2, "Me", PeerRole::Peer)};
  }
  std::string text = frame();
  EXPECT_TRUE(has(text, "Connected to Session"));
  EXPECT_TRUE(has(text, "Leave"));
  EXPECT_TRUE(has(text, "(you)"));
  EXPECT_FALSE(has(text, "Shared Windows")) << "nothing shared yet";

  {
    std::lock_guard lock(session_state->lock);
    session_state->boards[7].title = "Plan";
    // No member has the id 9, so the row names its owner as unknown and is still listed.
    session_state->boards[7].owner_id = 9;
    ReplayInfo replay;
    replay.replay_id = 4;
    replay.replay_name = "Islands";
    session_state->open_replays.push_back(replay);
  }
  text = frame();
  EXPECT_TRUE(has(text, "Shared Windows"));
  EXPECT_TRUE(has(text, "Islands"));
  EXPECT_TRUE(has(text, "Plan (unknown)"));
  EXPECT_FALSE(has(text, "Open for everyone")) << "a plain client never opens boards for everyone";

  {
    std::lock_guard lock(session_state->lock);
    // The role is read on each frame, so a promotion during the session brings up the button
    // without reopening the popover.
    session_state->role = PeerRole::CoHost;
  }
  EXPECT_TRUE(has(frame(), "Open for everyone"));
}

}  // namespace
