#pragma once
// The values shared by the video encoder back ends and their users: preference, kind, rate settings and
// the packets a back end returns.

#include "krev_minimap_renderer/encoder/video_codec.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace krev_minimap_renderer::encoder {

// Bits per second, where the settings leave the rate open.
inline constexpr std::uint32_t DEFAULT_BITRATE = 1'100'000;

enum class EncoderPreference : std::uint8_t {
  Auto = 0,     // GPU first, the CPU when the GPU cannot serve the codec or fails to start
  CpuOnly = 1,  // never the GPU
  GpuOnly = 2,  // the GPU or failure
};

enum class EncoderKind : std::uint8_t { Gpu = 0, Cpu = 1 };

// "gpu" or "cpu".
[[nodiscard]] std::string_view to_string(EncoderKind kind);

// The rate settings of one export; each back end reads only the fields it understands.
struct EncoderSettings {
  std::optional<std::uint32_t> bitrate = {};      // bits per second
  std::optional<std::uint32_t> max_bitrate = {};  // bits per second
  std::optional<std::uint8_t> quantizer = {};

  friend bool operator==(const EncoderSettings&, const EncoderSettings&) = default;
};

// When an export's encoder and its pictures first touch their memory. Fresh memory costs a page fault per page,
// which for OpenH264 at 1048x800 makes the first frame cost three times a later one. `Touched`, for an encoder
// set up with time to spare (while the save dialog is open): before it reports ready, the worker thread encodes
// two frames on a throwaway encoder, whose memory the allocator hands to the real one, and fills its spare
// pictures; that adds some tens of milliseconds to the set-up.
enum class WorkerMemory : std::uint8_t { OnFirstUse, Touched };

// One output unit of a back end.
struct EncodedPacket {
  // An H.264 or H.265 access unit of one input frame in Annex B form; empty when the encoder dropped the
  // frame. The first unit of a stream is a key frame carrying the parameter sets.
  struct AccessUnit {
    std::vector<std::uint8_t> bytes;
  };
  // An AV1 temporal unit; packets leave the encoder some frames after their input, in input order.
  struct Timed {
    std::vector<std::uint8_t> data;
    std::uint64_t frame_number = 0;  // 0-based number of the input frame it encodes
    bool key_frame = false;
  };

  std::variant<AccessUnit, Timed> value;
};

}  // namespace krev_minimap_renderer::encoder
