#pragma once
// The "cap-layout-extract" thread: a replay whose map and scenario had no capture-point layout is read once
// more, its layout joins the shared set and is persisted (the cap_layouts table, or cap_layouts.bin without a
// database).

#include "krev_replay_insights/cap_layout/layout.hpp"
#include "quillhaven_config/db/pool.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}
namespace dovuzeruro::rpc {
struct GameConstants;
}
namespace quillhaven_config::tables {
class Runtime;
}

namespace quillhaven::task::cap_layout {

using krev_replay_insights::cap_layout::CapLayout;
using krev_replay_insights::cap_layout::SharedCapLayoutDb;

// Reads a replay's layout; none when it cannot be read or has none (it logs its own failures).
using CapLayoutScan = std::function<std::optional<CapLayout>(const std::filesystem::path& replay)>;

// The scan through the build's game parameters and versioned constants.
CapLayoutScan scan_with_game_data(std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> game_params,
                                  std::shared_ptr<const dovuzeruro::rpc::GameConstants> constants);

struct CapLayoutJob {
  std::filesystem::path replay_path;
  CapLayoutScan scan;
  std::shared_ptr<SharedCapLayoutDb> cap_layouts;
  std::optional<quillhaven_config::db::DbPool> pool;
  std::shared_ptr<quillhaven_config::tables::Runtime> runtime;
  // cap_layouts.bin in the application-data folder; used only without pool or runtime.
  std::optional<std::filesystem::path> file_store;
  std::uint32_t map_id = 0;
  std::uint32_t scenario_config_id = 0;
};

// True when the shared set has no layout for the key; takes the mutex for the test alone.
bool cap_layout_missing(SharedCapLayoutDb& cap_layouts, std::uint32_t map_id, std::uint32_t scenario_config_id);

// The thread's body. The set's mutex is held from the insert through the write, so writes never interleave;
// a failed write is dropped and the layout stays in memory.
void cap_layout_extract_thread(CapLayoutJob job);
// Starts the body on a detached "cap-layout-extract" thread.
void start_cap_layout_extract(CapLayoutJob job);

}  // namespace quillhaven::task::cap_layout
