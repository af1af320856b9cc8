#pragma once
// The player tracker that earlier versions kept as one settings value ("player_tracker_data"), folded once
// into the tracker tables and handed to the running tracker.

#include "quillhaven_config/db/pool.hpp"
#include "quillhaven_viewmodel/player_tracker/model.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace quillhaven::db {

using quillhaven_config::db::DbError;
using quillhaven_config::db::DbPool;

struct BlobImportSummary {
  std::uint64_t players = 0;
  std::uint64_t arenas = 0;      // rows in the table after the import
  std::uint64_t timestamps = 0;  // rows in the table after the import
};

// Folds the stored blob into the tables, with its view modes and the removal of the key, in one transaction.
// Nothing when no blob is stored; the error is the text of the failure case. `modes` receives the blob's.
[[nodiscard]] std::expected<std::optional<BlobImportSummary>, std::string> import_stored_tracker(
    const DbPool& pool, quillhaven_viewmodel::player_tracker::ViewModes& modes);

// The import, then the read-back of the tables merged into the running tracker (encounters gathered since
// start kept). Every failure is logged; none stops anything.
void import_player_tracker_blob(const DbPool& pool, quillhaven_viewmodel::player_tracker::SharedPlayerTracker& tracker);

}  // namespace quillhaven::db
