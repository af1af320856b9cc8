#pragma once
// The anchor of the raw-upload grace window: the first time the program was about to upload a replay path.
// Stored once per path and never changed, because an archived replay's modification time is far in the past.

#include "krev_core/instant.hpp"
#include "quillhaven_config/db/pool.hpp"

#include <expected>
#include <string_view>

namespace quillhaven::state::upload_records {

// Records `now` (whole seconds) as the first sight of `path_text` unless one is stored, and returns the stored
// first sight with 0 nanoseconds; a stored value outside the representable instants gives `now`.
[[nodiscard]] std::expected<krev_core::Instant, quillhaven_config::db::DbError> record_raw_upload_first_seen(
    const quillhaven_config::db::DbPool& pool, std::string_view path_text, krev_core::Instant now);

}  // namespace quillhaven::state::upload_records
