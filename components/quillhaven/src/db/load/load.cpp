/*
 * Fills the in-memory state from a SQLite database, one table after another, driven by
 * load_app_state. The loaders defined here read all their rows through the pool first and touch
 * the shared state only afterwards, so a failing query leaves the target of that step as it was.
 * Two kinds of failure are kept apart: a DbError travels up and ends the load, while stored text
 * that does not decode costs only that value and leaves the rest to load. Nothing is rolled back,
 * so steps finished before an error keep their results. Changes to the persisted records pass
 * through write_records, which holds the write lock for one update at a time.
 */
#include "quillhaven/db/state.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/try.hpp"
#include "quillhaven_viewmodel/player_tracker/store.hpp"

#include <spdlog/spdlog.h>

#include <utility>
#include <vector>

namespace quillhaven::db {

namespace cfgdb = quillhaven_config::db;
using cfgdb::ColumnType;
using cfgdb::Connection;
using cfgdb::Statement;

// Gathers what the settings loader needs from this context, so that load_settings does not have to
// know StateContext itself.
quillhaven_config::settings::SettingsContext StateContext::settings_context() const {
  quillhaven_config::settings::SettingsContext out;
  out.settings = handles.settings;
  out.replay_sort = handles.replay_sort;
  out.window_sizes = handles.window_sizes;
  out.protector = protector;
  out.restore_search = restore_search;
  out.unreadable = unreadable;
  out.clear_credentials = clear_credentials;
  out.credentials_sealed_uncheckpointed = credentials_sealed_uncheckpointed;
  // Without a tracker handle, tracker_time_period keeps its default-constructed state. With one,
  // the lambda captures the handle by value and takes the shared lock when it is called, so it
  // yields the filter period of that moment and not the one in force when this context was built.
  if (auto tracker = handles.player_tracker) {
    out.tracker_time_period = [tracker] {
      std::shared_lock lock(tracker->lock);
      return tracker->value.filter_time_period;
    };
  }
  return out;
}

namespace {

auto log() { return krev_core::logging::get("quillhaven::db::load"); }

// Turns a NULL into a column_decode error that names the column. An error from get_i64 itself is
// passed on unchanged, so both reach the caller as a DbError.
std::expected<std::int64_t, DbError> required_i64(const Statement& row, std::string_view column) {
  auto value = KREV_TRY(row.get_i64(column));
  if (!value) return std::unexpected(DbError::column_decode(std::string(column), "unexpected NULL"));
  return *value;
}
std::expected<std::string, DbError> required_text(const Statement& row, std::string_view column) {
  auto value = KREV_TRY(row.get_text(column));
  if (!value) return std::unexpected(DbError::column_decode(std::string(column), "unexpected NULL"));
  return std::move(*value);
}
// Flags are stored as integers and anything but 0 counts as true, so 1 and 2 both give true. A
// NULL is an error, not false.
std::expected<bool, DbError> required_flag(const Statement& row, std::string_view column) {
  return KREV_TRY(required_i64(row, column)) != 0;
}
// A REAL column (an INTEGER converts); NULL gives nothing.
std::expected<std::optional<double>, DbError> optional_f64(const Statement& row, std::string_view column) {
  // The lookup by name comes first because the type and the value are fetched by index. It also
  // keeps a missing column, which is an error, apart from a NULL, which is a valid empty result.
  auto at = row.column_index(column);
  if (!at) return std::unexpected(DbError::column_decode(std::string(column), "no such column"));
  switch (row.column_type(*at)) {
    case ColumnType::Null: return std::nullopt;
    case ColumnType::Real:
    case ColumnType::Integer: return row.column_double(*at);
    // Text and blobs are refused here and not coerced to a number, so a wrongly typed cell shows
    // up as an error.
    default: return std::unexpected(DbError::column_decode(std::string(column), "expected a number"));
  }
}
std::expected<double, DbError> required_f64(const Statement& row, std::string_view column) {
  auto value = KREV_TRY(optional_f64(row, column));
  if (!value) return std::unexpected(DbError::column_decode(std::string(column), "unexpected NULL"));
  return *value;
}

// Runs `sql` and decodes every row with `decode`; the first failure ends it.
template <class Decode>
auto read_all(const DbPool& pool, std::string_view sql, Decode decode)
    -> std::expected<std::vector<typename std::invoke_result_t<Decode, const Statement&>::value_type>, DbError> {
  using Row = typename std::invoke_result_t<Decode, const Statement&>::value_type;
  // The rows are copied into the vector while the connection is still held, since the statement
  // lives only inside this callback. `decode` gets the statement placed on the current row and
  // must take out what it needs before the next step moves on. If row 3 of 5 fails, the two rows
  // already decoded are dropped and only the error is returned.
  return pool.with_connection([&](Connection& conn) -> std::expected<std::vector<Row>, DbError> {
    auto statement = KREV_TRY(conn.prepare(sql));
    std::vector<Row> rows;
    while (KREV_TRY(statement.step())) rows.push_back(KREV_TRY(decode(statement)));
    return rows;
  });
}

// Carries the achievements as undecoded text beside the game. That moves their decoding out of the
// query, where a failure would have to be a DbError and would end the whole load.
struct SessionStatRow {
  std::int64_t id = 0;
  state::tabs::stats::PerGameStat game;
  std::string achievements;
};

std::expected<SessionStatRow, DbError> load_session_stat_row(const Statement& row) {
  SessionStatRow out;
  auto& g = out.game;
  out.id = KREV_TRY(required_i64(row, "id"));
  g.sort_key = KREV_TRY(required_text(row, "sort_key"));
  g.ship_name = KREV_TRY(required_text(row, "ship_name"));
  // SQLite integers are signed 64-bit, so unsigned values come back through a cast that wraps
  // modulo 2^64: a stored -1 becomes 18446744073709551615. The two damage values below are
  // converted the same way.
  g.ship_id = static_cast<std::uint64_t>(KREV_TRY(required_i64(row, "ship_id")));
  g.player_id = KREV_TRY(required_i64(row, "player_id"));
  g.game_time = KREV_TRY(required_text(row, "game_time"));
  g.match_group = KREV_TRY(required_text(row, "match_group"));
  g.damage = static_cast<std::uint64_t>(KREV_TRY(required_i64(row, "damage")));
  g.spotting_damage = static_cast<std::uint64_t>(KREV_TRY(required_i64(row, "spotting_damage")));
  g.frags = KREV_TRY(required_i64(row, "frags"));
  g.raw_xp = KREV_TRY(required_i64(row, "raw_xp"));
  g.base_xp = KREV_TRY(required_i64(row, "base_xp"));
  g.is_win = KREV_TRY(required_flag(row, "is_win"));
  g.is_loss = KREV_TRY(required_flag(row, "is_loss"));
  g.is_draw = KREV_TRY(required_flag(row, "is_draw"));
  g.is_div = KREV_TRY(required_flag(row, "is_div"));
  out.achievements = KREV_TRY(required_text(row, "achievements"));
  return out;
}

// A form may come without a decode function. That case is reported as an error text like any other
// decoding failure, so callers handle both on one path.
template <class T>
std::expected<T, std::string> decode_with(const state::records::StoredForm<T>& form, std::string_view text) {
  if (!form.decode) return std::unexpected("this build has no stored form for it");
  return form.decode(text);
}

// The lock is a local that lives until `fn` has returned, so one call is one update for others
// that take the same lock. Changes that must be seen together belong in a single call; between two
// calls another thread may get in.
template <class Fn>
void write_records(const StateContext& context, Fn&& fn) {
  auto lock = context.handles.records->write();
  fn(context.handles.records->value());
}

std::expected<void, DbError> load_session_stats(const DbPool& pool, const StateContext& context) {
  // The order of the query is the order of the games in the state, as nothing below sorts them
  // again. The sort key is required text, so a NULL in it fails the load.
  auto rows = KREV_TRY(read_all(pool, "SELECT * FROM session_stats ORDER BY sort_key ASC", load_session_stat_row));
  std::vector<state::tabs::stats::PerGameStat> games;
  games.reserve(rows.size());
  for (auto& row : rows) {
    // Achievements that do not decode are dropped without a message and the game is kept with its
    // default achievements, so the number of games still equals the number of rows.
    if (auto achievements = decode_with(context.forms.achievements, row.achievements)) {
      row.game.achievements = std::move(*achievements);
    }
    games.push_back(std::move(row.game));
  }
  // Taken before `games` is moved into the records, after which its size could no longer be relied
  // on for the log line.
  const auto count = games.size();
  write_records(context, [&](state::records::PersistedRecords& r) {
    // Starts from a fresh SessionStats so that everything else in it returns to its default and a
    // second load replaces the games of the first.
    r.session_stats = state::tabs::stats::SessionStats{};
    r.session_stats.games = std::move(games);
  });
  log()->info("  loaded {} session stats", count);
  return {};
}

std::expected<void, DbError> load_sent_replays(const DbPool& pool, const StateContext& context) {
  auto paths = KREV_TRY(read_all(pool, "SELECT replay_path FROM sent_replays",
                                 [](const Statement& row) { return required_text(row, "replay_path"); }));
  std::size_t count = 0;
  // Clearing and refilling happen inside one `with` call, after the query has succeeded. The count
  // is taken from the store and not from the number of rows, so it tells what the store really
  // holds.
  context.handles.sent_replays->with([&](state::tab_state::SentStore& sent) {
    sent.clear();
    for (auto& path : paths) sent.insert(std::move(path));
    count = sent.size();
  });
  log()->info("  loaded {} sent replays", count);
  return {};
}

std::expected<void, DbError> load_chart_configs(const DbPool& pool, const StateContext& context) {
  auto rows = KREV_TRY(
      read_all(pool, "SELECT chart_id, config FROM chart_configs",
               [](const Statement& row) -> std::expected<std::pair<std::int64_t, std::string>, DbError> {
                 return std::pair{KREV_TRY(required_i64(row, "chart_id")), KREV_TRY(required_text(row, "config"))};
               }));
  std::size_t count = 0;
  write_records(context, [&](state::records::PersistedRecords& r) {
    // Clearing waits until the rows have been read, so a database error keeps the old configs.
    // From here on the table decides: a chart without a row, or with one that does not decode,
    // ends up without an entry.
    r.chart_configs.clear();
    for (const auto& [id, text] : rows) {
      auto config = decode_with(context.forms.chart_config, text);
      // One bad config costs only its own chart. With three rows of different ids and one
      // undecodable text, two entries remain and the log reports 2.
      if (!config) {
        log()->warn("Failed to deserialize chart config {}: {}", id, config.error());
        continue;
      }
      // Should an id occur twice, the later row that decodes wins.
      r.chart_configs.insert_or_assign(id, std::move(*config));
    }
    count = r.chart_configs.size();
  });
  log()->info("  loaded {} chart configs", count);
  return {};
}

// The defaults of the table's one row, read by column name; the first column that does not decode fails it.
std::expected<state::armor_viewer::ArmorViewerDefaults, DbError> armor_viewer_defaults_from_row(const Statement& row) {
  state::armor_viewer::ArmorViewerDefaults d;
  d.show_plate_edges = KREV_TRY(required_flag(row, "show_plate_edges"));
  d.show_waterline = KREV_TRY(required_flag(row, "show_waterline"));
  d.show_zero_mm = KREV_TRY(required_flag(row, "show_zero_mm"));
  d.armor_opacity = static_cast<float>(KREV_TRY(required_f64(row, "armor_opacity")));
  d.waterline_opacity = static_cast<float>(KREV_TRY(required_f64(row, "waterline_opacity")));
  d.hull_opaque = KREV_TRY(required_flag(row, "hull_opaque"));
  d.hull_all_visible = KREV_TRY(required_flag(row, "hull_all_visible"));
  d.armor_all_visible = KREV_TRY(required_flag(row, "armor_all_visible"));
  d.show_splash_boxes = KREV_TRY(required_flag(row, "show_splash_boxes"));
  d.show_legend = KREV_TRY(required_flag(row, "show_legend"));
  d.legend_collapsed = KREV_TRY(required_flag(row, "legend_collapsed"));
  // The position is only set as a pair. With x at 12.0 and y NULL, legend_pos keeps its default,
  // while a value of the wrong type in either column still fails the row.
  const auto x = KREV_TRY(optional_f64(row, "legend_pos_x"));
  const auto y = KREV_TRY(optional_f64(row, "legend_pos_y"));
  if (x && y) d.legend_pos = std::pair{static_cast<float>(*x), static_cast<float>(*y)};
  return d;
}

std::expected<void, DbError> load_armor_viewer_defaults(const DbPool& pool, const StateContext& context) {
  // A row that does not decode leaves the defaults as they are; only a failing database ends the load.
  std::optional<DbError> undecodable;
  auto rows = KREV_TRY(read_all(
      pool,
      "SELECT show_plate_edges, show_waterline, show_zero_mm, armor_opacity, waterline_opacity, hull_opaque, "
      "hull_all_visible, armor_all_visible, show_splash_boxes, show_legend, legend_collapsed, legend_pos_x, "
      "legend_pos_y FROM armor_viewer_defaults WHERE id = 1",
      [&](const Statement& row) -> std::expected<std::optional<state::armor_viewer::ArmorViewerDefaults>, DbError> {
        auto decoded = armor_viewer_defaults_from_row(row);
        if (!decoded) {
          // Parks the decoding error outside the query and reports an empty row as success.
          // Returning the error here would make read_all fail, and KREV_TRY would then end the
          // whole load over one bad row.
          undecodable = std::move(decoded.error());
          return std::nullopt;
        }
        return std::move(*decoded);
      }));
  if (undecodable) {
    log()->warn("Failed to read the armor viewer defaults, keeping them as they are: {}", undecodable->to_string());
  } else if (!rows.empty() && rows.front()) {
    write_records(context, [&](state::records::PersistedRecords& r) {
      // The query has no lighting column, so the decoded row carries only a default there. The
      // current lighting is set aside before the assignment overwrites it and put back afterwards.
      auto lighting = std::move(r.armor_viewer_defaults.lighting);
      r.armor_viewer_defaults = std::move(*rows.front());
      r.armor_viewer_defaults.lighting = std::move(lighting);
    });
  }
  log()->info("  loaded armor viewer defaults");
  return {};
}

// One row's text of a single-row table, or nothing.
std::expected<std::optional<std::string>, DbError> single_text(const DbPool& pool, std::string_view sql,
                                                               std::string_view column,
                                                               std::optional<std::string_view> bound = {}) {
  // No row and a NULL mean different things here: the first gives nullopt, the second is an error
  // through required_text. Only the first row is looked at, so the query should select at most
  // one.
  return pool.with_connection([&](Connection& conn) -> std::expected<std::optional<std::string>, DbError> {
    auto statement = KREV_TRY(conn.prepare(sql));
    // Parameters count from 1, matching ?1 in the query, and the value has to be bound before the
    // first step runs the statement.
    if (bound) statement.bind(1, *bound);
    if (!KREV_TRY(statement.step())) return std::nullopt;
    return KREV_TRY(required_text(statement, column));
  });
}

// Ends in one of three ways: no text leaves the state alone silently, undecodable text logs the
// warning and leaves it alone, and a decoded value goes to `assign`. Decoding is done before
// write_records is called, so the lock covers only the assignment. `assign` may still turn the
// value down, as the one for the main dock does.
template <class T, class Assign>
void decode_and_assign(const StateContext& context, const state::records::StoredForm<T>& form,
                       const std::optional<std::string>& text, std::string_view warning, Assign assign) {
  if (!text) return;
  auto value = decode_with(form, *text);
  if (!value) {
    log()->warn("{}: {}", warning, value.error());
    return;
  }
  write_records(context, [&](state::records::PersistedRecords& r) { assign(r, std::move(*value)); });
}

}  // namespace

// Returns the first DbError met by a step wrapped in KREV_TRY and skips the steps after it. The
// settings and player tracker calls stand outside KREV_TRY, so this function takes no result from
// them and goes on.
std::expected<void, DbError> load_app_state(const DbPool& pool, const StateContext& context) {
  log()->info("Loading state from SQLite...");
  auto settings = context.settings_context();
  quillhaven_config::settings::load_settings(pool, settings);
  KREV_TRY(load_session_stats(pool, context));
  quillhaven_viewmodel::player_tracker::load_player_tracker(pool, *context.handles.player_tracker);
  KREV_TRY(load_sent_replays(pool, context));
  KREV_TRY(load_chart_configs(pool, context));
  KREV_TRY(load_armor_viewer_defaults(pool, context));

  auto render = KREV_TRY(single_text(pool, "SELECT data FROM render_options WHERE id = 1", "data"));
  decode_and_assign(context, context.forms.render_options, render, "Failed to deserialize render options",
                    [](state::records::PersistedRecords& r, state::render_options::SavedRenderOptions v) {
                      r.renderer_options = std::move(v);
                    });
  log()->info("  loaded render options");

  // One query serves three layouts that differ only in the bound name. Each is read and decoded by
  // itself, so a broken stats layout does not keep the tracker or main layout from loading.
  constexpr std::string_view kDock = "SELECT layout FROM dock_layouts WHERE name = ?1";
  auto stats_dock = KREV_TRY(single_text(pool, kDock, "layout", "stats"));
  decode_and_assign(context, context.forms.stats_dock, stats_dock, "Failed to deserialize stats dock layout",
                    [](state::records::PersistedRecords& r, state::records::StatsDockLayout v) {
                      r.stats_dock_state = std::move(v);
                    });
  auto tracker_dock = KREV_TRY(single_text(pool, kDock, "layout", "player_tracker"));
  decode_and_assign(context, context.forms.player_tracker_dock, tracker_dock,
                    "Failed to deserialize player tracker dock layout",
                    [](state::records::PersistedRecords& r, state::records::PlayerTrackerDockLayout v) {
                      r.player_tracker_dock_state = std::move(v);
                    });
  auto main_dock = KREV_TRY(single_text(pool, kDock, "layout", "main"));
  decode_and_assign(context, context.forms.main_dock, main_dock, "Failed to deserialize main dock layout",
                    [](state::records::PersistedRecords& r, state::records::MainDockLayout v) {
                      // Indices that do not fit would crash the dock; the default tabs stay instead.
                      if (!state::dock::is_consistent(v)) {
                        log()->warn("Main dock layout is not consistent; keeping the default tabs");
                        return;
                      }
                      r.main_dock = std::move(v);
                    });
  log()->info("  loaded dock layouts");

  auto mods = KREV_TRY(single_text(pool, "SELECT data FROM mod_manager WHERE id = 1", "data"));
  decode_and_assign(context, context.forms.mod_manager, mods, "Failed to deserialize mod manager info",
                    [](state::records::PersistedRecords& r, state::tabs::mods::ModManagerInfo v) {
                      r.mod_manager_info = std::move(v);
                    });
  log()->info("  loaded mod manager info");
  log()->info("State loaded from SQLite");
  return {};
}

}  // namespace quillhaven::db
