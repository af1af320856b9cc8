#pragma once
// What the replay insights read of the loaded game data of one game build. The application's game data
// session implements it; tests give a fake.

#include "dovuzeruro/data/vfs.hpp"

namespace krev_replay_insights {

class BuildData {
 public:
  virtual ~BuildData() = default;
  // The root of the build's virtual file system: its package archives joined with content/assets.bin.
  virtual dovuzeruro::data::VirtualPath vfs_root() const = 0;
};

}  // namespace krev_replay_insights
