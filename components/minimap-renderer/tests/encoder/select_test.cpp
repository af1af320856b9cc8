/*
 * Checks how an encoder is picked: what the probe reports for each codec, which codec is chosen
 * from such a report, and which back end select_encoder then opens for a codec and a preference.
 * FakeLibrary plays the GPU, set to fail on open, to fail when an encoder is created, or to offer
 * given capabilities. The captured log is compared as well, because a GPU failure that leads to
 * the CPU shows up there and not in the result. The last test probes a real Vulkan driver.
 */
#include "krev_minimap_renderer/encoder/encoder.hpp"

#include "bitstream.hpp"
#include "fake_gpu.hpp"
#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

using encoder_test::FakeLibrary;
using krev_minimap_renderer::encoder::Availability;
using krev_minimap_renderer::encoder::choose_auto_codec;
using krev_minimap_renderer::encoder::EncodedPacket;
using krev_minimap_renderer::encoder::EncoderAvailability;
using krev_minimap_renderer::encoder::EncoderKind;
using krev_minimap_renderer::encoder::EncoderPreference;
using krev_minimap_renderer::encoder::FrameEncoder;
using krev_minimap_renderer::encoder::probe_encoder_availability;
using krev_minimap_renderer::encoder::select_encoder;
using krev_minimap_renderer::encoder::VideoCodec;
using krev_minimap_renderer::encoder::gpu::EncodeCapability;
using krev_minimap_renderer::encoder::gpu::VulkanInitError;

namespace {

constexpr const char* kTarget = "krev_minimap_renderer::encoder";
// A default Availability means the codec can be used; otherwise its error holds the reason.
const Availability kYes{};
const Availability kNo = std::unexpected(std::string("no"));

FakeLibrary no_vulkan() {
  FakeLibrary library;
  library.open_failure = VulkanInitError(VulkanInitError::Kind::Adapter, "NoSuitableDevice");
  return library;
}

FakeLibrary working_gpu() {
  FakeLibrary library;
  library.caps = encoder_test::all_codecs();
  return library;
}

using Events = std::vector<std::pair<spdlog::level::level_enum, std::string>>;

// Keeps level and text in order, so one comparison also catches a missing, extra or misplaced
// line.
Events events(const qh_test::LogCapture& capture) {
  Events out;
  for (const auto& e : capture.events()) out.emplace_back(e.level, e.message);
  return out;
}

}  // namespace

TEST(EncoderAvailability, ProbeFillsEveryRow) {
  auto failed = no_vulkan();
  // The cause of the failed open is kept once, in gpu_failure, while each GPU row gets the same
  // general text. The CPU rows do not depend on the device.
  const auto without = probe_encoder_availability(failed);
  EXPECT_EQ(without.adapter_name, std::nullopt);
  EXPECT_EQ(without.gpu_failure, "no Vulkan adapter: NoSuitableDevice");
  for (auto codec : {VideoCodec::H264, VideoCodec::H265, VideoCodec::Av1}) {
    EXPECT_EQ(without.gpu.at(codec).error(), "Vulkan device unavailable");
  }
  EXPECT_TRUE(without.cpu.at(VideoCodec::H264));
  EXPECT_TRUE(without.cpu.at(VideoCodec::Av1));
  EXPECT_EQ(without.cpu.at(VideoCodec::H265).error(), "no CPU H.265 backend available");

  FakeLibrary h264_only;
  // With H.264 as the only capability set, H.265 is refused for lack of its own. AV1 has a
  // separate text, which GpuOnlyNeverTriesTheCpu also expects from a GPU set up with all_codecs.
  h264_only.caps.h264_main = EncodeCapability{};
  const auto with = probe_encoder_availability(h264_only);
  EXPECT_EQ(with.adapter_name, "Fake Encoder GPU");
  EXPECT_EQ(with.gpu_failure, std::nullopt);
  EXPECT_TRUE(with.gpu.at(VideoCodec::H264));
  EXPECT_EQ(with.gpu.at(VideoCodec::H265).error(), "UnsupportedEncoder");
  EXPECT_EQ(with.gpu.at(VideoCodec::Av1).error(), "the Vulkan Video encoder does not support AV1 encoding yet");
}

TEST(EncoderAvailability, AutoCodecPrefersGpuHevcThenGpuAvcThenCpuAv1) {
  struct Case {
    Availability gpu_h264, gpu_h265, cpu_h264, cpu_av1;
    bool cpu_only;
    VideoCodec want;
  };
  // GPU H.265 wins, then GPU H.264, then CPU AV1, then CPU H.264. The fourth row has a GPU that
  // offers both codecs, but cpu_only rules it out and gives AV1. The last row has no encoder at
  // all and still yields H.264, so the returned codec is no proof that something can encode it.
  const Case cases[] = {
      {kYes, kYes, kYes, kYes, false, VideoCodec::H265}, {kYes, kNo, kYes, kYes, false, VideoCodec::H264},
      {kNo, kNo, kYes, kYes, false, VideoCodec::Av1},    {kYes, kYes, kYes, kYes, true, VideoCodec::Av1},
      {kNo, kNo, kYes, kNo, false, VideoCodec::H264},    {kNo, kNo, kNo, kNo, false, VideoCodec::H264},
  };
  for (const auto& c : cases) {
    EncoderAvailability a;
    // GPU AV1 and CPU H.265 stay unavailable in each case, matching what the probe test expects.
    a.gpu = {{VideoCodec::H264, c.gpu_h264}, {VideoCodec::H265, c.gpu_h265}, {VideoCodec::Av1, kNo}};
    a.cpu = {{VideoCodec::H264, c.cpu_h264}, {VideoCodec::H265, kNo}, {VideoCodec::Av1, c.cpu_av1}};
    EXPECT_EQ(choose_auto_codec(a, c.cpu_only), c.want);
  }
}

TEST(SelectEncoder, WithoutVulkanAutoChoosesCpuAv1Silently) {
  auto library = no_vulkan();
  const VideoCodec codec = choose_auto_codec(probe_encoder_availability(library), false);
  EXPECT_EQ(codec, VideoCodec::Av1);
  // Capture starts after the probe above, so the log holds just what select_encoder writes.
  qh_test::LogCapture capture({kTarget});
  auto selected = select_encoder(768, 800, codec, EncoderPreference::Auto, {}, library);
  ASSERT_TRUE(selected) << selected.error().to_string();
  EXPECT_EQ(selected->kind, EncoderKind::Cpu);
  EXPECT_EQ(selected->codec, VideoCodec::Av1);
  EXPECT_EQ(selected->encoder.variant(), FrameEncoder::Variant::CpuAv1);
  // The exact comparison also shows that a missing GPU gives no warning under Auto.
  EXPECT_EQ(events(capture), (Events{{spdlog::level::info, "Using CPU encoder codec=av1"}}));
}

TEST(SelectEncoder, FailedGpuHevcFallsBackToACpuThatHasNone) {
  auto library = working_gpu();
  // The device opens and offers H.265, so the GPU is tried and fails only when its encoder is
  // created. The CPU is asked next and its refusal becomes the returned error; the GPU's own
  // reason is found only in the warning.
  library.create_failure = "OutOfDeviceMemory";
  qh_test::LogCapture capture({kTarget});
  auto selected = select_encoder(768, 800, VideoCodec::H265, EncoderPreference::Auto, {}, library);
  ASSERT_FALSE(selected);
  EXPECT_EQ(selected.error().to_string(), "cpu backend does not support codec h265: no CPU H.265 backend available");
  EXPECT_EQ(events(capture),
            (Events{{spdlog::level::warn, "GPU encoder init failed; falling back to CPU error=encoder initialization "
                                          "failed: creating H.265 encoder: OutOfDeviceMemory"}}));
}

TEST(SelectEncoder, GpuOnlyNeverTriesTheCpu) {
  struct Case {
    const char* name;
    FakeLibrary library;
    VideoCodec codec;
    std::string want;
  };
  auto failing = working_gpu();
  failing.create_failure = "OutOfDeviceMemory";
  Case cases[] = {
      {"av1", working_gpu(), VideoCodec::Av1,
       "gpu backend does not support codec av1: the Vulkan Video encoder does not support AV1 encoding yet"},
      {"av1 without vulkan", no_vulkan(), VideoCodec::Av1,
       "gpu backend does not support codec av1: Vulkan device unavailable"},
      {"h264 without vulkan", no_vulkan(), VideoCodec::H264,
       "gpu backend does not support codec h264: Vulkan device unavailable"},
      // The GPU's own report, unchanged and without a fallback warning.
      {"failing start", failing, VideoCodec::H264,
       "encoder initialization failed: creating H.264 encoder: OutOfDeviceMemory"},
  };
  for (auto& c : cases) {
    qh_test::LogCapture capture({kTarget});
    auto selected = select_encoder(768, 800, c.codec, EncoderPreference::GpuOnly, {}, c.library);
    ASSERT_FALSE(selected) << c.name;
    EXPECT_EQ(selected.error().to_string(), c.want) << c.name;
    // The line that names the encoder in use is absent too, as none was opened.
    EXPECT_TRUE(capture.events().empty()) << c.name;
  }
}

TEST(SelectEncoder, CpuOnlyProbesButOpensNoEncoderOnTheGpu) {
  auto library = working_gpu();
  qh_test::LogCapture capture({kTarget});
  auto selected = select_encoder(64, 48, VideoCodec::H264, EncoderPreference::CpuOnly, {}, library);
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->kind, EncoderKind::Cpu);
  EXPECT_EQ(selected->encoder.variant(), FrameEncoder::Variant::CpuH264);
  // The single open comes from the probe, which runs even when the GPU is ruled out.
  EXPECT_EQ(library.log.opens, 1);
  EXPECT_TRUE(library.log.configs.empty());
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"Using CPU encoder codec=h264"});

  // One access unit per frame, and nothing left at the end.
  for (std::uint32_t i = 0; i < 2; ++i) {
    auto packets = selected->encoder.encode(encoder_test::synthetic_frame(64, 48, i), 64, 48);
    ASSERT_TRUE(packets);
    ASSERT_EQ(packets->size(), 1U);
    // std::get throws on the other alternative, so this also checks that CPU H.264 packets are
    // access units and not timed packets.
    EXPECT_FALSE(std::get<EncodedPacket::AccessUnit>(packets->front().value).bytes.empty());
  }
  auto rest = selected->encoder.finish();
  ASSERT_TRUE(rest);
  EXPECT_TRUE(rest->empty());
}

TEST(SelectEncoder, AutoUsesAWorkingGpu) {
  auto library = working_gpu();
  qh_test::LogCapture capture({kTarget});
  // Both sides are even, as 4:2:0 chroma needs.
  auto selected = select_encoder(4, 2, VideoCodec::H264, EncoderPreference::Auto, {}, library);
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->kind, EncoderKind::Gpu);
  EXPECT_EQ(selected->encoder.variant(), FrameEncoder::Variant::Gpu);
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"Using GPU encoder codec=h264"});
  auto packets = selected->encoder.encode(encoder_test::solid_frame(4, 2, 9, 9, 9), 4, 2);
  ASSERT_TRUE(packets);
  ASSERT_EQ(packets->size(), 1U);
  // 0x65 is the header byte of an H.264 IDR slice: the first frame must be a key frame.
  EXPECT_EQ(std::get<EncodedPacket::AccessUnit>(packets->front().value).bytes.back(), 0x65);
  auto rest = selected->encoder.finish();
  ASSERT_TRUE(rest);
  EXPECT_TRUE(rest->empty());
}

// This machine's own probe: the software Vulkan driver opens but cannot encode, so only the CPU serves.
TEST(SelectEncoder, RealProbeOnTheSoftwareDriver) {
  ::setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
  // The Vulkan loader takes its driver list from the environment, so the variable is set just
  // around this call and removed before other tests in the process can see it.
  const auto availability = probe_encoder_availability();
  ::unsetenv("VK_ICD_FILENAMES");
  // An adapter that cannot encode counts as no device: its name appears only inside gpu_failure.
  EXPECT_EQ(availability.adapter_name, std::nullopt);
  ASSERT_TRUE(availability.gpu_failure);
  // The middle of the adapter name depends on the installed driver build, so only the two ends are
  // compared.
  EXPECT_TRUE(availability.gpu_failure->starts_with("adapter 'llvmpipe")) << *availability.gpu_failure;
  EXPECT_TRUE(availability.gpu_failure->ends_with("' lacks encode support"));
  EXPECT_EQ(availability.gpu.at(VideoCodec::H264).error(), "Vulkan device unavailable");
  EXPECT_EQ(choose_auto_codec(availability, false), VideoCodec::Av1);
}
