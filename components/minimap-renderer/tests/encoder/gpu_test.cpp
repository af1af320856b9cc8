/*
 * Tests the GPU encoder on two levels. The probe tests talk to the real Vulkan loader, with the
 * driver list narrowed to a software driver or to none, and expect a specific kind of failure. The
 * GpuEncoder tests pass in a scripted library instead, then read its log to see which
 * configuration was requested and what reached the encoder for each frame. In these the library is
 * declared before the encoder, so it is destroyed after it.
 */
#include "krev_minimap_renderer/encoder/gpu.hpp"

#include "bitstream.hpp"
#include "fake_gpu.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>

using encoder_test::FakeLibrary;
using krev_minimap_renderer::encoder::EncoderSettings;
using krev_minimap_renderer::encoder::VideoCodec;
using krev_minimap_renderer::encoder::gpu::EncodeCapabilities;
using krev_minimap_renderer::encoder::gpu::EncodeCapability;
using krev_minimap_renderer::encoder::gpu::GpuEncoder;
using krev_minimap_renderer::encoder::gpu::H264Profile;
using krev_minimap_renderer::encoder::gpu::open_vulkan_encode_device;
using krev_minimap_renderer::encoder::gpu::VulkanInitError;


// The Vulkan probe loads the system's driver, which leaves allocations in modules unloaded before exit
// that no suppression can name.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

// Points the Vulkan loader at one driver manifest for the life of the object.
class IcdOverride {
 public:
  // The variable must be set before the loader looks for drivers, so the object has to exist
  // before the device is opened. setenv copies the text, so the manifest string may be a
  // temporary.
  explicit IcdOverride(const std::string& manifest) { ::setenv("VK_ICD_FILENAMES", manifest.c_str(), 1); }
  // Removes the variable instead of bringing back an earlier value, so overrides should not be
  // nested.
  ~IcdOverride() { ::unsetenv("VK_ICD_FILENAMES"); }
};

// The manifest of Mesa's software Vulkan driver, which runs on the processor and so needs no GPU.
constexpr const char* kLavapipe = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

}  // namespace

TEST(VulkanInitError, DisplayAndDebugTexts) {
  struct Case {
    VulkanInitError::Kind kind;
    const char* display;
    const char* debug;
  };
  // The display text is a sentence for users, while the debug text is the kind's name around the
  // quoted detail. For NoEncodeSupport the detail is the adapter's name.
  const Case cases[] = {
      {VulkanInitError::Kind::Instance, "Vulkan init failed: X", R"(Instance("X"))"},
      {VulkanInitError::Kind::Adapter, "no Vulkan adapter: X", R"(Adapter("X"))"},
      {VulkanInitError::Kind::Device, "Vulkan device creation failed: X", R"(Device("X"))"},
      {VulkanInitError::Kind::NoEncodeSupport, "adapter 'X' lacks encode support", R"(NoEncodeSupport("X"))"},
  };
  for (const auto& c : cases) {
    const VulkanInitError error(c.kind, "X");
    EXPECT_EQ(error.to_string(), c.display);
    EXPECT_EQ(error.debug(), c.debug);
  }
}

// The software driver has no video encode queue; the probe must name it rather than fail earlier.
TEST(VulkanProbe, SoftwareDriverHasNoEncodeQueue) {
  // Tells a missing driver package apart from a fault in the probe, which would otherwise both
  // look like a failed open.
  ASSERT_TRUE(std::filesystem::exists(kLavapipe)) << "mesa-vulkan-drivers is in scripts/packages.txt";
  IcdOverride icd(kLavapipe);
  auto device = open_vulkan_encode_device();
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().kind(), VulkanInitError::Kind::NoEncodeSupport);
  // The adapter's name in the error shows that the probe got past the instance and the adapter
  // choice before it gave up.
  EXPECT_NE(device.error().text().find("llvmpipe"), std::string::npos) << device.error().text();
}

TEST(VulkanProbe, NoDriverFailsAtTheInstanceOrAdapter) {
  IcdOverride icd("/nonexistent/no_icd.json");
  auto device = open_vulkan_encode_device();
  ASSERT_FALSE(device);
  // With no driver to load, either creating the instance fails or no adapter is found in it, so
  // both kinds are accepted.
  EXPECT_TRUE(device.error().kind() == VulkanInitError::Kind::Instance ||
              device.error().kind() == VulkanInitError::Kind::Adapter)
      << device.error().to_string();
}

TEST(GpuEncoder, ChoosesTheBestProfileQualityAndRates) {
  const EncodeCapability three{3};
  struct Case {
    EncodeCapabilities caps;
    VideoCodec codec;
    EncoderSettings settings;
    H264Profile profile;
    std::uint32_t quality, average, peak;
  };
  // High is preferred to Main and Main to Baseline, even when the lesser profile has more quality
  // levels. The quality is the last level, count minus one: 3 gives 2, 5 gives 4, 1 gives 0.
  // Without a maximum the peak is twice the average, 1100000 giving 2200000; twice 3000000000
  // would not fit 32 bits, so it stops at 4294967295. A given maximum, such as 700000, is used as
  // it is.
  const Case cases[] = {
      {{.h264_baseline = three}, VideoCodec::H264, {}, H264Profile::Baseline, 2, 1100000, 2200000},
      {{.h264_main = three, .h264_high = EncodeCapability{5}}, VideoCodec::H264, {}, H264Profile::High, 4, 1100000,
       2200000},
      {{.h264_baseline = three, .h264_main = EncodeCapability{1}}, VideoCodec::H264, {}, H264Profile::Main, 0, 1100000,
       2200000},
      {{.h265 = three}, VideoCodec::H265, {.bitrate = 3000000000U}, H264Profile::High, 2, 3000000000U, 4294967295U},
      {{.h265 = three}, VideoCodec::H265, {.bitrate = 500000, .max_bitrate = 700000}, H264Profile::High, 2, 500000,
       700000},
  };
  for (const auto& c : cases) {
    FakeLibrary library;
    library.caps = c.caps;
    auto encoder = GpuEncoder::create(768, 800, c.codec, c.settings, library);
    ASSERT_TRUE(encoder) << encoder.error().to_string();
    // Exactly one configuration is requested: the choice is made from the capabilities, not by
    // trying profiles in turn.
    ASSERT_EQ(library.log.configs.size(), 1U);
    const auto& config = library.log.configs[0];
    EXPECT_EQ(config.codec, c.codec);
    // The profile means nothing for H.265, so those rows carry a filler value that is not
    // compared.
    if (c.codec == VideoCodec::H264) {
      EXPECT_EQ(config.h264_profile, c.profile);
    }
    EXPECT_EQ(config.quality_level, c.quality);
    EXPECT_EQ(config.average_bitrate, c.average);
    EXPECT_EQ(config.peak_bitrate, c.peak);
    EXPECT_EQ(config.frame_rate_numerator, 30U);
    EXPECT_EQ(config.virtual_buffer_ms, 2000U);
  }
}

TEST(GpuEncoder, ForcesOnlyTheFirstKeyFrameAndCountsFrames) {
  FakeLibrary library;
  library.caps = encoder_test::all_codecs();
  auto encoder = GpuEncoder::create(4, 2, VideoCodec::H264, {}, library);
  ASSERT_TRUE(encoder);
  // The smallest useful frame: 4x2 pixels give 8 luma bytes and two chroma pairs, 12 bytes of NV12
  // in all.
  const auto white = encoder_test::solid_frame(4, 2, 255, 255, 255);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE((*encoder)->encode(white, 4, 2));
  EXPECT_EQ((*encoder)->frames_encoded(), 3U);
  ASSERT_EQ(library.log.calls.size(), 3U);
  for (std::uint64_t i = 0; i < 3; ++i) {
    // The timestamp is the frame's index from 0, not a time.
    EXPECT_EQ(library.log.calls[i].timestamp, i);
    EXPECT_EQ(library.log.calls[i].force_key_frame, i == 0);
  }
  // NV12 in full range: white is Y 255 with centred chroma, interleaved Cb, Cr.
  EXPECT_EQ(library.log.calls[0].nv12, (std::vector<std::uint8_t>{255, 255, 255, 255, 255, 255, 255, 255, 128, 128,
                                                                   128, 128}));
  const auto black = encoder_test::solid_frame(4, 2, 0, 0, 0);
  ASSERT_TRUE((*encoder)->encode(black, 4, 2));
  // Entry 3 is this fourth frame. Full range puts black at 0, where limited range would have 16.
  EXPECT_EQ(library.log.calls[3].nv12[0], 0);
}

TEST(GpuEncoder, FailuresCarryTheirContextNoteAndCause) {
  struct Case {
    const char* name;
    VideoCodec codec;
    std::function<void(FakeLibrary&)> script;
    std::string want;
    int opens;
  };
  // Each row scripts one failure and gives the full text, from the outer context to the cause. AV1
  // is turned down before the library is touched, hence 0 opens; the others fail after one.
  const Case cases[] = {
      {"av1", VideoCodec::Av1, [](FakeLibrary&) {},
       "gpu backend does not support codec av1: the Vulkan Video encoder does not support AV1 encoding yet", 0},
      {"no driver", VideoCodec::H264,
       [](FakeLibrary& l) { l.open_failure = VulkanInitError(VulkanInitError::Kind::Instance, "ERROR_INCOMPATIBLE_DRIVER"); },
       "encoder initialization failed: Vulkan init failed: ERROR_INCOMPATIBLE_DRIVER", 1},
      {"no h264 record", VideoCodec::H264, [](FakeLibrary& l) { l.caps.h265 = EncodeCapability{}; },
       "encoder initialization failed: resolving H.264 encoder output parameters: UnsupportedEncoder", 1},
      {"no h265 record", VideoCodec::H265, [](FakeLibrary& l) { l.caps.h264_high = EncodeCapability{}; },
       "encoder initialization failed: resolving H.265 encoder output parameters: UnsupportedEncoder", 1},
      {"creation", VideoCodec::H265,
       [](FakeLibrary& l) {
         // The capabilities must be there first, or creation would already stop at the missing
         // H.265 record and never reach the scripted failure.
         l.caps = encoder_test::all_codecs();
         l.create_failure = "OutOfDeviceMemory";
       },
       "encoder initialization failed: creating H.265 encoder: OutOfDeviceMemory", 1},
  };
  for (const auto& c : cases) {
    FakeLibrary library;
    // The script must run before create, which opens the library and takes the fields as they are
    // then.
    c.script(library);
    auto encoder = GpuEncoder::create(768, 800, c.codec, {}, library);
    ASSERT_FALSE(encoder) << c.name;
    EXPECT_EQ(encoder.error().to_string(), c.want) << c.name;
    EXPECT_EQ(library.log.opens, c.opens) << c.name;
  }
  const auto no_driver = VulkanInitError(VulkanInitError::Kind::Adapter, "x");
  FakeLibrary library;
  library.open_failure = no_driver;
  auto encoder = GpuEncoder::create(768, 800, VideoCodec::H264, {}, library);
  ASSERT_FALSE(encoder);
  // The original error stays reachable by its type inside the wrapping one, so a caller can act on
  // its kind without parsing text. The null check guards the dereference that follows.
  ASSERT_NE(encoder.error().find<VulkanInitError>(), nullptr);
  EXPECT_EQ(*encoder.error().find<VulkanInitError>(), no_driver);
}

TEST(GpuEncoder, AFailedFrameIsNotCounted) {
  FakeLibrary library;
  library.caps = encoder_test::all_codecs();
  // Creation is left to succeed, so the failure appears only when a frame is encoded.
  library.encode_failure = "DeviceLost";
  auto encoder = GpuEncoder::create(4, 2, VideoCodec::H264, {}, library);
  ASSERT_TRUE(encoder);
  auto unit = (*encoder)->encode(encoder_test::solid_frame(4, 2, 1, 2, 3), 4, 2);
  ASSERT_FALSE(unit);
  EXPECT_EQ(unit.error().to_string(), "encode failed: H.264 encode: DeviceLost");
  EXPECT_EQ((*encoder)->frames_encoded(), 0U);

  // The bytes agree with the 4x4 passed here, but the encoder was made for 4x2. The conversion has
  // to stop it before the hardware call, or the cause would be the scripted DeviceLost.
  auto wrong = (*encoder)->encode(encoder_test::solid_frame(4, 4, 1, 2, 3), 4, 4);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().sources().front(), "RGB->NV12 conversion");
}
