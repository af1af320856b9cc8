/*
 * Chooses a GPU or CPU encoder for a codec and puts the GPU, CPU H.264 and CPU AV1 back ends
 * behind one frame interface. Selection first probes what is available, tries the GPU unless the
 * preference forbids it, and then turns to the CPU unless the GPU was demanded. The resulting
 * FrameEncoder owns one back end and forwards each call to it. H.26x output is wrapped as one
 * access unit per frame, while AV1 returns a list of timed packets that may be empty, so callers
 * must handle both shapes and finish the stream at the end.
 */
#include "krev_minimap_renderer/encoder/encoder.hpp"

#include "krev_core/logging.hpp"
#include "krev_minimap_renderer/encoder/cpu.hpp"
#include "krev_minimap_renderer/encoder/cpu_av1.hpp"
#include "krev_minimap_renderer/encoder/gpu.hpp"
#include "krev_minimap_renderer/error/video_error.hpp"

#include <spdlog/spdlog.h>

#include <utility>

namespace krev_minimap_renderer::encoder {
namespace {

constexpr std::string_view kLogTarget = "krev_minimap_renderer::encoder";
// Used to fill the GPU rows when no device opens. A codec left out would have no row there, and
// the at() lookup in select_encoder would throw.
constexpr VideoCodec kCodecs[] = {VideoCodec::H264, VideoCodec::H265, VideoCodec::Av1};

// Built with push_back because an initializer list would copy the encoded bytes instead of moving
// them.
std::vector<EncodedPacket> one_access_unit(std::vector<std::uint8_t> bytes) {
  std::vector<EncodedPacket> packets;
  packets.push_back(EncodedPacket{EncodedPacket::AccessUnit{std::move(bytes)}});
  return packets;
}

// H.264 or AV1; the caller has ruled out H.265.
std::expected<FrameEncoder, krev_core::ErrorReport> create_cpu_encoder(std::uint32_t width, std::uint32_t height,
                                                                       VideoCodec codec, EncoderSettings settings) {
  // AV1 needs the frame size now, since its context is fixed to it; the H.264 encoder is created
  // from the settings alone.
  if (codec == VideoCodec::Av1) {
    auto created = cpu_av1::CpuAv1Encoder::create(width, height, settings);
    if (!created) return std::unexpected(std::move(created).error());
    return FrameEncoder(std::move(*created));
  }
  auto created = cpu::CpuH264Encoder::create(settings);
  if (!created) return std::unexpected(std::move(created).error());
  return FrameEncoder(std::move(*created));
}

}  // namespace

std::string_view to_string(EncoderKind kind) { return kind == EncoderKind::Gpu ? "gpu" : "cpu"; }

// The alternatives are read by position elsewhere: 0 is GPU, 1 is CPU H.264 and 2 is CPU AV1.
// Reordering them means changing each std::get index too.
FrameEncoder::FrameEncoder(std::unique_ptr<gpu::GpuEncoder> backend) : backend_(std::move(backend)) {}
FrameEncoder::FrameEncoder(std::unique_ptr<cpu::CpuH264Encoder> backend) : backend_(std::move(backend)) {}
FrameEncoder::FrameEncoder(std::unique_ptr<cpu_av1::CpuAv1Encoder> backend) : backend_(std::move(backend)) {}
// Moving hands over the back end pointer and leaves the source with a null one, so a moved-from
// encoder must not be used until it is assigned again.
FrameEncoder::FrameEncoder(FrameEncoder&&) noexcept = default;
FrameEncoder& FrameEncoder::operator=(FrameEncoder&&) noexcept = default;
FrameEncoder::~FrameEncoder() = default;

// Acts on the CPU H.264 back end alone; the other two received their size at creation.
void FrameEncoder::configure_for(std::uint32_t width, std::uint32_t height) {
  if (auto* h264 = std::get_if<std::unique_ptr<cpu::CpuH264Encoder>>(&backend_)) {
    (void)(*h264)->configure_for(width, height);
  }
}

std::expected<std::vector<EncodedPacket>, krev_core::ErrorReport> FrameEncoder::encode(
    std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height) {
  switch (variant()) {
    case Variant::Gpu: {
      auto unit = std::get<0>(backend_)->encode(rgb, width, height);
      if (!unit) return std::unexpected(std::move(unit).error());
      return one_access_unit(std::move(*unit));
    }
    case Variant::CpuH264: {
      auto unit = std::get<1>(backend_)->encode(rgb, width, height);
      if (!unit) return std::unexpected(std::move(unit).error());
      return one_access_unit(std::move(*unit));
    }
    // The size arguments are not passed on: this back end measures the frame against the size it
    // was created with.
    case Variant::CpuAv1: return std::get<2>(backend_)->encode(rgb);
  }
  return std::vector<EncodedPacket>{};
}

// Names the layout that encode_picture expects from the current back end. NV12 and I420 pictures
// of one size have equal byte counts, so the back ends' size checks cannot catch a mix-up; the
// caller must convert to exactly this format, including its matrix and range.
yuv::Picture FrameEncoder::input() const {
  switch (variant()) {
    case Variant::Gpu: return yuv::Picture::Nv12Bt709Full;
    case Variant::CpuH264: return yuv::Picture::I420Bt601Limited;
    case Variant::CpuAv1: return yuv::Picture::I420Bt709Limited;
  }
  return yuv::Picture::Rgb;
}

std::expected<std::vector<EncodedPacket>, krev_core::ErrorReport> FrameEncoder::encode_picture(
    std::span<const std::uint8_t> picture, std::uint32_t width, std::uint32_t height) {
  switch (variant()) {
    case Variant::Gpu: {
      auto unit = std::get<0>(backend_)->encode_nv12(picture, width, height);
      if (!unit) return std::unexpected(std::move(unit).error());
      return one_access_unit(std::move(*unit));
    }
    case Variant::CpuH264: {
      auto unit = std::get<1>(backend_)->encode_i420(picture, width, height);
      if (!unit) return std::unexpected(std::move(unit).error());
      return one_access_unit(std::move(*unit));
    }
    case Variant::CpuAv1: return std::get<2>(backend_)->encode_i420(picture);
  }
  return std::vector<EncodedPacket>{};
}

// For AV1 this releases the packets still held and calls packet_out after each one. For the others
// the list is empty and packet_out is not called.
std::expected<std::vector<EncodedPacket>, krev_core::ErrorReport> FrameEncoder::finish(
    const std::function<void()>& packet_out) {
  // The H.26x back ends hold nothing back.
  if (variant() == Variant::CpuAv1) return std::get<2>(backend_)->finish(packet_out);
  return std::vector<EncodedPacket>{};
}

EncoderAvailability probe_encoder_availability() { return probe_encoder_availability(gpu::vulkan_video_library()); }

// Gives every codec a row in both the CPU and GPU maps, available or with a reason, which
// select_encoder relies on. The CPU rows are fixed here without creating an encoder; the GPU rows
// depend on opening a device.
EncoderAvailability probe_encoder_availability(const gpu::HwVideoLibrary& library) {
  EncoderAvailability availability;
  // An empty Availability is a success value and means the codec can be used.
  availability.cpu[VideoCodec::H264] = {};
  availability.cpu[VideoCodec::Av1] = {};
  availability.cpu[VideoCodec::H265] = std::unexpected(std::string(kNoCpuH265Text));

  auto device = gpu::open_vulkan_encode_device(library);
  if (!device) {
    availability.gpu_failure = device.error().to_string();
    for (VideoCodec codec : kCodecs) availability.gpu[codec] = std::unexpected(std::string(kVulkanUnavailableText));
    return availability;
  }
  availability.adapter_name = device->adapter_name();
  for (VideoCodec codec : {VideoCodec::H264, VideoCodec::H265}) {
    availability.gpu[codec] =
        device->supports(codec) ? Availability{} : std::unexpected(std::string(gpu::kUnsupportedEncoderText));
  }
  // Refused whatever the adapter reports, matching the early refusal in GpuEncoder::create.
  availability.gpu[VideoCodec::Av1] = std::unexpected(std::string(gpu::kAv1UnsupportedText));
  return availability;  // the device is released here
}

// Prefers H.265 then H.264 on the GPU, and after that AV1 then H.264 on the CPU. A GPU offering
// just H.264 therefore yields H.264, while a machine with no usable GPU yields AV1.
VideoCodec choose_auto_codec(const EncoderAvailability& availability, bool cpu_only) {
  // A missing row counts as unavailable, so partly filled maps are accepted.
  const auto available = [](const std::map<VideoCodec, Availability>& rows, VideoCodec codec) {
    const auto row = rows.find(codec);
    return row != rows.end() && row->second.has_value();
  };
  if (!cpu_only) {
    for (VideoCodec codec : {VideoCodec::H265, VideoCodec::H264}) {
      if (available(availability.gpu, codec)) return codec;
    }
  }
  for (VideoCodec codec : {VideoCodec::Av1, VideoCodec::H264}) {
    if (available(availability.cpu, codec)) return codec;
  }
  // With no available row the answer is still a codec, not an error.
  return VideoCodec::H264;
}

std::expected<SelectedEncoder, krev_core::ErrorReport> select_encoder(std::uint32_t width, std::uint32_t height,
                                                                      VideoCodec codec, EncoderPreference preference,
                                                                      EncoderSettings settings) {
  return select_encoder(width, height, codec, preference, settings, gpu::vulkan_video_library());
}

std::expected<SelectedEncoder, krev_core::ErrorReport> select_encoder(std::uint32_t width, std::uint32_t height,
                                                                      VideoCodec codec, EncoderPreference preference,
                                                                      EncoderSettings settings,
                                                                      const gpu::HwVideoLibrary& library) {
  const auto log = krev_core::logging::get(kLogTarget);
  // Runs even for CpuOnly, because the CPU rows come from the same probe.
  const EncoderAvailability availability = probe_encoder_availability(library);

  if (preference != EncoderPreference::CpuOnly) {
    const Availability& row = availability.gpu.at(codec);
    if (row) {
      // Opens the device anew, as the probe has already released its own. Creation can therefore
      // still fail after a favourable probe.
      auto created = gpu::GpuEncoder::create(width, height, codec, settings, library);
      if (created) {
        log->info("Using GPU encoder codec={}", short_name(codec));
        return SelectedEncoder{FrameEncoder(std::move(*created)), EncoderKind::Gpu, codec};
      }
      // GpuOnly passes the creation error on; any other preference reaching this point logs it and
      // continues to the CPU.
      if (preference == EncoderPreference::GpuOnly) return std::unexpected(std::move(created).error());
      log->warn("GPU encoder init failed; falling back to CPU error={}", created.error().to_string());
    } else if (preference == EncoderPreference::GpuOnly) {
      return std::unexpected(error::video_report(
          error::VideoError::unsupported_codec(short_name(codec), to_string(EncoderKind::Gpu), row.error())));
    }
  }

  // Also reached, without a warning, when the GPU row was unavailable and the GPU was not
  // required. H.265 stops here because it has no CPU encoder.
  const Availability& row = availability.cpu.at(codec);
  if (!row) {
    return std::unexpected(error::video_report(
        error::VideoError::unsupported_codec(short_name(codec), to_string(EncoderKind::Cpu), row.error())));
  }
  auto encoder = create_cpu_encoder(width, height, codec, settings);
  if (!encoder) return std::unexpected(std::move(encoder).error());
  log->info("Using CPU encoder codec={}", short_name(codec));
  return SelectedEncoder{std::move(*encoder), EncoderKind::Cpu, codec};
}

}  // namespace krev_minimap_renderer::encoder
