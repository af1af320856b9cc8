/*
 * Checks the frame's consent, language, crash, error, about and confirmation windows without a
 * display, by drawing frames into a headless ImGui and looking at the windows, the text and the
 * state they leave. Most tests hold the flags and settings themselves, pass small bodies that
 * record or answer, and draw again to see the effect. Clicks need several frames, and a window
 * that was closed during a frame is gone only in the next one, which is why draws are often
 * repeated. Confirmation requests travel from the GUI memory into the tab state, and a recording
 * launcher takes the place of starting a game. The locale is shared by the whole process, so tests
 * that change it put English back.
 */
#include "quillhaven/app/frame_windows/windows.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "../../support/imgui_windows.hpp"
#include "../../support/locale_scope.hpp"
#include "krev_core/temp_dir.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace quillhaven::app::frame_windows {
namespace {

namespace fs = std::filesystem;
using qh_test::shown_window;
using qh_test::shown_window_titles;
using state::ui_memory::ConfirmationRequest;
using Titles = std::vector<std::string>;

// Base fixture with one ImGui context per test. Window positions, sizes and the mouse state carry
// over from frame to frame within a test, so the order of draws matters.
class FrameWindows : public ::testing::Test {
 protected:
  void SetUp() override { quillhaven_i18n::set_current_locale("en"); }
  // Draws a frame, then one more so that the windows exist with their final size.
  void frame(const std::function<void()>& draw) { gui.frame(draw); }
  // Clicks a window's close button by its position on screen. The window must have been drawn
  // before, or there is no button to find. The assertion leaves only this helper, so a calling
  // test goes on after a failure here.
  void click_close(const std::string& title, const std::function<void()>& draw) {
    ImGuiWindow* window = shown_window(title);
    ASSERT_NE(window, nullptr) << title;
    const ImVec2 at = qh_test::close_button_centre(*window);
    gui.move_mouse(at.x, at.y);
    frame(draw);  // hover
    // Press and release reach ImGui in separate frames, so `draw` has to run twice more before the
    // close takes effect.
    gui.click(at.x, at.y);
    frame(draw);  // press
    frame(draw);  // release: the click
  }
  qh_test::HeadlessImGui gui;
};

TEST_F(FrameWindows, ConsentWindowsFollowTheStoredAnswers) {
  struct Case {
    bool consent_shown, migration_shown, build_consent, replay_migration;
  };
  // The build consent comes first, and the migration question is raised only once that has been
  // shown. With neither shown only the consent opens; with the consent shown the migration opens;
  // with both shown nothing does. The two are never raised together.
  for (const Case c : {Case{false, false, true, false}, Case{true, false, false, true}, Case{true, true, false, false},
                       Case{false, true, true, false}}) {
    cfg::AppSettings settings;
    settings.build_consent_window_shown = c.consent_shown;
    settings.replay_consent_prompt_shown = c.migration_shown;
    const ConsentWindows windows = consent_windows_at_start(settings);
    EXPECT_EQ(windows.show_build_consent, c.build_consent);
    EXPECT_EQ(windows.show_replay_migration, c.replay_migration);
    EXPECT_FALSE(windows.show_refresh_persisted_data);
  }

  ConsentWindows windows = consent_windows_at_start(cfg::AppSettings{});
  bool request = false;
  int consent_bodies = 0;
  // The migration body fails the test if it is drawn at all, which proves that its window stays
  // shut and not only that its flag is false.
  const ConsentBodies bodies{[&] { ++consent_bodies; }, [] { FAIL() << "migration shown"; }, [] {}};
  frame([&] { show_consent_windows(windows, request, bodies); });
  frame([&] { show_consent_windows(windows, request, bodies); });
  // The body runs once in each frame while the flag is set, so two frames give two calls.
  EXPECT_EQ(consent_bodies, 2);
  EXPECT_EQ(shown_window_titles(), Titles{"Build Collection Consent"});
  // There is no close button because the question must be answered; only the body can end the
  // window.
  EXPECT_FALSE(shown_window("Build Collection Consent")->HasCloseButton);

  // The body's answer ends the window.
  const ConsentBodies answering{[&] { windows.show_build_consent = false; }, [] {}, [] {}};
  // The flag is cleared while the window is being drawn, so this frame still contains it; the next
  // one is the first without it.
  frame([&] { show_consent_windows(windows, request, answering); });
  frame([&] { show_consent_windows(windows, request, answering); });
  EXPECT_TRUE(shown_window_titles().empty());
}

TEST_F(FrameWindows, ARefreshRequestOpensTheWindowWhichStaysUntilAnswered) {
  ConsentWindows windows;
  bool request = true;
  const ConsentBodies bodies{[] {}, [] {}, [] {}};
  frame([&] { show_consent_windows(windows, request, bodies); });
  // Drawing consumes the request: it is reset and turned into the window's own flag in the same
  // call.
  EXPECT_FALSE(request);
  EXPECT_TRUE(windows.show_refresh_persisted_data);
  frame([&] { show_consent_windows(windows, request, bodies); });
  EXPECT_EQ(shown_window_titles(), Titles{"Refresh Persisted Replay Data"});
  request = true;  // while open: no further effect
  frame([&] { show_consent_windows(windows, request, bodies); });
  EXPECT_TRUE(windows.show_refresh_persisted_data);
  windows.show_refresh_persisted_data = false;
  // The empty list also shows that the second request was used up while the window was open; had
  // it been kept, the window would open again here.
  frame([&] { show_consent_windows(windows, request, bodies); });
  EXPECT_TRUE(shown_window_titles().empty());
}

TEST_F(FrameWindows, TitlesFollowTheLanguage) {
  ConsentWindows windows{true, false, false};
  bool request = false;
  quillhaven_i18n::set_current_locale("de");
  frame([&] { show_consent_windows(windows, request, {}); });
  frame([&] { show_consent_windows(windows, request, {}); });
  // Compared with the catalogue's entry instead of a fixed German text, so rewording the
  // translation does not break the test.
  EXPECT_EQ(shown_window_titles(),
            Titles{std::string(quillhaven_i18n::translate("de", "ui.windows.build_consent").value())});
}

TEST_F(FrameWindows, LanguageChoiceIsOfferedOnlyForAnotherLanguage) {
  struct Case {
    std::optional<std::string> locale;
    bool offered;
  };
  // Only a stored language other than English leads to an offer; English, an empty locale and an
  // unset one do not.
  for (const auto& c : {Case{"de", true}, Case{"en", false}, Case{"", false}, Case{std::nullopt, false}}) {
    cfg::SettingsHandle settings;
    {
      // Taking write access is itself counted, so it ends in this block before the base count is
      // read below.
      auto write = settings.write();
      settings.value().settings.locale = c.locale;
    }
    const auto writes = settings.write_accesses();
    EXPECT_EQ(language_selection_at_start(settings), c.offered);
    // With nothing to offer, the question is marked as shown straight away, which costs one write
    // access. With "de" the mark stays unset and nothing is written, because the user has yet to
    // answer.
    EXPECT_EQ(settings.value().settings.language_selection_shown, !c.offered);
    EXPECT_EQ(settings.write_accesses(), writes + (c.offered ? 0 : 1));
  }
  cfg::SettingsHandle shown;
  shown.value().settings.language_selection_shown = true;
  shown.value().settings.locale = "de";
  // German alone would be offered, but the earlier mark wins, so the dialog does not return at
  // each start.
  EXPECT_FALSE(language_selection_at_start(shown));

  EXPECT_EQ(language_display_name("de"), quillhaven_i18n::locale_display_name("de").value());
  // An unknown code is displayed as "English", and an empty one is treated like "en".
  EXPECT_EQ(language_display_name("xx"), "English");
  EXPECT_EQ(language_display_name(""), quillhaven_i18n::locale_display_name("en").value_or("English"));
}

TEST_F(FrameWindows, LanguageDialogShowsTheOwnNameUntilTheBodyClearsTheFlag) {
  cfg::SettingsHandle settings;
  settings.value().settings.locale = "de";
  bool show = true;
  std::vector<std::string> names;
  // Collects the name handed over in each frame, leaving `show` alone so that the window stays
  // open.
  const LanguageBody body = [&](bool&, cfg::SettingsHandle&, std::string_view name) { names.emplace_back(name); };
  frame([&] { show_language_selection(show, settings, body); });
  // Changing the setting between two frames shows that the name is worked out anew for each draw:
  // the list ends as the German name followed by "English".
  settings.value().settings.locale = "xx";
  frame([&] { show_language_selection(show, settings, body); });
  EXPECT_EQ(names,
            (std::vector<std::string>{std::string(quillhaven_i18n::locale_display_name("de").value()), "English"}));
  // The title is English because only the stored setting was changed, not the current locale.
  EXPECT_EQ(shown_window_titles(), Titles{"Select Language"});
  EXPECT_FALSE(shown_window("Select Language")->HasCloseButton);
  show = false;
  frame([&] { show_language_selection(show, settings, body); });
  frame([&] { show_language_selection(show, settings, body); });
  EXPECT_TRUE(shown_window_titles().empty());
}

// Clicks the centre of the last button a body drew, over the three frames a click takes.
class LastItemClicker {
 public:
  // Must be called directly after the body within the same frame, since ImGui reports the
  // rectangle of the item submitted last. Each frame overwrites the previous position.
  void record() {
    centre_ = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5F,
                     (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5F);
  }
  ImVec2 centre() const { return centre_; }
  // Needs at least one earlier draw with `record`, otherwise it would click at the origin. The
  // first frame lets ImGui see the hover, the other two the press and the release.
  void click(qh_test::HeadlessImGui& gui, const std::function<void()>& draw) {
    gui.move_mouse(centre_.x, centre_.y);
    gui.frame(draw);
    gui.click(centre_.x, centre_.y);
    gui.frame(draw);
    gui.frame(draw);
  }

 private:
  // In screen coordinates, and (0, 0) until `record` has run.
  ImVec2 centre_;
};

TEST_F(FrameWindows, LanguageNoticeButtonsStoreTheAnswer) {
  // One round per button, each with new settings and the flag raised again.
  for (const bool english : {true, false}) {
    cfg::SettingsHandle settings;
    settings.value().settings.locale = "de";
    quillhaven_i18n::set_current_locale("de");
    bool show = true;
    LastItemClicker keep;  // the second button, "continue in German"
    const LanguageBody body = [&](bool& s, cfg::SettingsHandle& h, std::string_view name) {
      language_selection_body(s, h, name);
      keep.record();
    };
    auto draw = [&] { show_language_selection(show, settings, body); };
    // The second frame records the button where it lies once the window has its final size; a
    // position from the first could miss it.
    frame(draw);
    frame(draw);
    if (english) {
      // "Continue in English" is the first button of the same row.
      const ImGuiWindow* window = shown_window(std::string(quillhaven_i18n::text("dialog.select_language")));
      ASSERT_NE(window, nullptr);
      // The left button begins at the window's inner edge, so 6 pixels past the padding lies
      // within it. The height is taken from the recorded second button, which shares the row.
      const ImVec2 at(window->Pos.x + ImGui::GetStyle().WindowPadding.x + 6.0F, keep.centre().y);
      gui.move_mouse(at.x, at.y);
      frame(draw);
      gui.click(at.x, at.y);
      frame(draw);
      frame(draw);
    } else {
      keep.click(gui, draw);
    }
    // One answer has to change four things together: the flag, the mark that the question was
    // shown, the stored locale and the language in use.
    EXPECT_FALSE(show);
    EXPECT_TRUE(settings.value().settings.language_selection_shown);
    EXPECT_EQ(settings.value().settings.locale, english ? "en" : "de");
    EXPECT_EQ(*quillhaven_i18n::current_locale(), english ? "en" : "de");
  }
  // The last round ended with German as the current language.
  quillhaven_i18n::set_current_locale("en");
}

TEST_F(FrameWindows, ClosingTheCrashWindowDeletesThePanicLogOnce) {
  krev_core::TempDir dir;
  const fs::path log = dir.path() / "quillhaven_panic.log";
  std::ofstream(log) << "boom";
  InfoWindows windows;
  windows.crash_report = "boom";
  windows.show_crash_window = true;
  std::vector<std::string> reports;
  // Gets one entry per frame drawn, so the first and last entries tell which report was shown at
  // which time.
  const InfoBodies bodies{[&](const std::string& r) { reports.push_back(r); }, {}, {}};
  auto draw = [&] { show_info_windows(windows, log, bodies); };
  frame(draw);
  frame(draw);
  EXPECT_EQ(shown_window_titles(), Titles{"Application Crash Detected"});
  EXPECT_TRUE(shown_window("Application Crash Detected")->HasCloseButton);
  EXPECT_TRUE(fs::exists(log)) << "kept while the window is open";
  // The release frame closes the window, and the flag, the report and the file all go in that same
  // frame.
  click_close("Application Crash Detected", draw);
  EXPECT_FALSE(windows.show_crash_window);
  EXPECT_FALSE(windows.crash_report);
  EXPECT_FALSE(fs::exists(log));
  frame(draw);
  EXPECT_TRUE(shown_window_titles().empty());
  EXPECT_EQ(reports.front(), "boom");

  // An empty panic log still opens the window, with an empty text.
  std::ofstream(log) << "";
  InfoWindows empty;
  empty.show_crash_window = true;
  // What counts is that a report is present, not its length: the empty string opens the window,
  // while the unset report further down does not.
  empty.crash_report = "";
  frame([&] { show_info_windows(empty, log, bodies); });
  frame([&] { show_info_windows(empty, log, bodies); });
  EXPECT_EQ(shown_window_titles(), Titles{"Application Crash Detected"});
  EXPECT_EQ(reports.back(), "");
  // Drawing the window never removes the log; the file written again above survives because nobody
  // closes this window.
  EXPECT_TRUE(fs::exists(log));

  // A flag without a report shows nothing and deletes nothing.
  InfoWindows none;
  none.show_crash_window = true;
  frame([&] { show_info_windows(none, log, bodies); });
  frame([&] { show_info_windows(none, log, bodies); });
  EXPECT_TRUE(shown_window_titles().empty());
  EXPECT_TRUE(fs::exists(log));
}

TEST_F(FrameWindows, ContinueInLanguageFallsBackToTheNativeName) {
  quillhaven_i18n::set_current_locale("de");
  // With a German catalogue entry the label comes from there, and the name passed in is not
  // needed.
  EXPECT_EQ(continue_in_language_label("Deutsch"),
            std::string(quillhaven_i18n::translate("de", "dialog.continue_in_language").value()));
  // Guards the check above, which would also pass if the catalogue merely returned the English
  // text.
  EXPECT_NE(continue_in_language_label("Deutsch"), "Continue in English");
  // A language without a catalogue of its own gets the English text, so the native name is used.
  quillhaven_i18n::set_current_locale("eo");
  EXPECT_EQ(continue_in_language_label("Esperanto"), "Continue in Esperanto");
  quillhaven_i18n::set_current_locale("en");
}

// The error window stays open until closed, and a language can be chosen meanwhile: words of the interface in its
// message follow at the next frame, outside words stay as they are.
TEST_F(FrameWindows, AnOpenErrorWindowsMessageReadsInTheLanguageShownNow) {
  // `english` is expected on screen first, and `translated` after the switch to `locale`.
  struct Case {
    ErrorMessage message;
    const char* english;
    const char* locale;
    const char* translated;
  };
  // The first message keeps its catalogue key and arguments, so it can be rendered again in
  // another language. The second is finished text, and its two expected strings are therefore the
  // same.
  const Case cases[] = {
      {ErrorMessage::from_catalogue("ui.messages.database_open_failed", {{"reason", "disk full"}, {"path", "/q.db"}}),
       "The database could not be opened: disk full", "fr", "La base de données n'a pas pu être ouverte : disk full"},
      {ErrorMessage("could not read x"), "could not read x", "de", "could not read x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    InfoWindows windows;
    windows.error_message = c.message;
    windows.show_error_window = true;
    const InfoBodies bodies{{}, error_window_body, {}};
    // The crash window is not open here, so the log path plays no part and need not exist.
    auto draw = [&] { show_info_windows(windows, "/nonexistent/quillhaven_panic.log", bodies); };
    frame(draw);
    frame(draw);
    EXPECT_TRUE(qh_test::drawn_text_start(c.english));
    qh_test::LocaleScope language(c.locale);
    frame(draw);
    EXPECT_TRUE(qh_test::drawn_text_start(c.translated)) << "the message follows the language";
    // The old text must vanish when the language changes it and remain when it does not: false is
    // expected for the French case, true for the plain message.
    EXPECT_EQ(qh_test::drawn_text_start(c.english).has_value(), std::string_view(c.english) == c.translated);
  }
}

TEST_F(FrameWindows, AClosedErrorWindowReleasesItsMessageNextFrameAndAboutShowsOnce) {
  InfoWindows windows;
  windows.error_message = "could not read x";
  windows.show_error_window = true;
  windows.show_about = true;
  int about_bodies = 0;
  const InfoBodies bodies{{}, error_window_body, [&] { ++about_bodies; }};
  auto draw = [&] { show_info_windows(windows, "/nonexistent/quillhaven_panic.log", bodies); };
  frame(draw);
  // Raising the flag again must not add a second window or a second draw: two frames still give
  // two body calls.
  windows.show_about = true;  // About picked again while open
  frame(draw);
  auto titles = shown_window_titles();
  // Sorted so that the comparison does not depend on the order in which ImGui lists the windows.
  std::ranges::sort(titles);
  EXPECT_EQ(titles, (Titles{"About", "Error"}));
  EXPECT_EQ(about_bodies, 2);
  click_close("Error", draw);
  EXPECT_FALSE(windows.show_error_window);
  // The closing click only lowers the flag. The message goes at the next draw, which finds the
  // flag down, so the frame being closed can still show its text.
  EXPECT_TRUE(windows.error_message) << "released in the frame after";
  frame(draw);
  EXPECT_FALSE(windows.error_message);
  EXPECT_EQ(shown_window_titles(), Titles{"About"});
}

// Records launches instead of starting anything.
class RecordingLauncher : public ProcessLauncher {
 public:
  // Holds its own copies, because the spans passed to `launch` are only views of the caller's data
  // and may not outlive the call.
  struct Launch {
    fs::path program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
  };
  // Reports success each time, so tests using it cover the path after a successful start.
  std::expected<void, std::string> launch(const fs::path& program, std::span<const std::string> arguments,
                                          std::span<const std::string> environment) override {
    launches.push_back({program, {arguments.begin(), arguments.end()}, {environment.begin(), environment.end()}});
    return {};
  }
  std::vector<Launch> launches;
};

// Adds a tab state, a GUI memory and the recording launcher to the frame fixture. A request sits
// first in the memory, then in `pending_confirmation` while its window is shown.
class Confirmation : public FrameWindows {
 protected:
  void SetUp() override {
    // The base sets the English locale, which the question texts compared below rely on.
    FrameWindows::SetUp();
    state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
    // Ship 1 appears twice, so a removal by ship can be checked for taking only the matching games
    // and keeping the others in order.
    state->records->value().session_stats.games = {game(1), game(2), game(1), game(3)};
  }
  static state::tabs::stats::PerGameStat game(std::uint64_t ship) {
    state::tabs::stats::PerGameStat g;
    g.ship_id = ship;
    g.ship_name = "s" + std::to_string(ship);
    return g;
  }
  std::vector<state::tabs::stats::PerGameStat>& games() { return state->records->value().session_stats.games; }
  // Leaves the request in the memory under the key that the confirmation window reads at its next
  // draw.
  void request(ConfirmationRequest r) {
    memory.store(state::ui_memory::gui_id(state::ui_memory::keys::PENDING_CONFIRMATION_REQUEST), std::move(r));
  }
  // One frame with the body answering `answer` (0 none, 1 Yes, 2 No); returns the text it showed.
  std::optional<std::string> frame_answering(int answer) {
    // Stays empty if the body is never called, so an empty result means that no window was shown
    // in this frame.
    std::optional<std::string> shown;
    ConfirmationBody body = [&](std::string_view text, bool& confirmed, bool& declined) {
      shown = std::string(text);
      confirmed = answer == 1;
      declined = answer == 2;
    };
    frame([&] { show_confirmation_window(*state, {memory, launcher, body}); });
    return shown;
  }
  std::unique_ptr<state::tab_state::TabState> state;
  state::ui_memory::UiMemory memory;
  RecordingLauncher launcher;
};

TEST_F(Confirmation, ShowsARequestFromTheGuiMemoryUntilAnswered) {
  EXPECT_FALSE(frame_answering(0)) << "nothing pending: no window";
  request({ConfirmationRequest::ClearAllSessionStats{}});
  EXPECT_EQ(frame_answering(0), "This will clear all session stats. Continue?");
  EXPECT_EQ(shown_window_titles(), Titles{"Confirm"});
  // A second request waits in the memory while the first is shown.
  request({ConfirmationRequest::ClearShipSessionStats{2}});
  EXPECT_EQ(frame_answering(0), "This will clear all session stats. Continue?");
  // The answer is handled after the body has drawn, so this frame still returns the old question
  // even though it ends the request.
  EXPECT_EQ(frame_answering(2), "This will clear all session stats. Continue?");
  EXPECT_FALSE(state->pending_confirmation);
  EXPECT_EQ(games().size(), 4u) << "No changes nothing";
  // The waiting request is picked up in the very next frame and answered at once: ship 2 has one
  // game, so four games become three.
  EXPECT_EQ(frame_answering(1), "This will remove all games for this ship from session stats. Continue?");
  ASSERT_EQ(games().size(), 3u);
  EXPECT_EQ(games()[0].ship_id, 1u);
  EXPECT_EQ(games()[1].ship_id, 1u);
  EXPECT_EQ(games()[2].ship_id, 3u);
  EXPECT_FALSE(frame_answering(0));
}

TEST_F(Confirmation, NoOnTheStandardBodyDropsTheRequest) {
  request({ConfirmationRequest::ClearAllSessionStats{}});
  LastItemClicker no;
  // Wraps the standard body to learn where its last button lies, which is the No button.
  ConfirmationBody body = [&](std::string_view text, bool& confirmed, bool& declined) {
    confirmation_window_body(text, confirmed, declined);
    no.record();
  };
  auto draw = [&] { show_confirmation_window(*state, {memory, launcher, body}); };
  frame(draw);
  // Lets the window reach its final size, so that the recorded position is still right when it is
  // clicked.
  frame(draw);
  EXPECT_TRUE(state->pending_confirmation);
  no.click(gui, draw);
  EXPECT_FALSE(state->pending_confirmation);
  EXPECT_EQ(games().size(), 4u);
}

TEST_F(Confirmation, SessionStatisticsChangesCountAsPersistedWrites) {
  const auto writes = state->records->write_accesses();
  // No game has ship 99, so all four remain, yet the write access is counted.
  request({ConfirmationRequest::ClearShipSessionStats{99}});
  frame_answering(1);
  EXPECT_EQ(games().size(), 4u);
  EXPECT_EQ(state->records->write_accesses(), writes + 1) << "counted even when nothing was removed";

  request({ConfirmationRequest::SetAsSessionStats{{"/r/a.krevreplay", "/r/b.krevreplay"}}});
  // Both fields start with the opposite of what is expected, so the checks show that the old list
  // is replaced and not extended.
  state->replace_session_stats = false;
  state->pending_session_stats_additions = std::vector<fs::path>{"/r/old.krevreplay"};
  frame_answering(1);
  EXPECT_TRUE(state->replace_session_stats);
  EXPECT_EQ(state->pending_session_stats_additions, (std::vector<fs::path>{"/r/a.krevreplay", "/r/b.krevreplay"}));

  request({ConfirmationRequest::ClearAllSessionStats{}});
  frame_answering(1);
  EXPECT_TRUE(games().empty());
  // Two more than at the start: one for ship 99 and one for clearing everything. Setting new
  // session stats touched only the tab state and added none.
  EXPECT_EQ(state->records->write_accesses(), writes + 2);
}

TEST_F(Confirmation, ClearingTheTrackerAsksFirstThenForgetsForGood) {
  {
    // The lock is limited to this block, so it is released before any frame is drawn.
    std::unique_lock lock(state->player_tracker->lock);
    state->player_tracker->value.record_encounter(7, "Bo", 0, "SEA", 1, {100, 0}, false);
    // Recording the encounter leaves a change behind; it is dropped so that `pending()` below can
    // only report what the confirmation did.
    state->player_tracker->value.changes = {};
  }
  request({ConfirmationRequest::ClearTrackerStats{}});
  EXPECT_EQ(frame_answering(2), "This will remove every tracked player and their notes for good. Continue?");
  EXPECT_EQ(state->player_tracker->value.tracked_players.size(), 1u) << "No keeps them";
  EXPECT_FALSE(state->player_tracker->value.changes.pending());

  request({ConfirmationRequest::ClearTrackerStats{}});
  frame_answering(1);
  const auto& tracker = state->player_tracker->value;
  EXPECT_TRUE(tracker.tracked_players.empty());
  // The next save replaces the stored players.
  EXPECT_TRUE(tracker.changes.rewrite_all);
  // Checks that the mark reaches the rows made for saving. An empty player list alone would not
  // tell a save to drop the stored ones.
  EXPECT_TRUE(
      quillhaven_viewmodel::player_tracker::PlayerTracker::to_rows(tracker.changes, tracker.tracked_players).replace);
}

TEST_F(Confirmation, OpenInGameStartsOnlyAnInstalledGameAndOpensTheReplayControls) {
  krev_core::TempDir dir;
  const auto controls = state::ui_memory::gui_id(state::ui_memory::keys::OPEN_REPLAY_CONTROLS_WINDOW);
  struct Case {
    std::string krev_dir;
    bool installed;
  };
  std::ofstream(dir.path() / "Brinmoor.exe") << "game";
  fs::create_directories(dir.path() / "folder" / "Brinmoor.exe");
  // The first four give no usable executable: an empty setting, a relative path, a missing
  // directory, and a directory where the file should be. Only the last may launch.
  for (const Case& c : {Case{"", false}, Case{"relative/dir", false}, Case{(dir.path() / "missing").string(), false},
                        Case{(dir.path() / "folder").string(), false}, Case{dir.path().string(), true}}) {
    // Launches and the controls flag are cleared for each case, so a result cannot come from the
    // round before.
    launcher.launches.clear();
    memory.take<bool>(controls);
    {
      auto write = state->settings->write();
      state->settings->value().settings.krev_dir = c.krev_dir;
    }
    request({ConfirmationRequest::OpenInGame{"/replays/my replay; rm -rf x.krevreplay"}});
    EXPECT_EQ(frame_answering(1), "This will launch Brinmoor. Continue?");
    EXPECT_FALSE(state->pending_confirmation);
    // The replay controls open in all five cases, whether or not a game was started.
    EXPECT_EQ(memory.get<bool>(controls), true) << c.krev_dir;
    // Stops the test on a wrong count, since the checks below index the first launch.
    ASSERT_EQ(launcher.launches.size(), c.installed ? 1u : 0u) << c.krev_dir;
    if (c.installed) {
      EXPECT_EQ(launcher.launches[0].program, dir.path() / "Brinmoor.exe");
      // The path stays one argument despite its spaces and semicolon.
      EXPECT_EQ(launcher.launches[0].arguments, std::vector<std::string>{"/replays/my replay; rm -rf x.krevreplay"});
    }
  }
}

TEST(ConfirmationText, EachRequestHasItsQuestion) {
  struct Case {
    ConfirmationRequest request;
    std::string_view english;
  };
  // The question depends on the kind of request, not on its contents, so an empty replay list will
  // do for the session stats.
  const Case cases[] = {
      {{ConfirmationRequest::OpenInGame{"/r/a.krevreplay"}}, "This will launch Brinmoor. Continue?"},
      {{ConfirmationRequest::ClearAllSessionStats{}}, "This will clear all session stats. Continue?"},
      {{ConfirmationRequest::ClearShipSessionStats{7}},
       "This will remove all games for this ship from session stats. Continue?"},
      {{ConfirmationRequest::SetAsSessionStats{}}, "This will replace your current session stats. Continue?"},
      {{ConfirmationRequest::ClearTrackerStats{}},
       "This will remove every tracked player and their notes for good. Continue?"}};
  for (const Case& c : cases) {
    quillhaven_i18n::set_current_locale("en");
    EXPECT_EQ(confirmation_text(c.request), c.english);
    // A language without the text falls back to English; one with it has its own.
    quillhaven_i18n::set_current_locale("eo");
    EXPECT_EQ(confirmation_text(c.request), c.english);
    quillhaven_i18n::set_current_locale("fr");
    // Differing from the English text shows that French has an entry of its own for each question
    // and is not using the fallback.
    EXPECT_NE(confirmation_text(c.request), c.english);
  }
  quillhaven_i18n::set_current_locale("en");
}

TEST(GameEnvironment, LeavesOutTheGpuLoaderVariables) {
  // Kept in a named array because the environment below only points into these strings, and they
  // have to outlive it.
  std::string entries[] = {"PATH=/usr/bin",
                           "VK_ICD_FILENAMES=/x.json",
                           "VK_DRIVER_FILES=/y",
                           "VK_LOADER_DRIVERS_SELECT=*",
                           "VK_LOADER_LAYERS_DISABLE=~all~",
                           "VK_OTHER=1",
                           "VK_ICD_FILENAMES_EXTRA=2"};
  std::vector<char*> env;
  for (auto& e : entries) env.push_back(e.data());
  // The null pointer ends the list as in a process environment; the scan has no length to go by
  // and would otherwise run past the vector.
  env.push_back(nullptr);
  // Names are compared whole and not by prefix: `VK_ICD_FILENAMES` goes while
  // `VK_ICD_FILENAMES_EXTRA` stays. Of the seven entries four are dropped, and the other three
  // keep their order.
  EXPECT_EQ(game_environment(env.data()),
            (std::vector<std::string>{"PATH=/usr/bin", "VK_OTHER=1", "VK_ICD_FILENAMES_EXTRA=2"}));
}

}  // namespace
}  // namespace quillhaven::app::frame_windows
