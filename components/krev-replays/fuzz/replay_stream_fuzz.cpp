// libFuzzer target: a packet stream sealed in a replay container (zlib and cipher written here), read
// back whole and decoded packet by packet.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz/sample_setup.hpp"
#include "krev_replays/analyzer/decoder.hpp"
#include "krev_replays/replay_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> stream(data, size);
  const auto sealed = replay_fuzz::seal(stream);
  auto replay = krev_replays::ReplayFile::from_bytes(sealed);
  // The container carries any stream unchanged.
  if (!replay || !std::ranges::equal(replay->packet_data, stream)) std::abort();
  krev_replays::analyzer::Decoder decoder(replay_fuzz::sample_specs(), dovuzeruro::rpc::GameConstants::builtin(),
                                          krev_core::GameVersion{});
  std::span<const std::uint8_t> cursor(replay->packet_data.data(), replay->packet_data.size());
  krev_replays::analyzer::DecodedPacket packet;
  while (true) {
    auto more = decoder.next_into(cursor, packet);
    if (!more) {
      (void)more.error().debug_string();
      break;
    }
    if (!*more) break;
    // Player states are read when asked for: ask, as every reader does.
    using Payload = krev_replays::analyzer::DecodedPayload;
    if (const auto* arena = packet.payload.get_if<Payload::ArenaStateReceived>()) (void)arena->unreadable();
    if (const auto* late = packet.payload.get_if<Payload::NewPlayerSpawnedInBattle>()) (void)late->unreadable();
  }
  return 0;
}
