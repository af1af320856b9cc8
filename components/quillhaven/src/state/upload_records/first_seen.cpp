#include "quillhaven/state/upload_records/first_seen.hpp"

namespace quillhaven::state::upload_records {

using quillhaven_config::db::Connection;
using quillhaven_config::db::DbError;

std::expected<krev_core::Instant, DbError> record_raw_upload_first_seen(const quillhaven_config::db::DbPool& pool,
                                                                        std::string_view path_text,
                                                                        krev_core::Instant now) {
  // The update that changes nothing is there so that a conflicting row is returned too: one atomic statement
  // gives every concurrent caller the first writer's anchor.
  auto stored = pool.with_connection([&](Connection& conn) -> std::expected<std::int64_t, DbError> {
    auto stmt =
        KREV_TRY(conn.prepare("INSERT INTO raw_upload_first_seen (replay_path, first_seen) VALUES (?1, ?2) ON "
                              "CONFLICT(replay_path) DO UPDATE SET first_seen = first_seen RETURNING first_seen"));
    stmt.bind(1, path_text).bind(2, now.seconds);
    if (!KREV_TRY(stmt.step())) return std::unexpected(DbError::protocol("no row returned"));
    auto value = KREV_TRY(stmt.get_i64("first_seen"));
    if (!value) return std::unexpected(DbError::column_decode("first_seen", "unexpected null"));
    KREV_TRY(stmt.step());  // runs the statement to its end so the insert is complete
    return *value;
  });
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (*stored < krev_core::MIN_INSTANT_SECONDS || *stored > krev_core::MAX_INSTANT_SECONDS) return now;
  return krev_core::Instant{*stored, 0};
}

}  // namespace quillhaven::state::upload_records
