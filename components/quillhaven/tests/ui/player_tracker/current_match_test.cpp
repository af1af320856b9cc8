/*
 * Checks the current match panel, from the debug picker that feeds it a replay to the requests a
 * drawn frame hands back. The picker tests turn listing entries into choices, sort them and feed
 * one, which records an arena in the tracker and sends a message over the parser channel. The
 * drawing tests run frames in a headless ImGui. Drawing only returns requests;
 * carry_out_current_match_requests then applies them to the state. Tests that compare wording or
 * click by text width set the locale to "en" first, and the one that switches languages sets it
 * back.
 */
#include "quillhaven/ui/player_tracker/current_match.hpp"

#include "quillhaven/state/listing/listing_entry.hpp"
#include "quillhaven_config/query/parse.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/headless_imgui.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <map>

namespace quillhaven::ui::player_tracker {
namespace {

using state::tab_state::TabState;
namespace vm = quillhaven_viewmodel::player_tracker;

std::unique_ptr<TabState> new_state() {
  return TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
}

// The path has a default because the sorting test looks only at label and time; tests about
// finding a pick pass their own.
DebugReplayChoice choice(std::string label, std::optional<Instant> at, std::string path = "r.krevreplay") {
  return {path, 0, std::move(label), at};
}

// Reduces choices to their labels, so that a failed comparison prints the whole order.
std::vector<std::string> labels(const std::vector<DebugReplayChoice>& choices) {
  std::vector<std::string> out;
  for (const auto& c : choices) out.push_back(c.label);
  return out;
}

TEST(DebugReplayPicker, NewestFirstThenByLabelAndUndatedLast) {
  std::vector<DebugReplayChoice> choices = {choice("b", Instant{100, 0}),      choice("undated z", std::nullopt),
                                            choice("a", Instant{100, 0}),      choice("newest", Instant{200, 0}),
                                            choice("undated a", std::nullopt), choice("older", Instant{100, 0}),
                                            choice("nanos", Instant{100, 1})};
  // The time 200 leads, then {100, 1}, because nanoseconds count too. The three choices at {100,
  // 0} tie and fall back to their labels: a, b, older. The undated ones come last, again by label.
  sort_debug_replay_choices(choices);
  EXPECT_EQ(labels(choices),
            (std::vector<std::string>{"newest", "nanos", "a", "b", "older", "undated a", "undated z"}));
}

TEST(DebugReplayPicker, CollectsEveryWorkspaceWithDateLabelsAndKinds) {
  auto state = new_state();
  // The origin given here is what the collected choice reports as its kind, and the date stays
  // text until the choices are collected.
  const auto entry = [](std::string date, std::string map, std::uint8_t origin) {
    auto e = std::make_shared<state::task::ListingEntry>();
    e->header.date_time = std::move(date);
    e->header.map_name = std::move(map);
    e->header.game_type = "RandomBattle";
    e->origin = origin;
    return e;
  };
  // The listing is optional and starts out empty, so it has to be created before an entry can be
  // stored in it.
  state->replay_workspace.listing.emplace();
  (*state->replay_workspace.listing)["/main/a.krevreplay"] = entry("04.04.2026 18:30:00", "strait", 1);
  // Indexing creates the workspace with id 3. It lives in a map apart from the main
  // replay_workspace, and the collection has to visit both.
  auto& other = state->workspaces[state::task::WorkspaceId{3}];
  other.listing.emplace();
  (*other.listing)["/other/b.krevreplay"] = entry("not a date", "bay", 2);
  // The checks below go by index, so they depend on the sort and not on the order in which
  // workspaces are visited.
  auto choices = collect_debug_replay_choices(*state);
  sort_debug_replay_choices(choices);
  ASSERT_EQ(choices.size(), 2U);
  EXPECT_EQ(choices[0].label, "04.04.2026 18:30:00 - strait - RandomBattle");
  EXPECT_TRUE(choices[0].match_time);
  EXPECT_EQ(choices[0].kind, 1);
  EXPECT_EQ(choices[1].path, "/other/b.krevreplay");
  // An unreadable date does not drop the replay from the list. It only leaves the time empty,
  // which is why this entry sorts behind the dated one.
  EXPECT_FALSE(choices[1].match_time);
}

TEST(DebugReplayPicker, PickIsFoundByPathComponentsAndAGonePickShowsNone) {
  // Both choices share one path, so the expected "first" also fixes that the earliest match in the
  // list wins.
  const std::vector<DebugReplayChoice> choices = {choice("first", std::nullopt, "/replays/a.krevreplay"),
                                                  choice("second", std::nullopt, "/replays/a.krevreplay")};
  // The doubled slash would make a plain text comparison fail; compared component by component,
  // both paths are the same.
  EXPECT_EQ(picked_label(choices, DebugReplayPick{"/replays//a.krevreplay", 0}), "first");
  EXPECT_EQ(picked_label(choices, DebugReplayPick{"/replays/gone.krevreplay", 0}), std::nullopt);
  EXPECT_EQ(picked_label(choices, std::nullopt), std::nullopt);
}

// Picking a sample replay records its arena and asks the parser for the roster scan, every time it is picked.
TEST(DebugReplayPicker, AFedReplayStandsInForTheLiveBattle) {
  auto state = new_state();
  // The test keeps the receiving end, so it can read what feeding sends without a parser running.
  auto [sender, receiver] = state::tab_state::parser_channel();
  state->parser_sender = std::move(sender);
  const auto replays = qh_test_paths::sample_replays();
  ASSERT_FALSE(replays.empty());
  const DebugReplayChoice picked{replays.front(), 4, "label", std::nullopt};
  // The second round feeds the same replay while its arena is already recorded; it must still
  // produce a message of its own.
  for (int round = 0; round < 2; ++round) {
    feed_debug_replay(*state, picked);
    {
      // Released at the end of the block, before the next round changes the tracker again.
      std::shared_lock lock(state->player_tracker->lock);
      const auto& tracker = state->player_tracker->value;
      ASSERT_TRUE(tracker.live_arena);
      EXPECT_FALSE(tracker.live_arena->players.empty());
      // The lookup state is tied to a battle by its start time, so it has to match the arena that
      // was just recorded.
      EXPECT_TRUE(tracker.live_match.is_current(tracker.live_arena->started_at));
    }
    // Does not wait, so the message must already be queued when feed_debug_replay returns. The
    // pointer taken from it below stays valid only as long as this variable.
    auto message = receiver.try_recv();
    ASSERT_TRUE(message);
    const auto* started = std::get_if<state::tab_state::ParserMessage::LiveMatchStarted>(&message->value);
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->replay_path, replays.front());
    // The replay serves as the source itself, so no separate arena description is named.
    EXPECT_FALSE(started->arena_info_path);
    EXPECT_TRUE(started->build);
    EXPECT_TRUE(started->started_at);
  }
  // A file that is no replay changes nothing and sends nothing.
  feed_debug_replay(*state, DebugReplayChoice{qh_test_paths::sample_dir() / "missing.krevreplay", 0, "x", {}});
  // Each round above took exactly one message, so an empty channel here also shows that no round
  // sent a second one.
  EXPECT_FALSE(receiver.try_recv());
}

// The picker shows only in debug mode; clicking its entry feeds that replay as the live battle.
TEST(CurrentMatchFrame, DebugModeShowsThePickerWhoseEntryFeedsTheReplay) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui;
  auto state = new_state();
  const auto replay = qh_test_paths::sample_replays().front();
  auto entry = std::make_shared<state::task::ListingEntry>();
  entry->header.date_time = "03.04.2026 21:05:09";
  entry->header.map_name = "sample";
  state->replay_workspace.listing.emplace();
  (*state->replay_workspace.listing)[replay] = entry;
  float height = 0.0F;
  const auto draw = [&] {
    qh_test::in_plain_window([&] {
      const float top = ImGui::GetCursorPosY();
      show_current_match(*state);
      // The distance the cursor moved is the height the panel took up. The first frame, without
      // debug mode, gives the baseline for the comparison below.
      height = ImGui::GetCursorPosY() - top;
    });
  };
  gui.frame(draw);
  const float plain = height;
  {
    // The write lock is confined to this block so that it is gone before the next frame draws from
    // the same state.
    auto lock = state->settings->write();
    state->settings->value().settings.debug_mode = true;
  }
  gui.frame(draw);
  // At least, not exactly, one frame height: item spacing can add to the row.
  EXPECT_GE(height - plain, ImGui::GetFrameHeight()) << "the picker's row comes first";

  // The first click lands on the combo in the window's top row. Its list opens below, so the
  // second click goes one frame height plus 10 points further down to reach the entry.
  gui.click(draw, ImVec2(40.0F, 16.0F));                                    // opens the combo
  gui.click(draw, ImVec2(40.0F, 16.0F + ImGui::GetFrameHeight() + 10.0F));  // its only entry
  // Taken only after the last frame, because drawing and feeding work on this same tracker.
  std::shared_lock lock(state->player_tracker->lock);
  ASSERT_TRUE(state->player_tracker->value.live_arena) << "the picked replay stands in for the live battle";
  EXPECT_FALSE(state->player_tracker->value.live_arena->players.empty());
}

TEST(CurrentMatchFrame, StatusTextsOfTheLookup) {
  quillhaven_i18n::set_current_locale("en");
  using Status = vm::LiveStatsStatus;
  // Idle and Ready have nothing to report and give no text at all, rather than an empty one. The
  // flag in the other results is true while the lookup is still running and false once it has
  // failed.
  EXPECT_EQ(live_status_text(Status{Status::Idle{}}), std::nullopt);
  EXPECT_EQ(live_status_text(Status{Status::Ready{}}), std::nullopt);
  EXPECT_EQ(live_status_text(Status{Status::Resolving{}}), (LiveStatusText{"Reading the match roster...", true}));
  EXPECT_EQ(live_status_text(Status{Status::Fetching{}}), (LiveStatusText{"Fetching player stats...", true}));
  // The reason holds "%s" on purpose: outside text has to come through unchanged and must not be
  // treated as a format string.
  EXPECT_EQ(live_status_text(Status{Status::Unavailable{quillhaven_i18n::Worded::outside("rate limited %s")}}),
            (LiveStatusText{"Stats unavailable: rate limited %s", false}));
}

// The reasons a lookup failed stay in the tracker for the whole match; they are worded at each draw, so that a
// change of language shows in them at once, as in the words around them.
TEST(CurrentMatchFrame, KeptReasonsReadInTheLanguageShownNow) {
  using Status = vm::LiveStatsStatus;
  // All three statuses are built once, before the loop sets a language. Had they stored finished
  // sentences, the second case would still show the wording of the first.
  const Status roster{vm::roster_unreadable()};
  // A cooldown of 90 is one and a half minutes and reads as 2, so the player is not told to retry
  // too early.
  const Status limited{
      vm::player_stats_unavailable({quillhaven_viewmodel::match_stats::MatchStatsError::Cooldown{90}})};
  // Text from outside has no translation, so in French only the words around it change.
  const Status reported{Status::Unavailable{quillhaven_i18n::Worded::outside("timed out")}};
  struct Case {
    const char* locale;
    const char* roster;
    const char* limited;
    const char* reported;
  };
  for (const Case& c : {
           Case{"en", "Stats unavailable: Could not read the match roster from the replay",
                "Stats unavailable: Rate limited, retry in 2 minutes", "Stats unavailable: timed out"},
           Case{"fr", "Stats indisponibles : Impossible de lire la composition de la bataille dans le replay",
                "Stats indisponibles : Limite de requêtes atteinte, nouvel essai dans 2 minutes",
                "Stats indisponibles : timed out"},
       }) {
    quillhaven_i18n::set_current_locale(c.locale);
    // A status without text becomes an empty string, so it fails the comparison instead of
    // dereferencing an empty optional.
    const auto shown = [](const Status& status) { return live_status_text(status).value_or(LiveStatusText{}).text; };
    EXPECT_EQ(shown(roster), c.roster);
    EXPECT_EQ(shown(limited), c.limited);
    EXPECT_EQ(shown(reported), c.reported);
  }
  // The locale outlives this test, so it is put back for those that run after it.
  quillhaven_i18n::set_current_locale("en");
}

TEST(CurrentMatchFrame, RequestsAreCarriedOutAfterTheLock) {
  quillhaven_i18n::set_current_locale("en");
  auto state = new_state();
  CurrentMatchRequests requests;
  requests.rows.copied = "streamer_one";
  requests.rows.find_matches = AccountId{1234567};
  requests.toolbar.win_rate_mode = WinRateMode::Ship;
  requests.toolbar.view_mode = CurrentMatchViewMode::Compact;
  // The requests are filled in by hand, without drawing a frame. The call is made with no tracker
  // lock held, since it writes both modes into the tracker itself.
  carry_out_current_match_requests(*state, requests);

  EXPECT_TRUE(state->focus_search_tab);
  ASSERT_TRUE(state->pending_search_request);
  // The request is query text for the search tab, so it has to parse as well as contain the
  // account id.
  const auto parsed = quillhaven_config::query::parse_query(*state->pending_search_request, Instant::now());
  ASSERT_TRUE(parsed) << *state->pending_search_request;
  EXPECT_NE(state->pending_search_request->find("1234567"), std::string::npos);
  std::vector<state::tab_state::Toast> toasts;
  // The toasts are copied out inside the callback and checked afterwards, outside that access.
  state->toasts->with([&](std::vector<state::tab_state::Toast>& t) { toasts = t; });
  ASSERT_EQ(toasts.size(), 1U);
  EXPECT_EQ(toasts[0].text, "Copied streamer_one");
  EXPECT_EQ(toasts[0].level, state::tab_state::Toast::Level::Success);
  std::shared_lock lock(state->player_tracker->lock);
  EXPECT_EQ(state->player_tracker->value.win_rate_mode, WinRateMode::Ship);
  EXPECT_EQ(state->player_tracker->value.current_match_view_mode, CurrentMatchViewMode::Compact);
}

TEST(CurrentMatchFrame, TheToolbarAsksForModesAndTheTrackerKeepsThemUntilThen) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui;
  vm::PlayerTracker tracker;
  CurrentMatchInputs inputs;
  CurrentMatchRequests out;
  // Each frame overwrites out, so after a click it holds the requests of the last frame drawn.
  const auto draw = [&] { qh_test::in_plain_window([&] { out = draw_current_match(tracker, inputs); }); };
  gui.frame(draw);
  EXPECT_FALSE(out.toolbar.win_rate_mode) << "no arena: no toolbar";

  krev_replays::ReplayMeta meta;
  meta.dateTime = "04.04.2026 18:30:00";
  meta.vehicles = {{"Skua", 1, 1, 0}, {"Tern", 1, 2, 2}};
  vm::record_live_arena(tracker, meta);
  // Starting from Overall makes the click on Ship a real change, and lets the last check tell an
  // untouched tracker from one the drawing wrote to.
  tracker.win_rate_mode = WinRateMode::Overall;
  // The toolbar's first item, "Overall", sits at the window's top left; "Ship" right after it.
  const ImVec2 ship(8.0F + ImGui::CalcTextSize("Overall").x + 12.0F, 12.0F);
  gui.click(draw, ship);
  EXPECT_EQ(out.toolbar.win_rate_mode, WinRateMode::Ship);
  EXPECT_EQ(tracker.win_rate_mode, WinRateMode::Overall) << "written back only after the lock";
}

// Each player's row asks the stream-names port with the live battle's start; a login it picks is the row's copy
// request.
TEST(CurrentMatchFrame, PlayerRowsAskForStreamNamesWithTheBattleStart) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui;
  vm::PlayerTracker tracker;
  krev_replays::ReplayMeta meta;
  meta.dateTime = "04.04.2026 18:30:00";
  meta.vehicles = {{"Skua", 1, 1, 0}, {"Tern", 1, 2, 2}};
  vm::record_live_arena(tracker, meta);
  ASSERT_TRUE(tracker.live_arena);
  // Keyed by player name, so it does not matter how often a row asks within the frame; only who
  // asked and with which start is compared.
  std::map<std::string, Instant, std::less<>> asked;
  const StreamNamesPort port = [&](std::string_view player, Instant start, std::optional<std::string>& copied) {
    asked.insert_or_assign(std::string(player), start);
    // Only Tern's row reports a login, so the copy request checked at the end can have come from
    // no other row.
    if (player == "Tern") copied = "tern_live";
  };
  CurrentMatchInputs inputs;
  // The inputs hold only a pointer, so the port has to outlive the frame drawn with them.
  inputs.stream_names = &port;
  CurrentMatchRequests out;
  gui.frame([&] { qh_test::in_plain_window([&] { out = draw_current_match(tracker, inputs); }); });
  const std::map<std::string, Instant, std::less<>> expected{{"Skua", tracker.live_arena->started_at},
                                                             {"Tern", tracker.live_arena->started_at}};
  // Comparing whole maps shows that both players were asked about and nobody else, each with the
  // start recorded for the arena.
  EXPECT_EQ(asked, expected);
  EXPECT_EQ(out.rows.copied, "tern_live");
}

}  // namespace
}  // namespace quillhaven::ui::player_tracker
