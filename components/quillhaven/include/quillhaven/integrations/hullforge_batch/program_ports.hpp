#pragma once
// The program's services of "Send all replays to Hullforge": replays opened with their build's game data and
// uploaded as the data-sharing mode says, the first sight and the sent record in the database.

#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/integrations/hullforge_batch/hullforge_batch.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"

#include <memory>
#include <optional>

namespace quillhaven::integrations::hullforge_batch {

// "Send all replays to Hullforge": opens each replay with its build's game data from the registry and
// uploads it with the client; the first sight and the sent record go to the database.
UploadPorts batch_upload_ports(data::game_data::GameDataRegistry registry,
                               std::shared_ptr<const state::tab_state::HullforgeClient> client,
                               std::shared_ptr<quillhaven_config::settings::SettingsHandle> settings,
                               std::shared_ptr<quillhaven_config::tables::Runtime> runtime,
                               std::optional<quillhaven_config::db::DbPool> pool);

}  // namespace quillhaven::integrations::hullforge_batch
