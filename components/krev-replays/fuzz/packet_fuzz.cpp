// libFuzzer target: packet framing and event decoding of an arbitrary stream, with the sample definitions,
// each packet decoded leniently and strictly. Player states that the lenient decoder leaves to be read later
// must read to the strict decoder's answer: no states where it gives Invalid, with its reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/sample_setup.hpp"
#include "krev_replays/analyzer/decoder.hpp"

namespace {

namespace analyzer = krev_replays::analyzer;
using analyzer::DecodedPayload;

template <class Event>
void check_states(const DecodedPayload& lenient, const DecodedPayload& strict) {
  const auto* lazy = lenient.get_if<Event>();
  if (lazy == nullptr) return;
  const std::string* reason = lazy->unreadable();
  const auto* invalid = strict.get_if<DecodedPayload::Invalid>();
  if ((reason != nullptr) != (invalid != nullptr)) std::abort();
  if (reason != nullptr && *reason != invalid->reason) std::abort();
  if (reason == nullptr && strict.get_if<Event>() == nullptr) std::abort();
  for (const auto* list : {&lazy->players, &lazy->bots}) {
    if (list->error() != nullptr && !list->empty()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  krev_replays::PacketParser parser(replay_fuzz::sample_specs(), {});
  const analyzer::DecoderContext lenient{&dovuzeruro::rpc::GameConstants::builtin(), {}, false};
  const analyzer::DecoderContext strict{&dovuzeruro::rpc::GameConstants::builtin(), {}, true};
  std::span<const std::uint8_t> cursor(data, size);
  while (true) {
    auto packet = parser.parse_packet(cursor);
    if (!packet || !*packet) break;
    const auto soft = analyzer::decode_packet(lenient, **packet);
    const auto hard = analyzer::decode_packet(strict, **packet);
    check_states<DecodedPayload::ArenaStateReceived>(soft.payload, hard.payload);
    check_states<DecodedPayload::NewPlayerSpawnedInBattle>(soft.payload, hard.payload);
  }
  return 0;
}
