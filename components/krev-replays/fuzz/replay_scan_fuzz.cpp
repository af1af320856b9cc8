// libFuzzer target: the whole-replay scans (arena state, arena id, decoding with observers) over a
// packet stream sealed in a replay container.
#include <cstddef>
#include <cstdint>

#include "fuzz/sample_setup.hpp"
#include "krev_replays/analyzer/replay_scan.hpp"
#include "krev_replays/replay_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace analyzer = krev_replays::analyzer;
  auto replay = krev_replays::ReplayFile::from_bytes(replay_fuzz::seal({data, size}));
  if (!replay) return 0;
  const auto& specs = replay_fuzz::sample_specs();
  const auto& constants = dovuzeruro::rpc::GameConstants::builtin();
  const krev_core::GameVersion version;  // one packet table serves every version
  (void)analyzer::scan_arena_state(specs, version, *replay);
  (void)analyzer::find_arena_id(specs, version, *replay);
  auto facts = analyzer::collect_vehicle_facts(version, constants);
  analyzer::PacketObserver* observers[] = {&facts};
  if (auto done = analyzer::decode_replay_with_visitors(specs, constants, version, *replay, observers); !done) {
    (void)done.error().debug_string();
  }
  return 0;
}
