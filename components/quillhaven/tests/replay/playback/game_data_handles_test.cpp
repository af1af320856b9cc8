/*
 * Checks that a playback can take shares of a loaded build's data and then work without holding
 * the build's lock, and that the registry lets go of a build once another is set in its place.
 * Ownership is observed from outside, through use counts, a weak pointer and an attempt to take
 * the lock.
 */
#include "quillhaven/replay/playback/game_data_handles.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <shared_mutex>
#include <thread>

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "quillhaven/data/game_data/registry.hpp"

namespace quillhaven::replay::playback {
namespace {

data::game_data::SharedBuildData build_with(bool parameters) {
  data::game_data::BuildData data(7, dovuzeruro::data::VirtualPath(nullptr));
  if (parameters) {
    data.game_metadata = dovuzeruro::game_params::GameMetadataProvider::from_parts({}, {});
    data.constants = std::make_shared<const dovuzeruro::rpc::GameConstants>();
  }
  return std::make_shared<data::game_data::SharedBuild>(std::move(data));
}

// Tries from a second thread, because trying a lock the calling thread already holds is undefined.
// The join makes the result ready to read.
bool write_lock_free(const data::game_data::SharedBuild& build) {
  bool free = false;
  std::thread([&] {
    std::unique_lock lock(build.lock, std::try_to_lock);
    free = lock.owns_lock();
  }).join();
  return free;
}

TEST(GameDataHandles, ShareTheBuildsHandlesOnlyWhenItsParametersAreLoaded) {
  const auto missing = build_with(false);
  EXPECT_FALSE(capture_game_data_handles(*missing));
  EXPECT_TRUE(write_lock_free(*missing));

  const auto loaded = build_with(true);
  // Taken as a baseline: the captured handles must add one share and give it back when their scope
  // ends.
  const long before = loaded->data.game_metadata.use_count();
  {
    const auto handles = capture_game_data_handles(*loaded);
    ASSERT_TRUE(handles);
    EXPECT_TRUE(write_lock_free(*loaded));
    EXPECT_EQ(handles->game_params, loaded->data.game_metadata);
    EXPECT_EQ(handles->constants, loaded->data.constants);
    EXPECT_EQ(handles->entity_specs, loaded->data.game_metadata->shared_entity_specs());
    EXPECT_EQ(handles->vfs.fs(), loaded->data.vfs.fs());
    EXPECT_EQ(loaded->data.game_metadata.use_count(), before + 1);
  }
  EXPECT_EQ(loaded->data.game_metadata.use_count(), before);
}

TEST(GameDataHandles, SettingTheCurrentBuildAgainReleasesThePreviousHandle) {
  data::game_data::GameDataRegistry registry("/g", "en", "");
  auto first = build_with(false);
  const std::weak_ptr<data::game_data::SharedBuild> watch = first;
  // Moved in, so the test keeps no share that would hold the first build alive.
  registry.set_current(7, std::move(first));
  registry.set_current(7, build_with(false));
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(registry.loaded_builds().size(), 1U);
}

}  // namespace
}  // namespace quillhaven::replay::playback
