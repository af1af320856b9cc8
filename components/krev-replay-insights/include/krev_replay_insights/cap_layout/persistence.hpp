#pragma once
// Where layouts outlive a run: the cap_layouts table (the primary store) and the older file cap_layouts.bin,
// read only when there is no database or its table is empty.

#include <expected>
#include <filesystem>
#include <optional>

#include "krev_replay_insights/cap_layout/layout.hpp"
#include "qh_platform/data_folder.hpp"

namespace krev_replay_insights::cap_layout {

// "cap_layouts.bin" in the application-data folder; none without one.
std::optional<std::filesystem::path> cap_layouts_path(const qh_platform::EnvLookup& env = qh_platform::process_env());

// Upserts the row of one layout under its own map and scenario.
[[nodiscard]] std::expected<void, CapLayoutError> save_layout_to_db(const quillhaven_config::db::DbPool& pool,
                                                                    const CapLayout& layout);

// The start-up load: the table's layouts when it has any, otherwise the file's, copied into the table when
// there is one; duplicates are removed from the store they came from. Empty when neither gives layouts.
CapLayoutDb load_startup_cap_layouts(const quillhaven_config::db::DbPool* pool,
                                     const std::optional<std::filesystem::path>& file);
// Runs the start-up load on its own set, then installs that set in `shared` under its mutex.
void install_startup_cap_layouts(SharedCapLayoutDb& shared, const quillhaven_config::db::DbPool* pool,
                                 const std::optional<std::filesystem::path>& file);

}  // namespace krev_replay_insights::cap_layout
