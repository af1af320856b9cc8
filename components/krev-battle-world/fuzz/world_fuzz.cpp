// libFuzzer target: an arbitrary packet stream, framed with the sample build's entity definitions, decoded
// and applied to a battle world of that build, with the view taken every few packets.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/sample_build.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_replays/packet.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bw_sample::SampleBuild* sample = bw_sample::sample_build();
  if (sample == nullptr) return 0;
  auto battle = krev_battle_world::BattleWorld::create(sample->meta, *sample->provider, &sample->constants);
  if (!battle) return 0;
  battle->options.record_shot_kills = true;
  battle->options.record_salvos = true;
  krev_replays::PacketParser parser(sample->provider->entity_specs(), battle->version());
  std::span<const std::uint8_t> cursor(data, size);
  for (int n = 0;; ++n) {
    auto packet = parser.parse_packet(cursor);
    if (!packet || !*packet) break;
    battle->process_packet(std::move(**packet));
    if (n % 16 == 0) (void)battle->view();
  }
  (void)battle->view();
  return 0;
}
