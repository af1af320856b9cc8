/*
 * Draws the live match as two team blocks under a toolbar and, in debug mode, feeds a chosen
 * replay in as the live arena. show_current_match first gathers what a frame needs (settings, the
 * arena's build data, the icon and stream name ports) and then draws under the tracker's exclusive
 * lock. Drawing does not act on clicks: it returns them as a CurrentMatchRequests.
 * carry_out_current_match_requests acts on those after the lock is released, and that order is
 * required because it locks the tracker again for toolbar changes.
 */
#include "quillhaven/ui/player_tracker/current_match.hpp"

#include "quillhaven/ui/player_tracker/player_menu.hpp"

#include "krev_core/game_version.hpp"
#include "krev_replay_insights/replay_time/replay_time.hpp"
#include "krev_replays/replay_meta.hpp"
#include "quillhaven/app/clipboard/gui_clipboard.hpp"
#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven_config/query/render.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/search_queries/fixed_queries.hpp"
#include "quillhaven_viewmodel/tracker_views/player_order.hpp"

#include <imgui.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace quillhaven::ui::player_tracker {
namespace {

namespace vm = quillhaven_viewmodel::player_tracker;
namespace q = quillhaven_config::query;
using state::tab_state::TabState;
using state::tab_state::Toast;
using Status = vm::LiveStatsStatus;

std::string tr(std::string_view key) { return std::string(quillhaven_i18n::text(key)); }

// Draws the bytes as they are, without printf formatting, so a percent sign in a label stays
// literal. The explicit end pointer allows views that have no terminating null.
void text(std::string_view value) { ImGui::TextUnformatted(value.data(), value.data() + value.size()); }

// Refers to the item submitted last, so it has to be called directly after the widget it explains.
void hover_text(std::string_view value) {
  if (!ImGui::IsItemHovered()) return;
  ImGui::BeginTooltip();
  text(value);
  ImGui::EndTooltip();
}

ImU32 packed(Rgb c) { return IM_COL32(c.r, c.g, c.b, 255); }

Rgb your_team_colour(bool dark) { return dark ? Rgb{111, 217, 138} : Rgb{12, 80, 39}; }
Rgb enemy_team_colour(bool dark) { return dark ? Rgb{234, 112, 120} : Rgb{96, 17, 24}; }
Rgb warning_colour(bool dark) { return dark ? Rgb{232, 165, 74} : Rgb{138, 75, 0}; }

// The debug pick lives as long as the GUI context; a restart forgets it.
std::optional<DebugReplayPick>& debug_pick_slot(ImGuiID id) {
  // operator[] adds an empty pick for an id seen for the first time. References to unordered_map
  // elements survive a rehash, so the caller may hold the returned one while other ids are added.
  static std::unordered_map<ImGuiID, std::optional<DebugReplayPick>> picks;
  return picks[id];
}

void add_choices(const state::replay_workspace::ReplayWorkspace& workspace, std::vector<DebugReplayChoice>& out) {
  if (!workspace.listing) return;
  for (const auto& [path, entry] : *workspace.listing) {
    // An entry can be null; it has no header to build a label from and is left out of the picker.
    if (!entry) continue;
    DebugReplayChoice choice;
    choice.path = path;
    choice.kind = entry->origin;
    const auto& header = entry->header;
    choice.label = header.date_time + " - " + header.map_name + " - " + header.game_type;
    // A date that does not parse leaves match_time empty: the replay stays selectable and is
    // sorted behind the dated ones.
    choice.match_time = krev_replay_insights::replay_time::parse_replay_datetime(header.date_time);
    out.push_back(std::move(choice));
  }
}

bool mode_selectable(const std::string& label, bool selected) {
  // The selectable gets the size of its text. With a width of zero ImGui would stretch it over the
  // rest of the line and leave no room for the toolbar's next items.
  const ImVec2 size = ImGui::CalcTextSize(label.c_str());
  return ImGui::Selectable(label.c_str(), selected, 0, size);
}

// Every status other than Ready gives default-made stats, so the team blocks have an object to
// point at while the statistics are pending or unavailable.
LiveStats ready_stats(const Status& status) {
  if (const auto* ready = std::get_if<Status::Ready>(&status.value)) return ready->stats;
  return {};
}

std::string team_heading(std::string_view key, std::size_t count) {
  const std::string number = std::to_string(count);
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text(key), {{"count", number}});
}

// What the view reads of the live arena's build, only when it is loaded already.
struct LiveBuild {
  std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> game_data;
  data::game_data::ShipIconMap class_icons;
};

LiveBuild live_build(TabState& state) {
  if (!state.krev_data) return {};
  std::optional<std::uint32_t> build;
  {
    // The build number is copied out and this lock ends before the cached build is locked below,
    // so the two locks are not held together here.
    std::shared_lock lock(state.player_tracker->lock);
    const auto& arena = state.player_tracker->value.live_arena;
    if (arena) build = arena->build;
  }
  if (!build) return {};
  const auto cached = state.krev_data->cached_build(*build);
  if (!cached || !*cached) return {};
  std::shared_lock lock((*cached)->lock);
  // The shared pointer and the icon map are copied while the build's lock is held; the result
  // stays usable after the lock is gone.
  return {(*cached)->data.game_metadata, (*cached)->data.ship_icons};
}

}  // namespace

// One source for the whole process, set through the returned reference. show_current_match looks
// at it in each frame, and an empty source leaves that frame's stream name port empty.
StreamNamesSource& current_match_stream_names() {
  static StreamNamesSource source;
  return source;
}

// The returned port refers to both arguments instead of copying them, so they must outlive it.
// Without icons or without a texture loader the port itself is empty; a species that has no icon
// gives nullopt.
ClassIconPort class_icons_of(const data::game_data::ShipIconMap& icons, const IconTexturePort& textures) {
  if (icons.empty() || !textures) return {};
  return [&icons, &textures](Species species) -> std::optional<ImTextureID> {
    const auto found = icons.find(species);
    if (found == icons.end() || !found->second) return std::nullopt;
    return textures(*found->second);
  };
}

// A path listed in two workspaces appears twice. The picker numbers its rows for ids, so such
// duplicates do not clash.
std::vector<DebugReplayChoice> collect_debug_replay_choices(const TabState& state) {
  std::vector<DebugReplayChoice> choices;
  add_choices(state.replay_workspace, choices);
  for (const auto& [id, workspace] : state.workspaces) add_choices(workspace, choices);
  return choices;
}

// Dated replays come first, newest on top; equal dates and undated replays go by label, and full
// ties keep the order of collection. Times of 10:00, none and 12:00 end up as 12:00, 10:00, none.
void sort_debug_replay_choices(std::vector<DebugReplayChoice>& choices) {
  std::ranges::stable_sort(choices, [](const DebugReplayChoice& a, const DebugReplayChoice& b) {
    if (a.match_time.has_value() != b.match_time.has_value()) return a.match_time.has_value();
    // The line above has settled the case where just one side has a time, so b.match_time is set
    // whenever a.match_time is.
    if (a.match_time && *a.match_time != *b.match_time) return *a.match_time > *b.match_time;
    return a.label < b.label;
  });
}

// Also nullopt when the picked replay has left the listings. The picker then shows its "none"
// text, while the pick is kept and shows again if the path returns.
std::optional<std::string> picked_label(const std::vector<DebugReplayChoice>& choices,
                                        const std::optional<DebugReplayPick>& pick) {
  if (!pick) return std::nullopt;
  // Path equality compares component by component: "a//b" and "a/b" are one replay.
  const auto it = std::ranges::find_if(choices, [&](const DebugReplayChoice& c) { return c.path == pick->path; });
  if (it == choices.end()) return std::nullopt;
  return it->label;
}

// The pick persists between frames, but the return value is set only in the frame of a click. That
// is what makes feed_debug_replay read the file once per click and not once per frame.
std::optional<DebugReplayChoice> debug_replay_picker_rows(const std::vector<DebugReplayChoice>& choices,
                                                          std::optional<DebugReplayPick>& pick) {
  std::optional<DebugReplayChoice> clicked;
  const std::string preview = picked_label(choices, pick).value_or(tr("ui.player_tracker.debug_replay_none"));
  // Takes 60 percent of the free width, at most 420: 500 free gives 300, and from 700 on it stays
  // at 420.
  ImGui::SetNextItemWidth(std::min(420.0F, ImGui::GetContentRegionAvail().x * 0.6F));
  if (ImGui::BeginCombo("##current_match_debug_replay", preview.c_str())) {
    for (std::size_t i = 0; i < choices.size(); ++i) {
      const DebugReplayChoice& choice = choices[i];
      // All rows share the label "##choice", so the index is what tells their ids apart.
      ImGui::PushID(static_cast<int>(i));
      const bool selected = pick && pick->path == choice.path;
      // The label comes from a replay: drawn as text beside an id-only selectable.
      const ImVec2 at = ImGui::GetCursorPos();
      if (ImGui::Selectable("##choice", selected, ImGuiSelectableFlags_AllowItemOverlap)) {
        pick = DebugReplayPick{choice.path, choice.kind};
        clicked = choice;
      }
      // Goes back to where the selectable began, so that the label is drawn over it and not on the
      // next line.
      ImGui::SetCursorPos(at);
      text(choice.label);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  text(tr("ui.player_tracker.debug_replay_picker"));
  hover_text(tr("ui.player_tracker.debug_replay_picker_hover"));
  return clicked;
}

// Reads the replay on the calling thread; a file that cannot be read leaves the tracker as it was.
// It takes the tracker's lock itself, so the caller must not hold it.
void feed_debug_replay(TabState& state, const DebugReplayChoice& choice) {
  auto meta = krev_replays::ReplayMeta::from_file(choice.path);
  if (!meta) return;
  std::optional<std::uint32_t> build;
  // A build of 0 counts as unknown, the same as a version that does not parse: the message to the
  // parser then carries no build.
  if (const auto version = krev_core::GameVersion::try_from_client_exe(meta->clientVersionFromExe);
      version && version->build != 0) {
    build = version->build;
  }
  const auto started_at = krev_replay_insights::replay_time::parse_replay_datetime(meta->dateTime);
  {
    // The lock covers only the recording and is released before the parser is sent its message.
    std::unique_lock lock(state.player_tracker->lock);
    vm::record_live_arena(state.player_tracker->value, *meta);
  }
  // Without a date nothing was recorded, and a roster scan would have no match to fill.
  if (!started_at || !state.parser_sender) return;
  (void)state.parser_sender->send(
      {state::tab_state::ParserMessage::LiveMatchStarted{std::nullopt, choice.path, build, started_at}});
}

// Text for the states worth mentioning: the two running ones with a spinner, the failed one with
// its reason and no spinner. Any other status gives nullopt, and the toolbar then leaves out the
// separator too.
std::optional<LiveStatusText> live_status_text(const Status& status) {
  if (std::holds_alternative<Status::Resolving>(status.value)) {
    return LiveStatusText{tr("ui.player_tracker.stats_resolving"), true};
  }
  if (std::holds_alternative<Status::Fetching>(status.value)) {
    return LiveStatusText{tr("ui.player_tracker.stats_fetching"), true};
  }
  if (const auto* failed = std::get_if<Status::Unavailable>(&status.value)) {
    const std::string reason = vm::unavailable_reason(*failed);
    return LiveStatusText{quillhaven_i18n::fill_placeholders(
                              quillhaven_i18n::text("ui.player_tracker.stats_unavailable"), {{"reason", reason}}),
                          false};
  }
  return std::nullopt;
}

// Writes nothing to the tracker; a choice goes into changes only if it differs from the current
// mode. Clicking the active mode therefore leaves changes empty, and no lock is taken for it
// later.
void current_match_toolbar(WinRateMode win_rate_mode, CurrentMatchViewMode view_mode, const Status& status,
                           ToolbarChanges& changes, bool dark_mode) {
  ImGui::BeginGroup();
  app::repeated_widgets::WrapRow row("current_match_toolbar");
  const std::string mode_hover = tr("ui.player_tracker.win_rate_mode_hover");
  for (const WinRateMode mode : {WinRateMode::Overall, WinRateMode::Ship}) {
    row.item();
    ImGui::PushID(static_cast<int>(mode));
    if (mode_selectable(win_rate_mode_label(mode), win_rate_mode == mode) && mode != win_rate_mode) {
      changes.win_rate_mode = mode;
    }
    hover_text(mode_hover);
    ImGui::PopID();
  }
  row.item();
  ImGui::TextDisabled("%s", "|");
  for (const CurrentMatchViewMode mode : {CurrentMatchViewMode::Compact, CurrentMatchViewMode::Detailed}) {
    row.item();
    // The offset keeps these ids apart from those of the win rate modes above, which push their
    // bare enum value.
    ImGui::PushID(10 + static_cast<int>(mode));
    const char* key =
        mode == CurrentMatchViewMode::Compact ? "ui.player_tracker.view_compact" : "ui.player_tracker.view_detailed";
    if (mode_selectable(tr(key), view_mode == mode) && mode != view_mode) changes.view_mode = mode;
    ImGui::PopID();
  }
  const auto status_text = live_status_text(status);
  if (status_text) {
    row.item();
    ImGui::TextDisabled("%s", "|");
    row.item();
    if (status_text->spinner) {
      app::repeated_widgets::spinner_with_label(status_text->text);
    } else {
      ImGui::PushStyleColor(ImGuiCol_Text, packed(warning_colour(dark_mode)));
      text(status_text->text);
      ImGui::PopStyleColor();
    }
  }
  row.end();
  ImGui::EndGroup();
}

// Takes no lock: the caller holds the tracker's for the whole call, because the cells point into
// the tracker. Both modes are read before the toolbar is drawn and a click only goes into the
// result, so a new mode shows from a later frame on.
CurrentMatchRequests draw_current_match(vm::PlayerTracker& tracker, const CurrentMatchInputs& inputs) {
  CurrentMatchRequests out;
  const vm::CurrentMatchModel* model = vm::current_match_view(tracker, inputs.game_data);
  if (model == nullptr) {
    ImGui::TextDisabled("%s", tr("ui.player_tracker.no_live_match").c_str());
    return out;
  }
  const WinRateMode win_rate_mode = tracker.win_rate_mode;
  const CurrentMatchViewMode view_mode = tracker.current_match_view_mode;
  current_match_toolbar(win_rate_mode, view_mode, tracker.live_match.status, out.toolbar, inputs.dark_mode);

  StatsCellContext cells;
  cells.locale = inputs.locale;
  cells.dark_mode = inputs.dark_mode;
  cells.win_rate_mode = win_rate_mode;
  cells.view_mode = view_mode;
  cells.encounters = &tracker.tracked_players;
  cells.period_start = vm::period_cutoff(tracker.filter_time_period, inputs.now);
  cells.now = inputs.now;
  if (tracker.live_arena) cells.battle_start = tracker.live_arena->started_at;
  // The blocks hold pointers to stats and cells, so both have to live until the second block is
  // drawn.
  const LiveStats stats = ready_stats(tracker.live_match.status);

  const float width = ImGui::GetContentRegionAvail().x;
  const TeamBlockPlacement placement = team_block_placement(width, ImGui::GetStyle().ItemSpacing.x);
  TeamBlock ours{"current_match_friendly",
                 team_heading("ui.player_tracker.your_team", model->your_team.size()),
                 your_team_colour(inputs.dark_mode),
                 &model->your_team,
                 &stats,
                 &cells,
                 inputs.stream_names,
                 inputs.pages,
                 placement.block_width,
                 inputs.class_icons};
  // The enemy block starts as a copy, so statistics, cells, ports and width are shared; only the
  // id, heading, colour and player list are replaced.
  TeamBlock theirs = ours;
  theirs.table_id = "current_match_enemy";
  theirs.heading = team_heading("ui.player_tracker.enemy_team", model->enemy_team.size());
  theirs.heading_colour = enemy_team_colour(inputs.dark_mode);
  theirs.players = &model->enemy_team;
  if (placement.side_by_side) {
    // The group makes the whole block one item, so SameLine places the second block beside it and
    // not beside its last widget.
    ImGui::BeginGroup();
    show_team_block(ours, out.rows);
    ImGui::EndGroup();
    ImGui::SameLine(0.0F, kTeamBlockGap);
    ImGui::BeginGroup();
    show_team_block(theirs, out.rows);
    ImGui::EndGroup();
  } else {
    // Groups add nothing to the id stack, but these pushes do: ids made inside a block differ
    // between the two layouts, and ImGui keeps their state apart.
    ImGui::PushID("stacked_friendly");
    show_team_block(ours, out.rows);
    ImGui::PopID();
    ImGui::Dummy(ImVec2(0.0F, kTeamBlockGap));
    ImGui::PushID("stacked_enemy");
    show_team_block(theirs, out.rows);
    ImGui::PopID();
  }
  return out;
}

// Call it without the tracker's lock, which it takes itself for toolbar changes.
void carry_out_current_match_requests(TabState& state, const CurrentMatchRequests& requests) {
  if (requests.rows.copied) {
    const std::string& copied = *requests.rows.copied;
    state.toasts->with([&](std::vector<Toast>& toasts) {
      toasts.push_back(Toast::make(
          Toast::Level::Success,
          quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.twitch.copied"), {{"name", copied}})));
    });
    (void)app::clipboard::set_gui_clipboard(copied);
  }
  if (requests.rows.find_matches) {
    request_search(state, player_matches_query(*requests.rows.find_matches));
  }
  // Locks only when there is something to write, and writes only the fields that are set, so
  // changing one mode leaves the other alone.
  if (requests.toolbar.win_rate_mode || requests.toolbar.view_mode) {
    std::unique_lock lock(state.player_tracker->lock);
    auto& tracker = state.player_tracker->value;
    if (requests.toolbar.win_rate_mode) tracker.win_rate_mode = *requests.toolbar.win_rate_mode;
    if (requests.toolbar.view_mode) tracker.current_match_view_mode = *requests.toolbar.view_mode;
  }
}

void show_current_match(TabState& state, const IconTexturePort& icon_textures) {
  bool debug_mode = false;
  std::optional<std::string> locale;
  {
    // Both values are copied out so that the settings lock ends before anything is drawn.
    auto lock = state.settings->read();
    debug_mode = state.settings->value().settings.debug_mode;
    locale = state.settings->value().settings.locale;
  }
  // Comes before live_build on purpose: a replay picked now is recorded as the live arena first,
  // so its build is looked up in this same frame.
  if (debug_mode) {
    auto choices = collect_debug_replay_choices(state);
    sort_debug_replay_choices(choices);
    auto& pick = debug_pick_slot(ImGui::GetID("current_match_debug_replay"));
    if (const auto chosen = debug_replay_picker_rows(choices, pick)) feed_debug_replay(state, *chosen);
  }
  // Has to outlive the drawing: class_icons refers to its icon map and inputs.game_data is a raw
  // pointer into its shared pointer.
  const LiveBuild build = live_build(state);
  const ClassIconPort class_icons = class_icons_of(build.class_icons, icon_textures);
  CurrentMatchInputs inputs;
  inputs.game_data = build.game_data.get();
  inputs.class_icons = &class_icons;
  inputs.locale = locale;
  inputs.dark_mode = state.effective_theme == state::tab_state::Theme::Dark;
  inputs.now = Instant::now();
  StreamNamesPort stream_names;
  if (const StreamNamesSource& source = current_match_stream_names()) {
    // Captures the source and the state by reference. The source is a static object and the port
    // is gone when this function returns, so neither reference dangles.
    stream_names = [&](std::string_view player, Instant battle_start, std::optional<std::string>& copied) {
      source(state, player, battle_start, copied);
    };
  }
  inputs.stream_names = &stream_names;
  const PlayerPages pages = player_pages(state);
  inputs.pages = &pages;
  CurrentMatchRequests requests;
  {
    // Exclusive, because drawing receives the tracker as a mutable reference. The scope has to
    // close before the requests are carried out.
    std::unique_lock lock(state.player_tracker->lock);
    requests = draw_current_match(state.player_tracker->value, inputs);
  }
  carry_out_current_match_requests(state, requests);
}

}  // namespace quillhaven::ui::player_tracker
