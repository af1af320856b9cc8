// libFuzzer target: a packet stream sealed in a replay container (zlib and cipher written here), read
// back whole and decoded packet by packet. The decoder reads some calls from their bytes: each packet must
// decode as the parser and decode_packet give it, and an error must be the parser's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz/sample_setup.hpp"
#include "krev_replays/analyzer/decoder.hpp"
#include "krev_replays/replay_file.hpp"
#include "tests/analyzer/render.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> stream(data, size);
  const auto sealed = replay_fuzz::seal(stream);
  auto replay = krev_replays::ReplayFile::from_bytes(sealed);
  // The container carries any stream unchanged.
  if (!replay || !std::ranges::equal(replay->packet_data, stream)) std::abort();
  krev_replays::analyzer::Decoder decoder(replay_fuzz::sample_specs(), dovuzeruro::rpc::GameConstants::builtin(),
                                          krev_core::GameVersion{});
  krev_replays::PacketParser parser(replay_fuzz::sample_specs(), krev_core::GameVersion{});
  std::span<const std::uint8_t> cursor(replay->packet_data.data(), replay->packet_data.size());
  std::span<const std::uint8_t> apart = cursor;
  krev_replays::analyzer::DecodedPacket packet;
  while (true) {
    auto more = decoder.next_into(cursor, packet);
    auto plain = parser.parse_packet(apart);
    if (more.has_value() != plain.has_value() || cursor.size() != apart.size()) std::abort();
    if (!more) {
      if (more.error().debug_string() != plain.error().debug_string()) std::abort();
      break;
    }
    if (*more != plain->has_value()) std::abort();
    if (!*more) break;
    const auto alone = krev_replays::analyzer::decode_packet(decoder.context(), **plain);
    if (render::line(packet) != render::line(alone) || packet.entity_id != alone.entity_id) std::abort();
    // Player states are read when asked for: ask, as every reader does.
    using Payload = krev_replays::analyzer::DecodedPayload;
    if (const auto* arena = packet.payload.get_if<Payload::ArenaStateReceived>()) (void)arena->unreadable();
    if (const auto* late = packet.payload.get_if<Payload::NewPlayerSpawnedInBattle>()) (void)late->unreadable();
  }
  return 0;
}
