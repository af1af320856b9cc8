/*
 * Gives the merged tests one shared sample build, with its specs and constants, and loads
 * recordings by file stem.
 */
#pragma once
// The sample build and its recordings, as the merged-battle tests play them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <string>

#include "fuzz/sample_build.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_paths/paths.hpp"

namespace merged_test {

inline constexpr const char* kRook = "20260403_210509_first_battle_Rook";
inline constexpr const char* kWren = "20260403_210509_first_battle_Wren";
inline constexpr const char* kTern = "20260404_183000_second_battle_Tern";

inline const bw_sample::SampleBuild& sample() {
  const bw_sample::SampleBuild* build = bw_sample::sample_build();
  // A reference must be returned, so without the sample data the whole test process ends here.
  if (build == nullptr) {
    ADD_FAILURE() << "no sample data";
    std::abort();
  }
  return *build;
}

inline std::span<const dovuzeruro::rpc::EntitySpec> sample_specs() { return sample().provider->entity_specs(); }

inline krev_replays::ReplayFile sample_replay(const char* stem) {
  auto replay = krev_replays::ReplayFile::from_file(qh_test_paths::sample_dir() / "replays" /
                                                    (std::string(stem) + ".krevreplay"));
  EXPECT_TRUE(replay) << stem;
  // The failed expectation above does not end the calling test, which carries on with an empty
  // replay.
  return replay ? std::move(*replay) : krev_replays::ReplayFile{};
}

}  // namespace merged_test
