/*
 * Draws the battle search frame by frame and keeps its state between frames in a SearchTab. A
 * frame copies the settings, drains the answers of background tasks, takes over a handed-in query,
 * shows the query bar, starts the tasks that are due and then draws hints, match count and table.
 * Tasks answer through tab.sender into tab.inbox, and apply_event puts those answers into the tab
 * in a later frame. The sort order lives in the settings, so a column click reaches the search by
 * way of them. Answers must come in before the bar is shown, and query changes before the search
 * starts.
 */
#include "quillhaven/ui/search/search_tab/search_tab.hpp"

#include "krev_core/instant.hpp"
#include "krev_core/logging.hpp"
#include "quillhaven/app/clipboard/gui_clipboard.hpp"
#include "quillhaven/app/main_tabs/tab_viewer.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/task/indexing/replay_index.hpp"
#include "quillhaven_config/query/parse.hpp"
#include "quillhaven_config/query/render.hpp"
#include "quillhaven_config/query/vocabulary.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/query_bar/labels.hpp"
#include "quillhaven_viewmodel/query_bar/select.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace quillhaven::ui::search::search_tab {
namespace {

namespace q = quillhaven_config::query;
namespace vm = quillhaven_viewmodel::query_bar;
using state::tab_state::TabState;
using state::tab_state::Toast;

constexpr std::string_view kLogTarget = "quillhaven::ui::search_tab";

// The position in this array is the sort key. Settings store the name, while the search gets the
// position cast to idx::SearchSortKey, so the order here has to agree with that enum.
constexpr std::array<std::string_view, 7> kSortColumns{"Date", "Map", "Mode", "Outcome", "Damage", "Kills", "Pr"};

// Keys 1 (Map) and 2 (Mode) hold text and start ascending; the other columns start with the newest
// or highest value on top.
bool starts_descending(std::uint8_t key) { return key != 1 && key != 2; }

// Walks a roster expression depth first and appends the ids it meets. Duplicates stay in, and ids
// under a Not count too, since a negated term needs a readable name as well.
void collect_roster_ids(const q::RosterExpr& expr, std::vector<std::uint64_t>& ships,
                        std::vector<std::int64_t>& accounts) {
  std::visit(
      [&](const auto& node) {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, q::RosterTerm>) {
          if (const auto* ship = std::get_if<q::ShipIdValue>(&node.value)) ships.push_back(ship->id);
          if (const auto* account = std::get_if<q::AccountIdValue>(&node.value)) accounts.push_back(account->id);
        } else if constexpr (std::is_same_v<T, q::RosterExpr::Not>) {
          // A Not may have no child, which adds nothing.
          if (node.child) collect_roster_ids(*node.child, ships, accounts);
        } else {
          // The remaining node types are taken to be lists with `items`; a new node type without
          // that member would fail to compile here.
          for (const auto& item : node.items) collect_roster_ids(item, ships, accounts);
        }
      },
      expr.node);
}

// The same walk one level up: it descends through And, Or and Not and hands roster nodes to
// collect_roster_ids. Other node types fall through without adding an id.
void collect_ids(const QueryExpr& expr, std::vector<std::uint64_t>& ships, std::vector<std::int64_t>& accounts) {
  std::visit(
      [&](const auto& node) {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, QueryExpr::Roster>) {
          collect_roster_ids(node.expr, ships, accounts);
        } else if constexpr (std::is_same_v<T, QueryExpr::Not>) {
          if (node.child) collect_ids(*node.child, ships, accounts);
        } else if constexpr (std::is_same_v<T, QueryExpr::And> || std::is_same_v<T, QueryExpr::Or>) {
          for (const auto& item : node.items) collect_ids(item, ships, accounts);
        }
      },
      expr.node);
}

// Both the lookup debounce and the index interval measure with this clock, so a caller that sets
// ports.now controls the two together.
Clock::time_point now_of(const SearchTab& tab) { return tab.ports.now ? tab.ports.now() : Clock::now(); }

// Copies of the settings that one frame needs. With copies the frame can draw without holding the
// settings lock, and can take the write lock later on.
struct FrameSettings {
  std::vector<std::string> history;
  SortChoice sort;
  vm::OperatorPrefs op_prefs;
  std::optional<std::string> locale;
};

FrameSettings read_settings(const TabState& state) {
  FrameSettings out;
  // The read lock is held until the function returns. The write locks in show_search_results come
  // after that, so the two are not held at once by this thread.
  auto lock = state.settings->read();
  const auto& settings = state.settings->value().settings;
  const auto& search = settings.search;
  out.history = search.history;
  out.sort = sort_from_settings(search.sort_column, search.sort_descending);
  for (const auto& [field, name] : search.op_prefs) {
    // Turns the stored operator name back into its enum value by trying all QUERY_OP_COUNT values.
    // A name that matches none is skipped, which leaves the field without a preference.
    for (std::size_t i = 0; i < q::QUERY_OP_COUNT; ++i) {
      const auto op = static_cast<q::QueryOp>(i);
      if (q::query_op_name(op) == name) out.op_prefs[field] = op;
    }
  }
  out.locale = settings.locale;
  return out;
}

// The inverse of the name search in read_settings: operators are stored by name, not by number.
std::map<std::string, std::string> stored_op_prefs(const vm::OperatorPrefs& prefs) {
  std::map<std::string, std::string> out;
  for (const auto& [field, op] : prefs) out[field] = std::string(q::query_op_name(op));
  return out;
}

// Values that the tab has at hand: the replay groups and the most played maps.
std::optional<std::vector<LookedUpValue>> local_values(const SearchTab& tab, const ValueLookup& lookup) {
  // An engaged but empty result means that the tab's own list has no entries yet; nullopt means
  // that the lookup kind has to be answered by the database.
  std::vector<LookedUpValue> values;
  if (std::holds_alternative<vm::value_lookup::Groups>(lookup)) {
    // A group is shown by name but stands in the query by its id: a source "Ranked" with id 3
    // gives "Ranked" and "3".
    for (const auto& source : tab.sources) values.emplace_back(source.name, std::to_string(source.source_id.value));
    return values;
  }
  if (std::holds_alternative<vm::value_lookup::Maps>(lookup)) {
    // The map name is quoted for the query text, while the shown label stays plain.
    for (const auto& map : tab.maps) values.emplace_back(map, q::quote_query_text(map));
    return values;
  }
  return std::nullopt;
}

// The bar's values of a lookup answered from the tab's own lists follow those lists.
void refresh_shown_values(SearchTab& tab, const ValueLookup& kind) {
  // Compares the kind of lookup, not its content. If the bar last asked for something else, such
  // as players, its values must stay as they are.
  if (!tab.bar.last_lookup || tab.bar.last_lookup->index() != kind.index()) return;
  if (auto values = local_values(tab, kind)) tab.bar.looked_up = std::move(*values);
}

// Stores one task answer in the tab. The event is taken by value and visited as mutable, so its
// lists can be moved out. An Empty event matches no branch: it changes nothing here and matters
// just for the caller's task count.
void apply_event(SearchTab& tab, SearchEvent event) {
  std::visit(
      [&](auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, SearchEvent::Results>) {
          // Searches can finish out of order. If searches 4 and 5 were started, tab.generation is
          // 5, and a late answer of 4 must not replace the rows of 5.
          if (value.generation != tab.generation) return;
          tab.results = std::move(value.rows);
          tab.truncated = value.truncated;
        } else if constexpr (std::is_same_v<T, SearchEvent::LookedUp>) {
          // The answer has to belong to the lookup still being waited for. One that was superseded
          // by newer typing finds inflight_lookup reset or different and is dropped.
          if (!tab.inflight_lookup || *tab.inflight_lookup != value.lookup) return;
          tab.bar.looked_up = std::move(value.values);
          tab.inflight_lookup.reset();
        } else if constexpr (std::is_same_v<T, SearchEvent::Sources>) {
          // The labels are rebuilt from value.rows before the rows are moved into tab.sources; the
          // other way round the loop would run over a moved-from list.
          tab.bar.token_labels.groups.clear();
          for (const auto& source : value.rows) {
            tab.bar.token_labels.groups.push_back(vm::ReplayGroupName{source.source_id.value, source.name});
          }
          tab.sources = std::move(value.rows);
          refresh_shown_values(tab, vm::value_lookup::Groups{});
        } else if constexpr (std::is_same_v<T, SearchEvent::Maps>) {
          tab.maps = std::move(value.names);
          refresh_shown_values(tab, vm::value_lookup::Maps{});
        } else if constexpr (std::is_same_v<T, SearchEvent::Names>) {
          // Names are merged into the maps instead of replacing them, because a names task covers
          // just the ids that had not been requested before.
          for (auto& [id, name] : value.ships) tab.bar.token_labels.ship_names[id] = std::move(name);
          for (auto& [id, name] : value.players) tab.bar.token_labels.player_names[id] = std::move(name);
        } else if constexpr (std::is_same_v<T, SearchEvent::MissingGameModes>) {
          tab.missing_game_mode_count = value.count;
        }
      },
      event.value);
}

// Does nothing without a GUI context. A zero or negative delay asks for a frame at once, so
// callers may pass a wait that has already run out.
void request_repaint(const TabState& state, std::chrono::nanoseconds delay) {
  if (!state.gui_context) return;
  if (delay <= std::chrono::nanoseconds::zero()) {
    state.gui_context->request_repaint(std::source_location::current());
  } else {
    state.gui_context->request_repaint_after(delay, std::source_location::current());
  }
}

// The wrap position 0.0 wraps at the window edge. The text goes through TextUnformatted, so a
// percent sign in a query is not read as a format. Both pushes need their pops.
void coloured_text(ImU32 colour, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::PushTextWrapPos(0.0F);
  ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// Looks up the ship's name in the game data of the build the replay was played on. The shared lock
// is held while the metadata is read; without data for that build the result is nullopt.
std::optional<std::string> registry_ship_name(const TabState& state, std::uint64_t ship_id, std::uint32_t build) {
  if (!state.krev_data) return std::nullopt;
  const auto data = state.krev_data->cached_build(build);
  if (!data || !*data) return std::nullopt;
  std::shared_lock lock((*data)->lock);
  return vm::ship_display_for_param(ship_id, (*data)->data.game_metadata.get());
}

// A query without a condition: every battle.
bool matches_everything(const QueryExpr& query) {
  // An empty And has no condition that could fail. An empty Or does not count here.
  return std::holds_alternative<QueryExpr::And>(query.node) && std::get<QueryExpr::And>(query.node).items.empty();
}

}  // namespace

// The sender is built from the inbox, and members are initialised in declaration order, so inbox
// must be declared ahead of sender.
SearchTab::SearchTab()
    : inbox(std::make_shared<util::ui_channel::UiQueue<SearchEvent>>()), sender(SearchSender(inbox)) {}

// Returns ship ids first and account ids second, in the order they appear in the query and with
// duplicates; show_search_results filters out the repeated ones.
std::pair<std::vector<std::uint64_t>, std::vector<std::int64_t>> collect_query_ids(const QueryExpr& query) {
  std::pair<std::vector<std::uint64_t>, std::vector<std::int64_t>> ids;
  collect_ids(query, ids.first, ids.second);
  return ids;
}

// Finds the key of a stored column name: "Damage" with false gives {4, false}. An unknown name
// gives Date descending and ignores the passed direction.
SortChoice sort_from_settings(std::string_view column, bool descending) {
  for (std::size_t key = 0; key < kSortColumns.size(); ++key) {
    if (kSortColumns[key] == column) return {static_cast<std::uint8_t>(key), descending};
  }
  return {0, true};
}

std::string_view sort_column_name(std::uint8_t key) { return key < kSortColumns.size() ? kSortColumns[key] : "Date"; }

// Clicks on one column run through three states: its starting direction, the opposite one, then
// back to Date descending. For Damage that is {4, true}, {4, false}, {0, true}; for Map it is {1,
// false}, {1, true}, {0, true}. Date itself just alternates between its two directions.
SortChoice next_sort(SortChoice current, std::uint8_t clicked) {
  if (clicked != current.key) return {clicked, starts_descending(clicked)};
  if (current.descending == starts_descending(clicked)) return {clicked, !current.descending};
  return {0, true};
}

// Gives nullopt for a row without an own ship. Otherwise vm::ship_label_for_row combines the id,
// the name stored in the index and the name from the game data, if there is one.
std::optional<std::string> result_ship_label(const idx::SearchResultRow& row, const SearchTab& tab, TabState& state) {
  if (!row.self_ship_id) return std::nullopt;
  const auto ship = static_cast<std::uint64_t>(*row.self_ship_id);
  std::optional<std::string> translated;
  // The build is checked against the 32-bit range before the cast, so that an out-of-range number
  // cannot wrap round to some other build.
  if (row.version_build && *row.version_build > 0 && *row.version_build <= std::numeric_limits<std::uint32_t>::max()) {
    const auto build = static_cast<std::uint32_t>(*row.version_build);
    translated =
        tab.ports.ship_display_name ? tab.ports.ship_display_name(ship, build) : registry_ship_name(state, ship, build);
  }
  return vm::ship_label_for_row(ship, row.self_ship_name, translated);
}

void show_search_results(TabState& state, SearchTab& tab) {
  // 1-3: the wake-up target, the services, the handed-in query and this frame's settings.
  tab.inbox->set_wake_context(state.gui_context);
  const auto runtime = state.runtime;
  const auto pool = state.db_pool;
  // Taking the request out of the state makes it apply in one frame; left there, it would
  // overwrite the user's edits again in the next.
  auto handed_in = std::exchange(state.pending_search_request, std::nullopt);
  FrameSettings settings = read_settings(state);
  // The bar's operator preferences are overwritten from the settings on each frame, so a change
  // made in the bar lasts only when the save in step 12 writes it.
  tab.bar.op_prefs = settings.op_prefs;
  tab.bar.token_labels.locale = settings.locale;

  // 4: the answers of finished tasks.
  for (auto& message : tab.inbox->drain(state.gui_context)) {
    auto* event = std::get_if<SearchEvent>(&message);
    if (event == nullptr) continue;
    // An event counts as one finished task, even when apply_event drops it as outdated. The check
    // keeps the count from going below zero.
    if (tab.pending_tasks > 0) --tab.pending_tasks;
    apply_event(tab, std::move(*event));
  }

  // 5: a query handed in by another view (or restored at start).
  bool query_applied = false;
  if (handed_in) {
    auto parsed = q::parse_query(*handed_in, krev_core::Instant::now());
    if (parsed) {
      tab.bar.set_query(std::move(*parsed));
      tab.rerun = true;
      query_applied = true;
    } else {
      krev_core::logging::get(kLogTarget)
          ->warn("search: the handed-in query does not parse: {}", parsed.error().to_string());
    }
  }

  // Replays written into the index since the latest search: the results, groups and maps follow, at most once
  // every two seconds while a folder is being indexed.
  std::optional<std::chrono::nanoseconds> index_wait;
  if (tab.ports.index_generation) {
    const std::uint64_t generation = tab.ports.index_generation();
    // The first frame just remembers the generation: there is no earlier search whose results
    // could be out of date.
    if (!tab.seen_index_generation) {
      tab.seen_index_generation = generation;
    } else if (generation != *tab.seen_index_generation) {
      const auto now = now_of(tab);
      // While the interval is still running, seen_index_generation stays old, so the change is
      // noticed again on later frames and not lost. With two seconds between searches, a change
      // seen 0.5 s after the last one gives an index_wait of 1.5 s.
      if (!tab.index_research_at || now - *tab.index_research_at >= INDEX_RESEARCH_INTERVAL) {
        tab.seen_index_generation = generation;
        tab.index_research_at = now;
        tab.rerun = true;
        // Clearing this flag makes the task step below list the groups and maps again.
        tab.startup_lookups_started = false;
      } else {
        index_wait = std::chrono::duration_cast<std::chrono::nanoseconds>(INDEX_RESEARCH_INTERVAL -
                                                                          (now - *tab.index_research_at));
      }
    }
  }

  // 6: the bar.
  const query_bar::QueryBarOutput output = tab.bar.show(settings.history);
  bool answered_at_once = false;
  if (output.lookup) {
    // A new lookup makes the running one worthless; without the reset its late answer could fill
    // the list for the wrong text.
    tab.inflight_lookup.reset();
    // Maps and replay groups are at hand: answered in this frame, so keys and clicks in the next one act on
    // them and not on a list about to change.
    if (auto values = local_values(tab, *output.lookup)) {
      tab.bar.looked_up = std::move(*values);
      tab.pending_lookup.reset();
      answered_at_once = true;
    } else {
      // The time stamp restarts with each new lookup, so the database is asked once typing has
      // paused for LOOKUP_DEBOUNCE.
      tab.pending_lookup = std::pair{*output.lookup, now_of(tab)};
    }
  }
  if (output.changed) tab.rerun = true;

  // 7-10: the tasks, only with both the runtime and the pool.
  std::optional<std::chrono::nanoseconds> wake_delay;
  if (answered_at_once) wake_delay = std::chrono::nanoseconds::zero();
  // Without runtime or pool, the rerun flag and the pending lookup stay set and are served in the
  // first frame that has both.
  if (runtime && pool) {
    const TaskContext context{runtime, *pool, tab.sender};
    if (!tab.startup_lookups_started) {
      tab.startup_lookups_started = true;
      list_sources_task(context);
      list_maps_task(context);
      tab.pending_tasks += 2;
    }
    if (tab.pending_lookup) {
      const auto waited = now_of(tab) - tab.pending_lookup->second;
      if (waited >= LOOKUP_DEBOUNCE) {
        ValueLookup lookup = std::move(tab.pending_lookup->first);
        tab.pending_lookup.reset();
        if (auto values = local_values(tab, lookup)) {
          tab.bar.looked_up = std::move(*values);
          tab.inflight_lookup.reset();
          wake_delay = std::chrono::nanoseconds::zero();
        } else {
          // The lookup is remembered before it is moved into the task, because apply_event
          // compares the answer with this copy.
          tab.inflight_lookup = lookup;
          lookup_values_task(context, std::move(lookup));
          ++tab.pending_tasks;
        }
      } else {
        wake_delay = std::chrono::duration_cast<std::chrono::nanoseconds>(LOOKUP_DEBOUNCE - waited);
      }
    }
    if (tab.rerun) {
      auto [ships, accounts] = collect_query_ids(tab.bar.query);
      // Inserting into the set filters and records in one step: insert reports false for a known
      // id, which is then erased. With ids 7, 7, 9 and 9 requested earlier, a single 7 is left.
      std::erase_if(ships, [&](std::uint64_t id) { return !tab.requested_ship_ids.insert(id).second; });
      std::erase_if(accounts, [&](std::int64_t id) { return !tab.requested_account_ids.insert(id).second; });
      if (!ships.empty() || !accounts.empty()) {
        lookup_names_task(context, std::move(ships), std::move(accounts));
        ++tab.pending_tasks;
      }
      tab.rerun = false;
      // The generation goes up before the search is started, so results of earlier searches are
      // rejected from here on. The old rows stay visible until the new ones arrive.
      ++tab.generation;
      run_search_task(context, vm::runnable_query(tab.bar.query), tab.map_names, tab.generation,
                      static_cast<idx::SearchSortKey>(settings.sort.key),
                      settings.sort.descending ? idx::SortDirection::Descending : idx::SortDirection::Ascending);
      count_missing_game_modes_task(context);
      tab.pending_tasks += 2;
    }
  }

  // Both waits may be running; the earlier one decides when the next frame is needed.
  if (index_wait) wake_delay = wake_delay ? std::min(*wake_delay, *index_wait) : *index_wait;

  // 11: answers appear promptly even without input.
  if (tab.pending_tasks > 0) {
    request_repaint(state, wake_delay ? std::min(*wake_delay, TASK_REPAINT) : TASK_REPAINT);
  } else if (wake_delay) {
    request_repaint(state, *wake_delay);
  }

  // 12: the query persists.
  if (query_applied || output.changed) {
    // The text is built before the write lock is taken, which keeps the locked part short.
    std::string text = matches_everything(tab.bar.query) ? std::string() : q::to_text(tab.bar.query);
    auto lock = state.settings->write();
    auto& search = state.settings->value().settings.search;
    search.query = std::move(text);
    search.op_prefs = stored_op_prefs(tab.bar.op_prefs);
  }

  // 13: the hint, the count and the ship labels.
  const bool dark = state.effective_theme == state::tab_state::Theme::Dark;
  const ImU32 hint_colour = dark ? IM_COL32(232, 165, 74, 255) : IM_COL32(138, 75, 0, 255);
  if (tab.missing_game_mode_count && *tab.missing_game_mode_count > 0 && vm::query_uses_game_mode(tab.bar.query)) {
    const std::string count = std::to_string(*tab.missing_game_mode_count);
    const std::string hint = *tab.missing_game_mode_count == 1
                                 ? std::string(quillhaven_i18n::text("ui.search.game_mode_gap_hint_one"))
                                 : quillhaven_i18n::fill_placeholders(
                                       quillhaven_i18n::text("ui.search.game_mode_gap_hint"), {{"count", count}});
    coloured_text(hint_colour, hint);
  }
  // Typed text that does not parse is not searched: the list stays that of the query the pills hold, and says so,
  // so that its count does not read as the typed text's.
  if (tab.bar.parse_preview && !tab.bar.typed_text.empty()) {
    const std::string note =
        matches_everything(tab.bar.query)
            ? std::string(quillhaven_i18n::text("ui.search.not_run_all"))
            : quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.search.not_run_query"),
                                                 {{"query", q::to_text(tab.bar.query)}});
    coloured_text(hint_colour, note);
  }
  {
    const std::string count = std::to_string(tab.results.size());
    const std::string text = quillhaven_i18n::fill_placeholders(
        quillhaven_i18n::text(tab.truncated ? "ui.search.match_count_truncated" : "ui.search.match_count"),
        {{"count", count}});
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
  }
  std::vector<std::optional<std::string>> ship_names;
  ship_names.reserve(tab.results.size());
  // One entry per result, nullopt included, so that a name and its row share the same index.
  for (const auto& row : tab.results) ship_names.push_back(result_ship_label(row, tab, state));

  // 14: the table.
  SearchResultsTable table;
  table.rows = tab.results;
  table.ship_names = ship_names;
  table.preview_source = tab.ports.preview_source;
  // The hover state is lent to the table for this frame. It comes back below if a preview is still
  // hovered; otherwise the tab is left without one and the next hover starts afresh.
  table.preview_hover = std::exchange(tab.preview_hover, std::nullopt);
  table.number_locale = settings.locale.value_or("en");
  table.separator_stroke = {1.0F, ImGui::GetColorU32(ImGuiCol_Separator)};
  table.dark_mode = dark;
  table.sort_key = settings.sort.key;
  table.sort_descending = settings.sort.descending;
  const float delta = ImGui::GetIO().DeltaTime;
  // DeltaTime is in seconds: 0.5 becomes 500000000 ns. Zero or negative values give no elapsed
  // time.
  table.frame_time = std::chrono::nanoseconds(delta > 0.0F ? static_cast<std::int64_t>(static_cast<double>(delta) * 1e9)
                                                           : std::int64_t{0});
  show_results_table(table);

  // 15: what the table asked for.
  if (table.preview_hovered) tab.preview_hover = std::move(table.preview_hover);
  if (table.clicked_sort_key) {
    // The search step of this frame has already run. The new order is therefore saved, rerun is
    // set for the next frame, and an immediate repaint makes that frame come without further
    // input.
    const SortChoice sort = next_sort(settings.sort, *table.clicked_sort_key);
    auto lock = state.settings->write();
    auto& search = state.settings->value().settings.search;
    search.sort_column = std::string(sort_column_name(sort.key));
    search.sort_descending = sort.descending;
    tab.rerun = true;
    request_repaint(state, std::chrono::nanoseconds::zero());
  }
  // A render request takes precedence if both are set; the flag in SearchOpenRequest tells the two
  // apart.
  if (table.render_request) {
    state.search_open_request = state::tab_state::SearchOpenRequest{*table.render_request, true};
  } else if (table.open_request) {
    state.search_open_request = state::tab_state::SearchOpenRequest{*table.open_request, false};
  }
  if (table.copy_path_request) {
    app::clipboard::set_gui_clipboard(table.copy_path_request->string());
    Toast toast = Toast::make(Toast::Level::Success, std::string(quillhaven_i18n::text("ui.search.path_copied")));
    toast.closable = true;
    state.toasts->with([&](std::vector<Toast>& toasts) { toasts.push_back(std::move(toast)); });
  }
}

// Creates the tab and hooks it into the main tabs. A caller that gives no index_generation gets
// the one of the replay index, so the results follow new replays by default.
std::shared_ptr<SearchTab> install_search_tab(app::shell::App& app, SearchTabPorts ports) {
  auto tab = std::make_shared<SearchTab>();
  if (!ports.index_generation) ports.index_generation = task::indexing::replay_index_generation;
  tab->ports = std::move(ports);
  // The callback holds a shared pointer, so the tab lives as long as the callback is installed,
  // even if the caller drops the returned one.
  app.main_tabs.bodies.search_results = [tab](app::main_tabs::AppTabViewer& viewer) {
    show_search_results(viewer.state, *tab);
  };
  return tab;
}

}  // namespace quillhaven::ui::search::search_tab
