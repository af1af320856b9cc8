#pragma once
// What a background job keeps of one loaded game build: shared handles taken on the GUI thread, so the job
// never borrows the game data session. Taking them only raises reference counts.

#include <memory>
#include <optional>
#include <vector>

#include "dovuzeruro/data/vfs.hpp"
#include "dovuzeruro/rpc/entity_defs.hpp"
#include "quillhaven/data/game_data/build_data.hpp"

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}
namespace dovuzeruro::rpc {
struct GameConstants;
}

namespace quillhaven::replay::playback {

struct GameDataHandles {
  dovuzeruro::data::VirtualPath vfs;
  std::shared_ptr<const std::vector<dovuzeruro::rpc::EntitySpec>> entity_specs;
  std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> game_params;
  std::shared_ptr<const dovuzeruro::rpc::GameConstants> constants;
};

// The handles of one build, taken under its read lock; none while its game parameters are not loaded.
std::optional<GameDataHandles> capture_game_data_handles(const data::game_data::SharedBuild& build);

}  // namespace quillhaven::replay::playback
