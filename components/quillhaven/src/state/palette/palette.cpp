/*
 * Supplies the command palette's entries and moves its state between closed, the command list and
 * the search modes. On each call the search compares the query and mode with the last ones it
 * handled, refreshes the cached rows only on a difference, and then builds entries from that
 * cache. What the widget reports goes through apply_outcome, which either changes the palette's
 * own state or hands an action back for the caller to carry out. Clearing last_mode is how a mode
 * change forces a fresh search even when the query text is the same.
 */
#include "quillhaven/state/palette/palette.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/search_queries/fixed_queries.hpp"

#include <spdlog/spdlog.h>

#include <utility>

namespace quillhaven::state::palette {

namespace q = quillhaven_config::query;
namespace index = quillhaven_config::index;
using quillhaven_config::settings::Theme;

namespace {

constexpr std::string_view kLogTarget = "quillhaven::ui::command_palette";

// Builds an entry whose second field, the detail text filled in by the search modes, stays empty.
// The action type is deduced, so each alternative of PaletteAction can be passed as it is.
template <class Action>
PaletteEntry entry(std::string label, Action action) {
  return {std::move(label), {}, PaletteAction{std::move(action)}};
}

// The translated text, or the key itself when no catalogue has it.
std::string translated(std::string_view locale, std::string_view key) {
  // value_or yields a view, so the text is copied into an owned string that can outlive the
  // catalogue look-up.
  return std::string(quillhaven_i18n::translate(locale, key).value_or(key));
}

}  // namespace

q::QueryExpr won_query() {
  return q::QueryExpr(q::QueryExpr::Compare{q::MatchField::Outcome, q::QueryOp::Is, q::Outcome::Win});
}

std::vector<PaletteEntry> command_palette_entries() {
  using A = PaletteAction;
  const auto locale = quillhaven_i18n::current_locale();
  std::vector<PaletteEntry> entries;
  // Matches the number of entries pushed below, so the vector does not reallocate; adjust it when
  // adding or removing one.
  entries.reserve(23);
  entries.push_back(entry("Search players...", A::OpenPaletteMode{PaletteMode::Players}));
  entries.push_back(entry("My matches in ship...", A::OpenPaletteMode{PaletteMode::OwnShips}));
  entries.push_back(entry("View armor for ship...", A::OpenPaletteMode{PaletteMode::ArmorShips}));
  entries.push_back(entry("Games I died in", A::Search{quillhaven_viewmodel::search_queries::died_in_query()}));
  entries.push_back(entry("Games I won", A::Search{won_query()}));
  entries.push_back(entry(translated(*locale, "ui.replay.open_manually"), A::OpenReplayFile{}));
  entries.push_back(entry(translated(*locale, "ui.replay.open_directory"), A::OpenReplayDirectory{}));
  entries.push_back(entry(translated(*locale, "ui.replay.import_constants"), A::ImportConstants{}));
  entries.push_back(entry(translated(*locale, "ui.replay.refresh_persisted_data"), A::RefreshPersistedData{}));
  entries.push_back(entry(translated(*locale, "ui.replay.copy_latest_log"), A::CopyLatestLog{}));
  entries.push_back(entry("Advanced search...", A::AdvancedSearch{}));
  entries.push_back(entry("Index all replays", A::IndexAllReplays{}));
  // The flag is the only difference between this entry and the next: true asks for the cache to be
  // ignored.
  entries.push_back(entry("Send all replays to Hullforge", A::SendAllReplaysToHullforge{false}));
  entries.push_back(entry("Send all replays to Hullforge (ignore cache)", A::SendAllReplaysToHullforge{true}));
  entries.push_back(entry("Theme: follow system", A::SetTheme{Theme::System}));
  entries.push_back(entry("Theme: dark", A::SetTheme{Theme::Dark}));
  entries.push_back(entry("Theme: light", A::SetTheme{Theme::Light}));
  entries.push_back(entry("Go to: Replay parser", A::GoToTab{AppTab::ReplayParser}));
  entries.push_back(entry("Go to: Player tracker", A::GoToTab{AppTab::PlayerTracker}));
  entries.push_back(entry("Go to: Armor viewer", A::GoToTab{AppTab::ArmorViewer}));
  entries.push_back(entry("Go to: Stats", A::GoToTab{AppTab::Stats}));
  entries.push_back(entry("Go to: Settings", A::GoToTab{AppTab::Settings}));
  // The mod manager is not in the default dock; this is the way to open it.
  entries.push_back(entry(translated(*locale, "ui.palette.go_to_mod_manager"), A::GoToTab{AppTab::ModManager}));
  return entries;
}

// Meant to be called repeatedly while a mode is open: unchanged input costs only the rebuilding of
// entries from the cached rows. Each mode has its own result vector in the state, so a search in
// one mode leaves the rows of the others untouched.
std::vector<PaletteEntry> CommandPalette::search(PaletteState& state, PaletteMode mode,
                                                 const std::optional<quillhaven_config::db::DbPool>& pool) {
  const std::string& text = state.widget.query;
  // last_mode is optional, and an empty one differs from every mode, so resetting it makes this
  // condition true whatever the text is.
  if (text != state.last_query || state.last_mode != mode) {
    // Recorded before the search runs, so a failing query is logged once and not again on each
    // call with the same text. The rows from the last successful search stay in place after a
    // failure.
    state.last_query = text;
    state.last_mode = mode;
    switch (mode) {
      case PaletteMode::Players:
        if (pool) {
          if (auto rows = index::search_players(*pool, text, kSearchLimit)) {
            state.player_results = std::move(*rows);
          } else {
            krev_core::logging::get(kLogTarget)->warn("palette: search_players failed: {}", rows.error().to_string());
          }
        }
        break;
      case PaletteMode::OwnShips:
        if (pool) {
          if (auto rows = index::search_own_ships(*pool, text, kSearchLimit)) {
            state.own_ship_results = std::move(*rows);
          } else {
            krev_core::logging::get(kLogTarget)
                ->warn("palette: search_self_ships failed: {}", rows.error().to_string());
          }
        }
        break;
      case PaletteMode::ArmorShips:
        if (state.ship_list) {
          state.armor_ship_results = search_ship_list(*state.ship_list, text, static_cast<std::size_t>(kSearchLimit));
        }
        break;
    }
  }

  std::vector<PaletteEntry> entries;
  switch (mode) {
    case PaletteMode::Players:
      entries.reserve(state.player_results.size());
      for (const auto& row : state.player_results) {
        // A row with clan "ABC" and name "Nemo" is labelled "[ABC] Nemo"; without a clan the
        // brackets are left out too.
        std::string label = row.clan.empty() ? row.latest_name : "[" + row.clan + "] " + row.latest_name;
        entries.push_back({std::move(label), "Find matches (" + std::to_string(row.match_count) + ")",
                           PaletteAction{PaletteAction::PlayerMatches{row.account_id}}});
      }
      break;
    case PaletteMode::OwnShips:
      entries.reserve(state.own_ship_results.size());
      for (const auto& row : state.own_ship_results) {
        // A ship whose name is not known still gets an entry, with an empty label; the action
        // works from ship_id and does not need the name.
        entries.push_back({row.ship_name.value_or(""), "My matches (" + std::to_string(row.match_count) + ")",
                           PaletteAction{PaletteAction::MyMatchesInShip{row.ship_id}}});
      }
      break;
    case PaletteMode::ArmorShips:
      entries.reserve(state.armor_ship_results.size());
      for (const auto& ship : state.armor_ship_results) {
        entries.push_back({ship.display_name, "View armor (Tier " + std::string(tier_numeral(ship.tier)) + ")",
                           PaletteAction{PaletteAction::ViewArmorForShip{ship.identifier}}});
      }
      break;
  }
  return entries;
}

// No mode means the top-level command list, which has its own hint.
std::string_view placeholder(std::optional<PaletteMode> mode) {
  if (!mode) return "Search ships, players, replays, commands";
  switch (*mode) {
    case PaletteMode::Players: return "Search players";
    case PaletteMode::OwnShips: return "Search ships you've played";
    case PaletteMode::ArmorShips: return "Search ships to view armor";
  }
  // Reached only if the enum holds a value outside its named cases.
  return "";
}

namespace {

// Resets the text, the selection and the keyboard focus together. The selection has to go back to
// 0 because it indexes a list that is about to be replaced.
void clear_text(PaletteState& state) {
  state.widget.query.clear();
  state.widget.selected = 0;
  state.widget.focus_text = true;
}

}  // namespace

// Opening starts at the command list with an empty query, whatever mode the palette was in when it
// closed.
void open_palette(PaletteState& state) {
  state.mode.reset();
  state.open = true;
  clear_text(state);
}

// Leaves mode and query as they are; open_palette resets them on the next opening. Only filter_off
// must be dropped here, because opening does not touch it.
void close_palette(PaletteState& state) {
  state.open = false;
  state.filter_off = false;
}

void toggle_palette(PaletteState& state) {
  if (state.open) {
    close_palette(state);
  } else {
    open_palette(state);
  }
}

// Returns an action only when the caller has something to carry out. Going back, closing and
// entering a search mode are handled here and give nullopt.
std::optional<PaletteAction> apply_outcome(PaletteState& state, WidgetOutcome outcome) {
  if (std::holds_alternative<WidgetOutcome::GoBack>(outcome.value)) {
    // Going back is one step at a time: from a search mode to the command list, and from the
    // command list to closed.
    if (state.mode) {
      state.mode.reset();
      state.last_mode.reset();
      clear_text(state);
    } else {
      close_palette(state);
    }
    return std::nullopt;
  }
  if (std::holds_alternative<WidgetOutcome::Close>(outcome.value)) {
    close_palette(state);
    return std::nullopt;
  }
  // outcome is taken by value, so its action can be moved out. GoBack and Close have returned by
  // now; std::get would throw if the variant held anything but Chosen.
  auto action = std::move(std::get<WidgetOutcome::Chosen>(outcome.value).action);
  // Choosing a mode entry keeps the palette open and switches what it searches, so the action is
  // consumed here and not passed on.
  if (const auto* open_mode = std::get_if<PaletteAction::OpenPaletteMode>(&action.value)) {
    state.mode = open_mode->mode;
    state.last_mode.reset();  // so the mode searches once on its first frame
    clear_text(state);
    return std::nullopt;
  }
  // A real command ends the session: the palette closes before the caller runs the action, and the
  // mode is cleared so that nothing sees the old one meanwhile.
  close_palette(state);
  state.mode.reset();
  return action;
}

}  // namespace quillhaven::state::palette
