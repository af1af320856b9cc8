// The network warning, the start of joined and hosted sessions, and the hosted session's events.
#include "../../support/headless_imgui.hpp"
#include "../../support/cjk_glyphs.hpp"
#include "../../support/drawn_text.hpp"
#include "../../support/imgui_windows.hpp"
#include "fakes.hpp"
#include "quillhaven/replay/session_steps/install.hpp"
#include "quillhaven_i18n/locale_scope.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace {

using namespace quillhaven;
using namespace session_fakes;
using quillhaven::state::tab_state::Toast;

// Drives run_session_start and run_hosted_session_events one frame at a time against a fake
// starter, then checks the tab state, the session handles and the toasts. A test sets the pending
// flags on the TabState, picks the warning's answer through next_answer and draws a frame; the
// starter records its configs and sessions in call order, so a handle in steps can be traced back
// to the start that made it. HostedEvents hosts a session through the same fixture first and then
// feeds events into it. Later tests measure the real warning body, and the last one runs the steps
// installed in an App.
class SessionStart : public ::testing::Test {
 protected:
  // The steps get the fixture's own starter and session state, so tests can see through their own
  // pointers what a step did. The locale is fixed because some expected texts are literal English.
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    steps.starter = starter;
    steps.session_state = session_state;
  }
  // One frame of the step; the body reports what `next_answer` says.
  void frame() {
    // next_answer is read while the body is drawn, so a test changes the answer between frames.
    // None leaves both flags false, which keeps the warning open.
    gui.frame([&] {
      run_session_start(*state, steps, [&](cfg::SettingsHandle&, bool& go_on, bool& cancel) {
        go_on = next_answer == Answer::Continue;
        cancel = next_answer == Answer::Cancel;
      });
    });
  }
  std::vector<Toast> toasts() const { return state->toasts->copy(); }

  enum class Answer { None, Continue, Cancel };
  // The answer holds for all later frames until a test changes it, so tests put it back to None
  // before checking that nothing more happens.
  Answer next_answer = Answer::None;
  qh_test::HeadlessImGui gui;
  std::unique_ptr<quillhaven::state::tab_state::TabState> state = quillhaven::state::tab_state::TabState::create(
      [] { return std::make_shared<quillhaven::state::tab_state::HullforgeClient>(); });
  std::shared_ptr<FakeStarter> starter = std::make_shared<FakeStarter>();
  std::shared_ptr<SessionState> session_state = std::make_shared<SessionState>();
  SessionSteps steps;
};

TEST_F(SessionStart, WarningHoldsBothStartsUntilContinueThenTrimsTheJoinOnly) {
  state->settings->value().settings.collab_display_name = " Kestrel ";
  // The token is wrapped in a no-break space, a plain space and a line ending. Expecting "tok-123"
  // below therefore requires trimming of Unicode blanks as well as ASCII ones.
  state->join_token_text = "\u00A0 tok-123\r\n";
  state->show_network_warning = state->join_pending = state->host_pending = true;

  // Several unanswered frames show that the starts really wait for the answer and are not merely
  // one frame late.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(qh_test::shown_window_titles(), std::vector<std::string>{"Network Warning"});
  EXPECT_TRUE(starter->configs.empty());

  next_answer = Answer::Continue;
  frame();
  EXPECT_FALSE(state->show_network_warning);
  ASSERT_EQ(starter->joins().size(), 1u);
  EXPECT_EQ(starter->joins()[0].token, "tok-123");
  EXPECT_EQ(starter->joins()[0].display_name, "Kestrel");
  EXPECT_EQ(starter->joins()[0].quillhaven_version, "1.0.2");
  EXPECT_TRUE(state->join_token_text.empty());
  ASSERT_EQ(starter->hosts().size(), 1u);
  // The host's name keeps its blanks while the same setting was trimmed to "Kestrel" for the join:
  // trimming belongs to the join path alone.
  EXPECT_EQ(starter->hosts()[0].display_name, " Kestrel ");
  EXPECT_EQ(starter->hosts()[0].quillhaven_version, "1.0.2");
  // Session 0 is the join and session 1 the host, so with both pending the join is started first.
  EXPECT_EQ(steps.joined_session, starter->sessions[0]->handle);
  EXPECT_EQ(steps.hosted_session, starter->sessions[1]->handle);
  EXPECT_EQ(steps.joined_session->state, session_state) << "both sides share the program's one state";
  EXPECT_EQ(steps.hosted_session->state, session_state);
  EXPECT_FALSE(state->join_pending || state->host_pending);

  // The answering frame still drew the window, so its absence can only be checked one frame later.
  // The count staying at 2 shows that neither start is repeated.
  next_answer = Answer::None;
  frame();
  EXPECT_TRUE(qh_test::shown_window_titles().empty());
  EXPECT_EQ(starter->configs.size(), 2u);
}

TEST_F(SessionStart, CancelDropsEveryPendingStart) {
  state->show_network_warning = state->join_pending = state->host_pending = true;
  next_answer = Answer::Cancel;
  frame();
  next_answer = Answer::None;
  // Frames after the answer show that the starts were dropped for good, not put off.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(state->show_network_warning || state->join_pending || state->host_pending);
  EXPECT_TRUE(starter->configs.empty());
  EXPECT_TRUE(qh_test::shown_window_titles().empty());
}

TEST_F(SessionStart, SuppressedWarningStartsAtOnceWithoutAWindow) {
  // Only the join flag is raised; show_network_warning keeps its default, so there is no answer to
  // wait for and a single frame is enough.
  state->join_pending = true;
  state->join_token_text = "abc";
  frame();
  EXPECT_TRUE(qh_test::shown_window_titles().empty());
  ASSERT_EQ(starter->joins().size(), 1u);
  EXPECT_EQ(starter->joins()[0].token, "abc");
}

TEST_F(SessionStart, EveryHostedSessionGetsTheSame32InitialOptions) {
  // One character per option, in the order of render_options, with '1' for on: the first eight are
  // on and the ninth is off. Reordering the options changes this string as surely as changing a
  // default does.
  const std::string expected = "11111111011111101000110011000000";
  // The second pass hosts again while steps still holds the first session, so options or a bundle
  // slot carried over from the first start would show up.
  for (int i = 0; i < 2; ++i) {
    state->host_pending = true;
    frame();
  }
  ASSERT_EQ(starter->hosts().size(), 2u);
  for (const auto& call : starter->hosts()) {
    std::string bits;
    for (bool on : call.render_options) bits += on ? '1' : '0';
    EXPECT_EQ(bits, expected);
  }
  EXPECT_NE(starter->hosts()[0].asset_bundle, starter->hosts()[1].asset_bundle)
      << "each host start gets a new bundle slot";
  // The steps keep the slot of the latest host start; the earlier one lives on only in the first
  // call's config.
  EXPECT_EQ(steps.shared_asset_bundle, starter->hosts()[1].asset_bundle);
}

TEST_F(SessionStart, WithoutTheSessionLayerTheWishIsAnsweredAsNotAvailable) {
  steps.starter = nullptr;
  state->join_pending = state->host_pending = true;
  state->join_token_text = "t";
  // The first frame answers both wishes with a single toast, and the second must not add another,
  // because the pending flags are already cleared.
  frame();
  frame();
  EXPECT_FALSE(state->join_pending || state->host_pending);
  EXPECT_TRUE(state->join_token_text.empty());
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(toasts()[0].level, Toast::Level::Warning);
  EXPECT_EQ(toasts()[0].text, quillhaven_i18n::text("ui.messages.collab_not_available"));
  // If the lookup gave back the bare key, the comparison above would still hold. This one fails in
  // that case, so it proves that a real text exists.
  EXPECT_NE(toasts()[0].text, "ui.messages.collab_not_available");
}

// The standard body: the box is bound to the setting, and Continue starts the pending host.
TEST_F(SessionStart, StandardBodyStoresTheChoiceAndContinues) {
  state->show_network_warning = state->host_pending = true;
  ImVec2 cancel_centre;
  const NetworkWarningBody body = [&](cfg::SettingsHandle& settings, bool& go_on, bool& cancel) {
    network_warning_body(settings, go_on, cancel, {});
    // GetItemRect refers to the last item submitted, so the rectangle must be read straight after
    // the body, whose last item is the Cancel button.
    cancel_centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5F,
                           (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5F);
  };
  auto draw = [&] { run_session_start(*state, steps, body); };
  // The frame between moving and clicking lets ImGui register the pointer over the widget before
  // the press. Two frames follow because ImGui can spread a press and a release queued together
  // over separate frames.
  auto click = [&](ImVec2 at) {
    gui.move_mouse(at.x, at.y);
    gui.frame(draw);
    gui.click(at.x, at.y);
    gui.frame(draw);
    gui.frame(draw);
  };
  // ImGui may need a frame to measure a new window, so cancel_centre is used only after a second
  // one has been drawn.
  gui.frame(draw);
  gui.frame(draw);
  ImGuiWindow* window = qh_test::shown_window("Network Warning");
  ASSERT_NE(window, nullptr);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float left = window->DC.CursorStartPos.x;
  // The box sits one button row and one spacing above the buttons.
  const float box_y = cancel_centre.y - ImGui::GetFrameHeight() - 2.0F * style.ItemSpacing.y;
  // A checkbox's square is one frame height wide, so half of that from the left edge is its
  // middle. Ticking it stores the setting but answers nothing, hence the warning is still shown.
  click(ImVec2(left + ImGui::GetFrameHeight() * 0.5F, box_y));
  EXPECT_TRUE(state->settings->value().settings.suppress_p2p_ip_warning);
  EXPECT_TRUE(state->show_network_warning);
  // Continue begins at the left edge of Cancel's row; six pixels in hits it whatever the width of
  // its label.
  click(ImVec2(left + 6.0F, cancel_centre.y));
  EXPECT_FALSE(state->show_network_warning);
  EXPECT_EQ(starter->hosts().size(), 1u);
}

// The code points of `text` other than blanks, as the glyphs drawn for it.
std::u32string non_blank_code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    // The lead byte gives the length of the UTF-8 sequence: below 0x80 one byte, below 0xE0 two,
    // below 0xF0 three, otherwise four.
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the lead byte's payload bits: for length 3 it is 0x3F >> 2 = 0x0F, so 0xE3
    // gives 3.
    char32_t code = length == 1 ? lead : lead & (0x3FU >> (length - 1));
    // Each further byte adds six bits: E3 80 82 goes 3, 0xC0, 0x3002. The bound on text.size()
    // stops a sequence cut off at the end from being read past it.
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3FU);
    }
    // ImGui emits no quad for a space, so leaving spaces out makes entry n of the result belong to
    // the n-th drawn glyph. The test below relies on that match.
    if (code != U' ') out.push_back(code);
    i += length;
  }
  return out;
}

// The warning's first line is filled before it breaks, in every language the test font can draw: a blank
// between Japanese or Chinese and a Latin word is where ImGui breaks, so "P2P" ending a first line shows up here;
// a line may end early where its sentence ends.
TEST_F(SessionStart, TheWarningsFirstLineRunsToItsWrapWidthInEachLanguage) {
  const std::vector<std::string> locales{"cs", "de", "en", "es", "es_mx", "fr", "it", "ja", "ko", "nl",
                                         "pl", "pt", "pt_br", "ru", "tr", "uk", "zh", "zh_sg", "zh_tw"};
  std::vector<std::string> warnings;
  // All the texts are gathered before anything is drawn, since the font needs the glyphs of every
  // one of them. Each scope lasts for one pass, so the locales do not pile up.
  for (const std::string& locale : locales) {
    const quillhaven_i18n::LocaleScope scope(locale);
    warnings.emplace_back(quillhaven_i18n::text("ui.dialogs.p2p_warning"));
  }
  ASSERT_TRUE(qh_test::merge_cjk_glyphs(warnings)) << "fonts-wqy-microhei";
  constexpr float kWrap = 420.0F;  // the body's wrap width
  for (std::size_t i = 0; i < locales.size(); ++i) {
    SCOPED_TRACE(locales[i]);
    const quillhaven_i18n::LocaleScope scope(locales[i]);
    gui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      // At 600 wide the window has room for the 420 wrap width, so the wrap and not the window's
      // edge decides where the line breaks.
      ImGui::SetNextWindowSize(ImVec2(600, 400));
      ImGui::Begin("warning", nullptr, ImGuiWindowFlags_NoDecoration);
      // The interface's font is larger than the test font: its glyphs, wider, decide where the line breaks.
      ImGui::SetWindowFontScale(1.5F);
      bool go_on = false;
      bool cancel = false;
      network_warning_body(*state->settings, go_on, cancel, {});
      ImGui::End();
    });
    const auto start = qh_test::drawn_text_start(warnings[i]);
    ASSERT_TRUE(start);
    const auto& vertices = start->first->VtxBuffer;
    // A glyph's quad holds its ink: the centres of one line's glyphs lie within half a line of each other (a full
    // stop's sits low), those of the next line a whole line lower.
    const auto centre = [&](int v) { return 0.5F * (vertices[v].pos.y + vertices[v + 2].pos.y); };
    // The limit lies 0.6 of a text line below the first glyph's centre: far enough for a low full
    // stop to count as part of the first line, yet short of a whole line.
    const float next_line = centre(start->second) + 0.6F * ImGui::GetTextLineHeight();
    const float left = vertices[start->second].pos.x;
    float right = left;
    std::size_t glyphs = 0;
    // Each glyph is a quad of four vertices, of which v and v + 2 are opposite corners. The loop
    // steps by four, stops at the first glyph below the limit, and leaves the line's right edge
    // and glyph count behind.
    for (int v = start->second; v + 2 < vertices.Size && centre(v) < next_line; v += 4, ++glyphs) {
      right = std::max(right, vertices[v + 2].pos.x);
    }
    // A line may end early only where a sentence does.
    const std::u32string letters = non_blank_code_points(warnings[i]);
    // Without this check, a count of zero would make glyphs - 1 wrap round in the lookup below.
    ASSERT_GT(glyphs, 0U);
    ASSERT_LE(glyphs, letters.size());
    // With five glyphs on the line, letters[4] is its last one. The set holds the Latin sentence
    // marks and their ideographic and full-width forms.
    const bool sentence_end = std::u32string_view(U".!?\u3002\uFF01\uFF1F").find(letters[glyphs - 1]) !=
                              std::u32string_view::npos;
    // A line that ends in mid-sentence must be wider than 0.6 * 420 = 252 points.
    EXPECT_TRUE(sentence_end || right - left > 0.6F * kWrap)
        << "the first line ends early, " << right - left << " points wide";
  }
}

class HostedEvents : public SessionStart {
 protected:
  // Relies on the warning not being shown, so one frame is enough to start the session. It returns
  // the newest session, which stays right if a test hosts more than once.
  std::shared_ptr<FakeSession> host() {
    state->host_pending = true;
    frame();
    return starter->sessions.back();
  }
  void events_frame() { run_hosted_session_events(*state, steps); }
};

TEST_F(HostedEvents, EachEventBecomesItsToastInArrivalOrder) {
  auto session = host();
  // Six events but five toasts: CoHostPromoted adds none. The flag in UserLeft chooses between the
  // timeout warning for Bo and the plain notice for Cy.
  for (SessionEvent e : std::vector<SessionEvent>{event::Started{}, event::UserJoined{user_named("Ana")},
                                                 event::UserLeft{"Bo", 4, true}, event::UserLeft{"Cy", 5, false},
                                                 event::BoardNotShared{9, 4}, event::CoHostPromoted{4}}) {
    session->send(std::move(e));
  }
  events_frame();
  const std::vector<Toast> shown = toasts();
  ASSERT_EQ(shown.size(), 5u);
  const std::vector<std::pair<Toast::Level, std::string>> expected = {
      {Toast::Level::Info, std::string(quillhaven_i18n::text("ui.messages.session_started"))},
      {Toast::Level::Info,
       quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.messages.user_joined"), {{"name", "Ana"}})},
      {Toast::Level::Warning,
       quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.messages.user_timeout"), {{"name", "Bo"}})},
      {Toast::Level::Info,
       quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.messages.user_left"), {{"name", "Cy"}})},
      {Toast::Level::Warning,
       quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.messages.board_not_shared"), {{"count", "4"}})}};
  // The literals pin the final wording; the expected list alone is built with the same translation
  // calls and would not notice a placeholder left unfilled.
  EXPECT_EQ(shown[1].text, "Ana joined");
  EXPECT_EQ(shown[2].text, "Bo timed out");
  EXPECT_EQ(shown[3].text, "Cy left");
  EXPECT_EQ(shown[4].text, "Board not shared: a session shares at most 4 tactics boards");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(shown[i].level, expected[i].first) << i;
    EXPECT_EQ(shown[i].text, expected[i].second) << i;
    EXPECT_TRUE(shown[i].closable) << i;
  }
  EXPECT_EQ(steps.hosted_session, session->handle);
}

TEST_F(HostedEvents, AnErrorEndsTheSessionAndDetachesEveryWindow) {
  auto session = host();
  auto window = fake_renderer_window("Replay Renderer - a");
  // A ready status and a frame give the renderer step something to send, and the non-zero versions
  // make a later reset visible.
  window->shared->with([](RendererShared& s) {
    s.load_status = ::quillhaven::replay::window::RendererLoadStatus::make_ready();
    s.frame = ::quillhaven::replay::window::RendererFrame{};
    s.session_versions = {1, 2, 3, 4};
  });
  steps.renderer_windows->with([&](auto& w) { w.push_back(window); });
  auto board = std::make_shared<TacticsBoard>();
  board->board_id = 5;
  board->state->with([](replay::board_state::TacticsBoardState& s) {
    s.applied_annotations_revision = 5;
    s.applied_cap_points_revision = 6;
    s.applied_boards_revision = 7;
  });
  steps.tactics_boards->with([&](auto& b) { b.push_back(board); });
  run_renderer_windows(*state, steps);
  run_tactics_boards(*state, steps);
  // Proves that the window really was wired to the session; otherwise the checks for detachment
  // below could pass without anything having been detached.
  ASSERT_EQ(session->all_frames().size(), 1u);
  fill_replay_state(*session_state);

  // Started is queued behind the error to show that the rest of the queue is still handled in the
  // same frame, which is why two toasts are expected.
  session->send(event::Error{"peer lost"});
  session->send(event::Started{});
  events_frame();
  ASSERT_EQ(toasts().size(), 2u);
  EXPECT_EQ(toasts()[0].level, Toast::Level::Error);
  EXPECT_FALSE(toasts()[0].closable);
  EXPECT_EQ(toasts()[0].text, quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.messages.session_error"),
                                                                 {{"msg", "peer lost"}}));
  EXPECT_EQ(steps.hosted_session, nullptr);
  EXPECT_EQ(steps.shared_asset_bundle, nullptr);
  EXPECT_TRUE(replay_state_reset(*session_state));
  window->shared->with([](const RendererShared& s) {
    EXPECT_FALSE(s.session_replay_id || s.session_frame_tx || s.session_header_tx || s.session_action_tx || s.session);
    EXPECT_FALSE(s.session_header_sent);
    EXPECT_EQ(s.session_versions, (std::array<std::uint64_t, 4>{}));
  });
  EXPECT_FALSE(board->collab_local_tx || board->session_command_tx || board->session);
  board->state->with([](const replay::board_state::TacticsBoardState& s) {
    // The revisions were set to 5, 6 and 7, so a sum of zero means that all three were reset.
    EXPECT_EQ(s.applied_annotations_revision + s.applied_cap_points_revision + s.applied_boards_revision, 0U);
  });

  // From here on, frames of the detached windows and boards must send nothing more and add no
  // toast.
  const std::size_t sent = session->sent();
  run_renderer_windows(*state, steps);
  run_tactics_boards(*state, steps);
  events_frame();
  EXPECT_EQ(session->sent(), sent);
  EXPECT_EQ(toasts().size(), 2u);
}

TEST_F(HostedEvents, AFailedBundleIsBuiltAgainEachFrameUntilItSucceeds) {
  int builds = 0;
  // Must be set before host(), because the start itself makes the first attempt. That one and the
  // next fail, the third succeeds, and the fourth frame must not build again, so the count ends at
  // 3.
  steps.share_asset_bundle = [&]() -> std::optional<AssetBundle> {
    if (++builds < 3) return std::nullopt;
    return AssetBundle{1, 2, 3};
  };
  host();
  ASSERT_NE(steps.shared_asset_bundle, nullptr);
  EXPECT_EQ(steps.shared_asset_bundle, starter->hosts()[0].asset_bundle);
  // Reads the slot under its lock and returns a copy, so the comparison itself needs no lock. An
  // empty slot becomes nullopt.
  const auto bytes = [&]() -> std::optional<AssetBundle> {
    std::lock_guard lock(steps.shared_asset_bundle->lock);
    if (!steps.shared_asset_bundle->bytes) return std::nullopt;
    return **steps.shared_asset_bundle->bytes;
  };
  EXPECT_FALSE(bytes());
  events_frame();
  EXPECT_FALSE(bytes());
  events_frame();
  EXPECT_EQ(bytes(), (AssetBundle{1, 2, 3}));
  events_frame();
  EXPECT_EQ(builds, 3);
}

TEST(InstalledSteps, TheAppRunsTheStepsOnItsState) {
  quillhaven_i18n::set_current_locale("en");
  quillhaven::app::shell::App app(quillhaven::state::tab_state::TabState::create(
      [] { return std::make_shared<quillhaven::state::tab_state::HullforgeClient>(); }));
  auto steps = std::make_shared<SessionSteps>();
  auto starter = std::make_shared<FakeStarter>();
  steps->starter = starter;
  install_session_steps(app, steps);
  app.state->host_pending = true;
  qh_test::HeadlessImGui gui;
  // No step is called directly here: the host start can only come from what install_session_steps
  // hooked into the app's frame.
  gui.frame([&] { app.frame_logic({}); });
  EXPECT_EQ(starter->hosts().size(), 1u);
  EXPECT_NE(steps->hosted_session, nullptr);

  steps->renderer_windows->with([](auto& w) { w.push_back(fake_renderer_window("r")); });
  EXPECT_EQ(secondary_windows(steps)->renderer_window_ids(), std::vector<std::string>{"r"});

  int first_hook = 0;
  // The two calls fetch the target separately, so the rule that the first hook stays must be kept
  // in the shared session state, not in the returned object.
  session_repaint_target(steps)->install_repaint_hook_once([&] { ++first_hook; });
  session_repaint_target(steps)->install_repaint_hook_once([] {});
  steps->session_state->repaint();
  EXPECT_EQ(first_hook, 1) << "an installed hook is never replaced";
}

}  // namespace
