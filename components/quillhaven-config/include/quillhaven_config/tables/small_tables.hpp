#pragma once
// The small tables besides the settings: dock layouts, the render-options row, capture-point
// layouts and the replays already sent. Each call runs one statement; texts and bytes pass
// through unchanged (their callers encode and decode them).

#include "quillhaven_config/db/pool.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven_config::tables {

using db::DbError;
using db::DbPool;

// The layout's JSON text, or nothing when `name` ("stats", "player_tracker") has no row.
[[nodiscard]] std::expected<std::optional<std::string>, DbError> load_dock_layout(const DbPool& pool,
                                                                                  std::string_view name);
[[nodiscard]] std::expected<void, DbError> save_dock_layout(const DbPool& pool, std::string_view name,
                                                            std::string_view layout);
// The JSON text of the saved render options, or nothing before the first save.
[[nodiscard]] std::expected<std::optional<std::string>, DbError> load_render_options(const DbPool& pool);
// One capture-point layout archive per map and scenario; a second save replaces the first.
[[nodiscard]] std::expected<void, DbError> save_cap_layout(const DbPool& pool, std::int64_t map_id,
                                                           std::int64_t scenario_config_id,
                                                           std::span<const std::byte> archive);
// The same on a connection the caller holds, such as its transaction's.
[[nodiscard]] std::expected<void, DbError> save_cap_layout(db::Connection& conn, std::int64_t map_id,
                                                           std::int64_t scenario_config_id,
                                                           std::span<const std::byte> archive);
[[nodiscard]] std::expected<void, DbError> delete_cap_layout(db::Connection& conn, std::int64_t map_id,
                                                             std::int64_t scenario_config_id);
struct CapLayoutRow {
  std::int64_t map_id = 0;
  std::int64_t scenario_config_id = 0;
  std::vector<std::byte> layout_data;
};
// Every capture-point layout row, in the order the database returns them.
[[nodiscard]] std::expected<std::vector<CapLayoutRow>, DbError> load_cap_layouts(const DbPool& pool);
// Adds the path to the sent replays; a path already there is left as it is.
[[nodiscard]] std::expected<void, DbError> mark_replay_sent(const DbPool& pool, std::string_view replay_path);

}  // namespace quillhaven_config::tables
