#include "quillhaven_config/tables/small_tables.hpp"
#include "krev_core/try.hpp"

namespace quillhaven_config::tables {

namespace {

constexpr std::string_view LOAD_DOCK_LAYOUT = "SELECT layout FROM dock_layouts WHERE name = ?1";
constexpr std::string_view SAVE_DOCK_LAYOUT =
    "INSERT INTO dock_layouts (name, layout) VALUES (?1, ?2) ON CONFLICT(name) DO UPDATE SET layout = ?2";
constexpr std::string_view LOAD_RENDER_OPTIONS = "SELECT data FROM render_options WHERE id = 1";
constexpr std::string_view SAVE_CAP_LAYOUT =
    "INSERT INTO cap_layouts (map_id, scenario_config_id, layout_data) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(map_id, scenario_config_id) DO UPDATE SET layout_data = ?3";
constexpr std::string_view DELETE_CAP_LAYOUT = "DELETE FROM cap_layouts WHERE map_id = ?1 AND scenario_config_id = ?2";
constexpr std::string_view LOAD_CAP_LAYOUTS = "SELECT map_id, scenario_config_id, layout_data FROM cap_layouts";
constexpr std::string_view MARK_REPLAY_SENT = "INSERT OR IGNORE INTO sent_replays (replay_path) VALUES (?1)";

// At most one row, its single column read as text.
[[nodiscard]] std::expected<std::optional<std::string>, DbError> single_text(db::Statement& stmt,
                                                                             std::string_view column) {
  auto row = KREV_TRY(stmt.step());
  if (!row) return std::nullopt;
  if (stmt.column_type(0) != db::ColumnType::Text) {
    return std::unexpected(DbError::column_decode(std::string(column), "mismatched types; expected TEXT"));
  }
  return std::string(stmt.column_text(0));
}

[[nodiscard]] std::expected<void, DbError> done(std::expected<db::ExecResult, DbError> result) {
  KREV_TRY(std::move(result));
  return {};
}

}  // namespace

std::expected<std::optional<std::string>, DbError> load_dock_layout(const DbPool& pool, std::string_view name) {
  return pool.with_connection([&](db::Connection& conn) -> std::expected<std::optional<std::string>, DbError> {
    auto stmt = KREV_TRY(conn.prepare(LOAD_DOCK_LAYOUT));
    stmt.bind(1, name);
    return single_text(stmt, "layout");
  });
}

std::expected<void, DbError> save_dock_layout(const DbPool& pool, std::string_view name, std::string_view layout) {
  return pool.with_connection([&](db::Connection& conn) -> std::expected<void, DbError> {
    auto stmt = KREV_TRY(conn.prepare(SAVE_DOCK_LAYOUT));
    stmt.bind(1, name).bind(2, layout);
    return done(stmt.execute());
  });
}

std::expected<std::optional<std::string>, DbError> load_render_options(const DbPool& pool) {
  return pool.with_connection([&](db::Connection& conn) -> std::expected<std::optional<std::string>, DbError> {
    auto stmt = KREV_TRY(conn.prepare(LOAD_RENDER_OPTIONS));
    return single_text(stmt, "data");
  });
}

std::expected<void, DbError> save_cap_layout(const DbPool& pool, std::int64_t map_id, std::int64_t scenario_config_id,
                                             std::span<const std::byte> archive) {
  return pool.with_connection([&](db::Connection& conn) -> std::expected<void, DbError> {
    return save_cap_layout(conn, map_id, scenario_config_id, archive);
  });
}

std::expected<void, DbError> save_cap_layout(db::Connection& conn, std::int64_t map_id, std::int64_t scenario_config_id,
                                             std::span<const std::byte> archive) {
  auto stmt = KREV_TRY(conn.prepare(SAVE_CAP_LAYOUT));
  stmt.bind(1, map_id).bind(2, scenario_config_id).bind_blob(3, archive);
  return done(stmt.execute());
}

std::expected<void, DbError> delete_cap_layout(db::Connection& conn, std::int64_t map_id,
                                               std::int64_t scenario_config_id) {
  auto stmt = KREV_TRY(conn.prepare(DELETE_CAP_LAYOUT));
  stmt.bind(1, map_id).bind(2, scenario_config_id);
  return done(stmt.execute());
}

std::expected<std::vector<CapLayoutRow>, DbError> load_cap_layouts(const DbPool& pool) {
  return pool.with_connection([&](db::Connection& conn) -> std::expected<std::vector<CapLayoutRow>, DbError> {
    auto stmt = KREV_TRY(conn.prepare(LOAD_CAP_LAYOUTS));
    std::vector<CapLayoutRow> rows;
    while (KREV_TRY(stmt.step())) {
      const auto blob = stmt.column_blob(2);
      rows.push_back({stmt.column_int64(0), stmt.column_int64(1), {blob.begin(), blob.end()}});
    }
    return rows;
  });
}

std::expected<void, DbError> mark_replay_sent(const DbPool& pool, std::string_view replay_path) {
  return pool.with_connection([&](db::Connection& conn) -> std::expected<void, DbError> {
    auto stmt = KREV_TRY(conn.prepare(MARK_REPLAY_SENT));
    stmt.bind(1, replay_path);
    return done(stmt.execute());
  });
}

}  // namespace quillhaven_config::tables
