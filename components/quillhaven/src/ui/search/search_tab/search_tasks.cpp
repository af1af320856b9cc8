/*
 * Runs the search tab's database queries on the runtime, away from the frame that asks for them.
 * The task functions pass a body to start, which runs it with the connection pool and sends its
 * answer to the tab as one SearchEvent. A query that fails is logged, and where the body returns
 * no answer, an Empty event goes out in its place, so the tab's count of pending tasks still comes
 * out right. Inputs are captured by value, as a task can outlive the call that started it.
 */
#include "quillhaven/ui/search/search_tab/search_tasks.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <spdlog/spdlog.h>

#include <exception>
#include <functional>
#include <optional>

namespace quillhaven::ui::search::search_tab {
namespace {

constexpr std::string_view kLogTarget = "quillhaven::ui::search_tab";

std::shared_ptr<spdlog::logger> log() { return krev_core::logging::get(kLogTarget); }

// Sends the task's one event when it goes out of scope: the result when one was given, else the empty event,
// so a task that fails or throws still lets the tab count it as answered.
class OneEvent {
 public:
  explicit OneEvent(SearchSender sender) : sender_(std::move(sender)) {}
  // A copy would send a second event from its own destructor and upset the tab's task count.
  OneEvent(const OneEvent&) = delete;
  OneEvent& operator=(const OneEvent&) = delete;
  ~OneEvent() {
    // A closed queue (the tab is gone) drops the event.
    (void)sender_.send(event_ ? std::move(*event_) : SearchEvent{SearchEvent::Empty{}});
  }
  // Nothing is sent yet; a second call would replace the first event.
  void set(SearchEvent event) { event_ = std::move(event); }

 private:
  SearchSender sender_;
  std::optional<SearchEvent> event_;
};

// Runs `body` on the runtime; its answer (none: failed) becomes the task's event.
void start(const TaskContext& context, std::function<std::optional<SearchEvent>(const idx::DbPool&)> body) {
  // Pool, sender and body are stored in the closure itself, because the caller's TaskContext is a
  // local of the frame and may be gone when the task runs.
  context.runtime->spawn([pool = context.pool, sender = context.sender, body = std::move(body)] {
    // Declared outside the try block, so the event is sent after a failure has been caught and
    // logged too.
    OneEvent event(sender);
    try {
      if (auto answer = body(pool)) event.set(std::move(*answer));
    } catch (const std::exception& e) {
      log()->warn("search: task failed: {}", e.what());
    } catch (...) {
      log()->warn("search: task failed");
    }
  });
}

}  // namespace

// The label has the clan in front if there is one, such as "[ABC] Name", else the bare name. The
// account id is the value, since it stays the same when a player is renamed.
std::vector<LookedUpValue> player_values(const std::vector<idx::IndexedPlayer>& players) {
  std::vector<LookedUpValue> values;
  values.reserve(players.size());
  for (const auto& p : players) {
    values.emplace_back(p.clan.empty() ? p.latest_name : "[" + p.clan + "] " + p.latest_name,
                        std::to_string(p.account_id));
  }
  return values;
}

// A ship without a stored name gets an empty label but keeps its id, so the list has as many
// entries as the input.
std::vector<LookedUpValue> ship_values(const std::vector<idx::ShipMatchCount>& ships) {
  std::vector<LookedUpValue> values;
  values.reserve(ships.size());
  for (const auto& s : ships) values.emplace_back(s.ship_name.value_or(""), std::to_string(s.ship_id));
  return values;
}

// The generation is not used by the query; it travels with the answer so that apply_event can tell
// whether a newer search has been started since.
void run_search_task(const TaskContext& context, QueryExpr runnable, std::vector<MapNameEntry> map_names,
                     std::uint64_t generation, idx::SearchSortKey key, idx::SortDirection direction) {
  start(context,
        [runnable = std::move(runnable), map_names = std::move(map_names), generation, key,
         direction](const idx::DbPool& pool) -> std::optional<SearchEvent> {
          auto found = idx::search_matches(pool, runnable, map_names, key, direction);
          if (!found) {
            log()->warn("search: query failed: {}", idx::IndexError::from(found.error()).to_string());
            // No answer means that the tab keeps its previous rows and count.
            return std::nullopt;
          }
          return SearchEvent{SearchEvent::Results{std::move(found->rows), generation, found->truncated}};
        });
}

// One task resolves all the ids. A failed lookup is logged and skipped, and the names that were
// found are still sent.
void lookup_names_task(const TaskContext& context, std::vector<std::uint64_t> ship_ids,
                       std::vector<std::int64_t> account_ids) {
  start(context,
        [ship_ids = std::move(ship_ids),
         account_ids = std::move(account_ids)](const idx::DbPool& pool) -> std::optional<SearchEvent> {
          SearchEvent::Names names;
          for (const std::uint64_t id : ship_ids) {
            auto name = idx::ship_name_by_id(pool, static_cast<std::int64_t>(id));
            if (!name) {
              // Two cases differ here: an error is worth a warning, while a ship that the index
              // does not know is left out silently.
              log()->warn("search: ship_name lookup failed for {}: {}", id, name.error().to_string());
            } else if (*name) {
              names.ships.emplace_back(id, std::move(**name));
            }
          }
          for (const std::int64_t id : account_ids) {
            auto name = idx::latest_player_name(pool, id);
            if (!name) {
              log()->warn("search: player_name lookup failed for {}: {}", id, name.error().to_string());
            } else if (*name) {
              names.players.emplace_back(id, std::move(**name));
            }
          }
          return SearchEvent{std::move(names)};
        });
}

void count_missing_game_modes_task(const TaskContext& context) {
  start(context, [](const idx::DbPool& pool) -> std::optional<SearchEvent> {
    auto count = idx::matches_missing_game_mode_count(pool);
    if (!count) {
      log()->warn("search: matches_missing_game_mode_count failed: {}", count.error().to_string());
      return std::nullopt;
    }
    return SearchEvent{SearchEvent::MissingGameModes{*count}};
  });
}

// Serves the lookups for players and ships, with at most LOOKUP_LIMIT asked for. Maps and groups
// do not reach it from show_search_results, which answers them from the tab's own lists.
void lookup_values_task(const TaskContext& context, ValueLookup lookup) {
  start(context, [lookup = std::move(lookup)](const idx::DbPool& pool) -> std::optional<SearchEvent> {
    std::vector<LookedUpValue> values;
    if (const auto* players = std::get_if<query_bar::vm::value_lookup::Players>(&lookup)) {
      auto found = idx::search_players(pool, players->prefix, LOOKUP_LIMIT);
      if (!found) {
        log()->warn("search: search_players failed: {}", found.error().to_string());
        return std::nullopt;
      }
      values = player_values(*found);
    } else if (const auto* ships = std::get_if<query_bar::vm::value_lookup::Ships>(&lookup)) {
      auto found = idx::search_ships(pool, ships->prefix, LOOKUP_LIMIT);
      if (!found) {
        log()->warn("search: search_ships failed: {}", found.error().to_string());
        return std::nullopt;
      }
      values = ship_values(*found);
    }
    // The lookup goes back with its values, because the tab accepts them just when it is still
    // waiting for this very lookup. A search without hits also sends its empty list, which clears
    // the older values.
    return SearchEvent{SearchEvent::LookedUp{lookup, std::move(values)}};
  });
}

// The answer feeds both the group names on the query's labels and the list that local_values
// offers.
void list_sources_task(const TaskContext& context) {
  start(context, [](const idx::DbPool& pool) -> std::optional<SearchEvent> {
    auto sources = idx::list_sources(pool);
    if (!sources) {
      log()->warn("search: list_sources failed: {}", sources.error().to_string());
      return std::nullopt;
    }
    return SearchEvent{SearchEvent::Sources{std::move(*sources)}};
  });
}

void list_maps_task(const TaskContext& context) {
  start(context, [](const idx::DbPool& pool) -> std::optional<SearchEvent> {
    // MAP_LIMIT bounds the list that the tab then keeps in memory for its map lookups.
    auto maps = idx::distinct_maps(pool, MAP_LIMIT);
    if (!maps) {
      log()->warn("search: distinct_maps failed: {}", maps.error().to_string());
      return std::nullopt;
    }
    return SearchEvent{SearchEvent::Maps{std::move(*maps)}};
  });
}

}  // namespace quillhaven::ui::search::search_tab
