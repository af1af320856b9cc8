// libFuzzer target: a merged battle of two recordings cut from one input, built (pre-pass included) and played
// to its end or its refusal. The first two bytes (little-endian) give the primary stream's length; the merge
// replay's stream is the rest.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/sample_build.hpp"
#include "krev_battle_world/merged/merged_battle.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bw_sample::SampleBuild* sample = bw_sample::sample_build();
  if (sample == nullptr || size < 2) return 0;
  const std::size_t split = std::min<std::size_t>(size, 2 + (data[0] | (std::size_t{data[1]} << 8)));
  const krev_replays::ReplayFile primary{sample->meta, {}, {}, {data + 2, data + split}};
  const krev_replays::ReplayFile other{sample->meta, {}, {}, {data + split, data + size}};
  const krev_replays::ReplayFile* merges[] = {&other};
  auto battle = krev_battle_world::merged::MergedBattle::create(sample->provider->entity_specs(), *sample->provider,
                                                                sample->constants, {}, primary, merges);
  if (!battle) return 0;
  while (true) {
    auto step = battle->advance();
    if (!step || !*step) break;
  }
  return 0;
}
