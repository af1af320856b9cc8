/*
 * Packs encoded samples into an MP4 by driving libavformat's muxer over a growing byte vector.
 * Creation sets up the format context, the memory-backed I/O and the stream; the header waits for
 * the first sample, whose bytes supply the codec configuration. A sample is held back until the
 * next one gives its duration, and finalizing writes the last one and the trailer, then moves the
 * bytes out. Failures come back as text, and `State` owns the libav objects throughout.
 */
#include "mp4_muxer.hpp"

#include "krev_core/saturating_cast.hpp"
#include "krev_minimap_renderer/encoder/annex_b.hpp"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace krev_minimap_renderer::video {

namespace {

using encoder::EncoderKind;
using encoder::VideoCodec;

constexpr int kIoBufferSize = 8192;
// The last sample has no successor to measure against: one frame at 30 per second.
constexpr std::uint64_t kLastSampleTicks = MP4_TIMESCALE / 30;

std::string av_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The seekable in-memory file the MOV muxer writes into (it seeks back to patch box sizes).
struct MemoryFile {
  std::vector<std::uint8_t> bytes;
  std::size_t position = 0;

  // Overwrites in place and grows the vector only past its end: with 100 bytes and position 40,
  // writing 8 replaces bytes 40 to 47 and the size stays 100. After a seek beyond the end,
  // `resize` fills the gap with zeros.
  static int write(void* opaque, std::uint8_t* data, int size) {
    auto& file = *static_cast<MemoryFile*>(opaque);
    const std::size_t end = file.position + static_cast<std::size_t>(size);
    if (end > file.bytes.size()) file.bytes.resize(end);
    std::memcpy(file.bytes.data() + file.position, data, static_cast<std::size_t>(size));
    file.position = end;
    return size;
  }

  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto& file = *static_cast<MemoryFile*>(opaque);
    const auto size = static_cast<std::int64_t>(file.bytes.size());
    std::int64_t target = 0;
    // AVSEEK_FORCE is a mere hint and is masked off, or the cases would not match. AVSEEK_SIZE
    // asks for the length and must not move the position.
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE: return size;
      case SEEK_SET: target = offset; break;
      case SEEK_CUR: target = static_cast<std::int64_t>(file.position) + offset; break;
      case SEEK_END: target = size + offset; break;
      default: return AVERROR(EINVAL);
    }
    if (target < 0) return AVERROR(EINVAL);
    file.position = static_cast<std::size_t>(target);
    return target;
  }
};

// Needs a non-empty unit, as the type sits in its first byte. H.264 keeps it in the low five bits
// (0x67 gives 7, an SPS), H.265 in the six bits above the lowest (0x40 gives 32, a VPS).
bool is_parameter_set(const std::span<const std::uint8_t> unit, VideoCodec codec) {
  if (codec == VideoCodec::H264) {
    const int type = unit[0] & 0x1F;
    return type == 7 || type == 8;
  }
  const int type = (unit[0] >> 1) & 0x3F;
  return type >= 32 && type <= 34;  // VPS, SPS, PPS
}

// The OBU holding the AV1 sequence header, header included.
std::optional<std::span<const std::uint8_t>> av1_sequence_header(std::span<const std::uint8_t> data) {
  constexpr int kSequenceHeader = 1;
  std::size_t pos = 0;
  while (pos < data.size()) {
    const std::uint8_t header = data[pos];
    const int type = (header >> 3) & 0x0F;
    const bool extension = (header & 0x04) != 0;
    const bool has_size = (header & 0x02) != 0;
    std::size_t cursor = pos + 1 + (extension ? 1 : 0);
    std::uint64_t size = 0;
    if (has_size) {
      // The size is LEB128: seven bits per byte, lowest first, with the top bit set while more
      // follow, so 85 01 is 5 + 128 = 133. The limit on `shift` allows nine bytes and keeps the
      // shift within 64 bits.
      int shift = 0;
      for (;;) {
        if (cursor >= data.size() || shift > 56) return std::nullopt;
        const std::uint8_t byte = data[cursor++];
        size |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) break;
        shift += 7;
      }
    } else {
      // Without a size field the OBU runs to the end of the data; the `min` keeps the subtraction
      // from wrapping when the extension byte is cut off.
      size = data.size() - std::min(cursor, data.size());
    }
    // The order matters: the first test keeps `data.size() - cursor` from wrapping. Past this
    // point `end` lies within the data and beyond `pos`, so the walk ends.
    if (cursor > data.size() || size > data.size() - cursor) return std::nullopt;
    const std::size_t end = cursor + static_cast<std::size_t>(size);
    if (type == kSequenceHeader) return data.subspan(pos, end - pos);
    pos = end;
  }
  return std::nullopt;
}

std::expected<std::vector<std::uint8_t>, std::string> codec_configuration(VideoCodec codec,
                                                                          std::span<const std::uint8_t> first) {
  std::vector<std::uint8_t> config;
  if (codec == VideoCodec::Av1) {
    const auto header = av1_sequence_header(first);
    if (!header) return std::unexpected(std::string("first sample carries no sequence header"));
    config.assign(header->begin(), header->end());
    return config;
  }
  for (const auto unit : encoder::annex_b_nal_units(first)) {
    if (!is_parameter_set(unit, codec)) continue;
    // Start codes keep the configuration in Annex B form like the samples; libavformat's MP4 muxer
    // turns both into the length-prefixed form.
    config.insert(config.end(), {0, 0, 0, 1});
    config.insert(config.end(), unit.begin(), unit.end());
  }
  if (config.empty()) return std::unexpected(std::string("first sample carries no parameter sets"));
  return config;
}

}  // namespace

// Rounding absorbs the inexactness of doubles: 1/30 s becomes 3000 ticks, 2.5 s becomes 225000.
std::uint64_t seconds_to_ticks(double seconds) {
  return krev_core::saturating_cast<std::uint64_t>(std::round(seconds * MP4_TIMESCALE));
}

// Must stay at one address, since the I/O context holds a pointer to `file`; hence it is made on
// the heap and only its owner moves.
struct Mp4Muxer::State {
  Mp4Track track;
  MemoryFile file;
  AVFormatContext* format = nullptr;
  AVStream* stream = nullptr;
  bool header_written = false;
  bool finalized = false;
  // A sample waits for its successor, whose time gives its duration.
  struct Pending {
    std::uint64_t ticks;
    std::vector<std::uint8_t> data;
    bool key_frame;
  };
  std::optional<Pending> pending;

  // Also cleans up after a `create` that stopped halfway, hence the null tests.
  // `avformat_free_context` leaves a custom `pb` alone, and `avio_context_free` leaves its buffer,
  // so both are released by hand first; the stream goes with the context.
  ~State() {
    if (format != nullptr) {
      if (format->pb != nullptr) {
        av_freep(&format->pb->buffer);
        avio_context_free(&format->pb);
      }
      avformat_free_context(format);
    }
  }

  std::expected<void, std::string> write_header(std::span<const std::uint8_t> first) {
    auto config = codec_configuration(track.codec, first);
    if (!config) return std::unexpected(std::move(config).error());
    AVCodecParameters* par = stream->codecpar;
    // libavformat frees the extradata itself, so it must come from its allocator, and its parsers
    // expect the zeroed padding behind it.
    par->extradata = static_cast<std::uint8_t*>(av_mallocz(config->size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (par->extradata == nullptr) return std::unexpected(av_text(AVERROR(ENOMEM)));
    std::memcpy(par->extradata, config->data(), config->size());
    par->extradata_size = static_cast<int>(config->size());
    if (const int result = avformat_write_header(format, nullptr); result < 0) {
      return std::unexpected(av_text(result));
    }
    header_written = true;
    return {};
  }

  // Needs a sample in `pending`, and the header written before.
  std::expected<void, std::string> write_pending(std::uint64_t duration) {
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) return std::unexpected(av_text(AVERROR(ENOMEM)));
    struct Free {
      AVPacket* p;
      ~Free() { av_packet_free(&p); }
    } free_packet{packet};
    if (const int result = av_new_packet(packet, static_cast<int>(pending->data.size())); result < 0) {
      return std::unexpected(av_text(result));
    }
    std::memcpy(packet->data, pending->data.data(), pending->data.size());
    const AVRational ticks_base{1, static_cast<int>(MP4_TIMESCALE)};
    // Writing the header may replace the stream's time base, so ticks are rescaled to whatever it
    // is now. Decode and presentation times are equal because samples come in rising time order.
    packet->pts = packet->dts = av_rescale_q(
        static_cast<std::int64_t>(std::min<std::uint64_t>(pending->ticks, INT64_MAX)), ticks_base, stream->time_base);
    packet->duration = av_rescale_q(static_cast<std::int64_t>(duration), ticks_base, stream->time_base);
    packet->stream_index = stream->index;
    if (pending->key_frame) packet->flags |= AV_PKT_FLAG_KEY;
    // The packet has its own copy of the bytes by now; the slot is empty afterwards even when the
    // write fails.
    pending.reset();
    if (const int result = av_write_frame(format, packet); result < 0) return std::unexpected(av_text(result));
    return {};
  }
};

Mp4Muxer::Mp4Muxer(std::unique_ptr<State> state) : state_(std::move(state)) {}
Mp4Muxer::~Mp4Muxer() = default;

std::expected<std::unique_ptr<Mp4Muxer>, std::string> Mp4Muxer::create(const Mp4Track& track) {
  auto state = std::make_unique<State>();
  state->track = track;
  if (const int result = avformat_alloc_output_context2(&state->format, nullptr, "mp4", nullptr); result < 0) {
    return std::unexpected(av_text(result));
  }
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
  if (buffer == nullptr) return std::unexpected(av_text(AVERROR(ENOMEM)));
  state->format->pb =
      avio_alloc_context(buffer, kIoBufferSize, 1, &state->file, nullptr, MemoryFile::write, MemoryFile::seek);
  if (state->format->pb == nullptr) {
    // Until the context exists nothing else owns the buffer; later returns leave it to the
    // destructor of `State`.
    av_free(buffer);
    return std::unexpected(av_text(AVERROR(ENOMEM)));
  }
  state->stream = avformat_new_stream(state->format, nullptr);
  if (state->stream == nullptr) return std::unexpected(av_text(AVERROR(ENOMEM)));
  state->stream->time_base = AVRational{1, static_cast<int>(MP4_TIMESCALE)};
  state->stream->avg_frame_rate = AVRational{30, 1};
  AVCodecParameters* par = state->stream->codecpar;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->codec_id = track.codec == VideoCodec::H264   ? AV_CODEC_ID_H264
                  : track.codec == VideoCodec::H265 ? AV_CODEC_ID_HEVC
                                                    : AV_CODEC_ID_AV1;
  par->width = static_cast<int>(std::min<std::uint32_t>(track.width, INT32_MAX));
  par->height = static_cast<int>(std::min<std::uint32_t>(track.height, INT32_MAX));
  // What the encoders put in the stream: the GPU converts to BT.709 full range, OpenH264 gets BT.601
  // limited-range planes, the AV1 encoder BT.709 limited-range ones; all frames are sRGB.
  par->color_primaries = AVCOL_PRI_BT709;
  par->color_trc = AVCOL_TRC_BT709;
  par->color_space =
      track.kind == EncoderKind::Cpu && track.codec == VideoCodec::H264 ? AVCOL_SPC_SMPTE170M : AVCOL_SPC_BT709;
  // JPEG is libav's name for full range, MPEG for limited range.
  par->color_range = track.kind == EncoderKind::Gpu ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  return std::unique_ptr<Mp4Muxer>(new Mp4Muxer(std::move(state)));
}

// Samples at 0, 3000 and 7500 ticks: the first call writes the header and stores its sample, the
// second writes the first sample with duration 3000, the third writes the second with 4500. The
// last stays pending for `finalize`.
std::expected<void, std::string> Mp4Muxer::write_sample(std::uint64_t ticks, std::vector<std::uint8_t> data,
                                                        bool key_frame) {
  State& s = *state_;
  if (s.finalized) return std::unexpected(std::string("sample after finalization"));
  if (data.empty()) return std::unexpected(std::string("empty sample"));
  if (s.pending) {
    // A refusal here or for the gap below leaves the pending sample in place, so a later call with
    // a fitting time can still follow it.
    if (ticks <= s.pending->ticks) return std::unexpected(std::string("sample time not after the previous one"));
    const std::uint64_t duration = ticks - s.pending->ticks;
    if (duration > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(std::string("duration overflow"));
    if (auto written = s.write_pending(duration); !written) return written;
  } else if (!s.header_written) {
    if (!key_frame) return std::unexpected(std::string("first sample is not a key frame"));
    if (auto written = s.write_header(data); !written) return written;
  }
  s.pending = State::Pending{ticks, std::move(data), key_frame};
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> Mp4Muxer::finalize() {
  State& s = *state_;
  if (s.finalized) return std::unexpected(std::string("already finalized"));
  // Set before anything can fail, so a second call is refused however the first one ended.
  s.finalized = true;
  if (!s.header_written) return std::unexpected(std::string("no samples"));
  if (s.pending) {
    if (auto written = s.write_pending(kLastSampleTicks); !written) return std::unexpected(std::move(written).error());
  }
  if (const int result = av_write_trailer(s.format); result < 0) return std::unexpected(av_text(result));
  // Bytes may still sit in the I/O buffer; they must reach `file` before the vector is moved out,
  // and the error field tells whether writing them failed.
  avio_flush(s.format->pb);
  if (s.format->pb->error < 0) return std::unexpected(av_text(s.format->pb->error));
  return std::move(s.file.bytes);
}

}  // namespace krev_minimap_renderer::video
