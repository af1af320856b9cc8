#pragma once
// Constants of our replay container (docs/formats/replay.md).

#include <array>
#include <cstdint>

namespace krev_replays::detail {

inline constexpr std::array<std::uint8_t, 4> kReplayMagic = {'K', 'R', 'V', 'R'};
inline constexpr std::uint32_t kReplayFormatVersion = 1;
inline constexpr std::size_t kHeadSize = 12;
inline constexpr std::size_t kIvSize = 16;

// The AES-128-CTR key of the packet section. A fixed format constant, not a secret: anyone can read the
// stream with it; it exists so the section has the shape the format describes. Use it for nothing else.
inline constexpr std::array<std::uint8_t, 16> kPacketSectionKey = {'K', 'r', 'e', 'v', 'R', 'e', 'p', 'l',
                                                                   'a', 'y', 'F', 'm', 't', 'K', '0', '1'};

// Largest inflated packet stream we accept; far above any real battle.
inline constexpr std::uint64_t kMaxPacketStreamSize = 256ull << 20;
// Largest replay file read whole.
inline constexpr std::uint64_t kMaxReplayFileSize = 1ull << 30;
// zlib cannot expand its input by more than this factor.
inline constexpr std::uint64_t kMaxDeflateRatio = 1032;

}  // namespace krev_replays::detail
