/*
 * Turns RGB or I420 frames into H.264 bytes with OpenH264 on the CPU. `encode` converts RGB into a
 * buffer kept in `State` and hands it to `encode_i420`, which checks the frame, configures the
 * encoder when the size is new, and copies the resulting NAL units out. Creation only makes the
 * encoder object; the parameters wait for the first frame, whose size they need. The buffer,
 * parameters and output are shared by all calls on one instance without a lock, so calls must not
 * overlap.
 */
#include "krev_minimap_renderer/encoder/cpu.hpp"

#include "krev_minimap_renderer/encoder/yuv.hpp"
#include "krev_minimap_renderer/error/video_error.hpp"

#include <fmt/format.h>
#include <wels/codec_api.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace krev_minimap_renderer::encoder::cpu {
namespace {

using error::video_report;
using error::VideoError;

constexpr const char* kCreateNote = "creating openh264 H.264 encoder";
constexpr const char* kEncodeNote = "openh264 encode";
constexpr float kFrameRate = 30.0F;

krev_core::ErrorReport encode_failure(std::string cause) {
  return video_report(VideoError::encode_failed(), kEncodeNote, std::move(cause));
}

std::string code_text(int code) { return fmt::format("OpenH264 returned error code {}", code); }

}  // namespace

// Owns the OpenH264 handle. `size` doubles as the mark that initialisation succeeded: empty means
// `InitializeExt` has yet to succeed, otherwise it holds the dimensions last configured.
struct CpuH264Encoder::State {
  ISVCEncoder* encoder = nullptr;
  std::uint32_t target_bitrate = DEFAULT_BITRATE;
  SEncParamExt params{};
  SFrameBSInfo output{};
  std::optional<std::pair<int, int>> size;
  // Reused from frame to frame: a fresh buffer of this size costs page faults on every frame.
  std::vector<std::uint8_t> i420;

  ~State() {
    if (encoder == nullptr) return;
    // Only an initialised encoder is uninitialised, and that has to come before the handle is
    // destroyed.
    if (size) encoder->Uninitialize();
    WelsDestroySVCEncoder(encoder);
  }

  std::expected<void, krev_core::ErrorReport> configure(std::uint32_t width, std::uint32_t height);
};

CpuH264Encoder::CpuH264Encoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
CpuH264Encoder::~CpuH264Encoder() = default;

std::expected<std::unique_ptr<CpuH264Encoder>, krev_core::ErrorReport> CpuH264Encoder::create(
    EncoderSettings settings) {
  auto state = std::make_unique<State>();
  if (const int rc = WelsCreateSVCEncoder(&state->encoder); rc != 0 || state->encoder == nullptr) {
    // With a null handle `~State` returns early, so nothing is destroyed after a failed creation.
    state->encoder = nullptr;
    return std::unexpected(video_report(VideoError::encoder_init(), kCreateNote, code_text(rc)));
  }
  state->target_bitrate = settings.bitrate.value_or(DEFAULT_BITRATE);
  return std::unique_ptr<CpuH264Encoder>(new CpuH264Encoder(std::move(state)));
}

// Fills in the whole parameter set, then either initialises the encoder or, if it already runs,
// applies the set to it. `size` changes only on success, so after a failure the next frame of that
// size tries again.
std::expected<void, krev_core::ErrorReport> CpuH264Encoder::State::configure(std::uint32_t width,
                                                                             std::uint32_t height) {
  // The limit holds in either orientation: 3840x2160 and 2160x3840 pass, while 2500x2500 fails
  // because its shorter side exceeds 2160.
  if (std::max(width, height) > 3840 || std::min(width, height) > 2160) {
    return std::unexpected(encode_failure("Encoder max resolution 3840x2160 horizontal or 2160x3840 vertical"));
  }
  // Checked before the cast below, which would otherwise turn a large rate negative.
  if (target_bitrate > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
    return std::unexpected(
        encode_failure(fmt::format("target bit rate {} does not fit OpenH264's signed 32-bit field", target_bitrate)));
  }
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  const int bitrate = static_cast<int>(target_bitrate);

  params = SEncParamExt{};
  if (const int rc = encoder->GetDefaultParams(&params); rc != cmResultSuccess) {
    return std::unexpected(encode_failure(code_text(rc)));
  }
  params.iUsageType = CAMERA_VIDEO_REAL_TIME;
  params.iPicWidth = w;
  params.iPicHeight = h;
  params.iTargetBitrate = bitrate;
  params.iRCMode = RC_BITRATE_MODE;
  params.fMaxFrameRate = kFrameRate;
  params.iTemporalLayerNum = 1;
  params.iSpatialLayerNum = 1;
  SSpatialLayerConfig& layer = params.sSpatialLayers[0];
  layer.iVideoWidth = w;
  layer.iVideoHeight = h;
  layer.fFrameRate = kFrameRate;
  // The single spatial layer carries the whole stream, so it gets the full target bitrate.
  layer.iSpatialBitrate = bitrate;
  layer.iMaxSpatialBitrate = bitrate;
  layer.sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
  layer.sSliceArgument.uiSliceNum = 1;
  // Players assume nothing reliable about an unsignalled stream: say how the frames were converted
  // (BT.601 matrix, limited range; the rendered frames are sRGB, so BT.709 primaries and transfer).
  layer.bVideoSignalTypePresent = true;
  layer.uiVideoFormat = VF_UNDEF;
  layer.bFullRange = false;
  layer.bColorDescriptionPresent = true;
  layer.uiColorPrimaries = CP_BT709;
  layer.uiTransferCharacteristics = TRC_BT709;
  layer.uiColorMatrix = CM_SMPTE170M;
  params.iComplexityMode = HIGH_COMPLEXITY;
  // Zero means no periodic intra frames; the stream relies on its first frame and on the one
  // forced after a size change.
  params.uiIntraPeriod = 0;
  params.eSpsPpsIdStrategy = CONSTANT_ID;
  // A skipped frame would be missing from the video: its frame count must follow its length whatever the codec.
  params.bEnableFrameSkip = false;
  params.iMaxQp = 51;
  params.iMinQp = 0;
  params.bEnableLongTermReference = false;
  params.iLtrMarkPeriod = 30;
  params.iMultipleThreadIdc = 0;
  params.iLoopFilterDisableIdc = 0;
  params.bEnableDenoise = false;
  params.bEnableBackgroundDetection = true;
  params.bEnableAdaptiveQuant = true;
  params.bEnableSceneChangeDetect = true;

  if (!size) {
    if (const int rc = encoder->InitializeExt(&params); rc != cmResultSuccess) {
      return std::unexpected(encode_failure(code_text(rc)));
    }
    int trace = WELS_LOG_QUIET;
    encoder->SetOption(ENCODER_OPTION_TRACE_LEVEL, &trace);
    int format = videoFormatI420;
    encoder->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
  } else {
    if (const int rc = encoder->SetOption(ENCODER_OPTION_SVC_ENCODE_PARAM_EXT, &params); rc != cmResultSuccess) {
      return std::unexpected(encode_failure(code_text(rc)));
    }
    // Frames of the old size are no use as references for the new one, so the next frame has to
    // stand alone.
    encoder->ForceIntraFrame(true);
  }
  size = std::pair{w, h};
  return {};
}

std::expected<void, krev_core::ErrorReport> CpuH264Encoder::configure_for(std::uint32_t width, std::uint32_t height) {
  State& s = *state_;
  // Reconfiguring would force an intra frame, so an unchanged size returns at once.
  if (s.size && s.size->first == static_cast<int>(width) && s.size->second == static_cast<int>(height)) return {};
  return s.configure(width, height);
}

// Runs two synthetic frames through a temporary encoder that is destroyed on return. Failures are
// ignored, since the caller gets no result and a later real encode reports its own errors.
void CpuH264Encoder::warm_up(EncoderSettings settings, std::uint32_t width, std::uint32_t height) {
  auto encoder = create(settings);
  if (!encoder || !(*encoder)->configure_for(width, height)) return;
  // A picture with edges and texture, moved between the two frames, takes the encoder through intra and inter
  // prediction, motion search and the entropy coder, as the export's frames will.
  std::vector<std::uint8_t> i420(yuv::picture_bytes(yuv::Picture::I420Bt601Limited, width, height));
  const std::size_t luma = std::size_t{width} * height;
  for (std::uint32_t shift = 0; shift < 2; ++shift) {
    // Restarting the seed gives both frames the same noise, so only the squares move, by 3 pixels.
    std::uint32_t noise = 0x9E3779B9U;
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        noise = noise * 1664525U + 1013904223U;
        const std::uint32_t square = (((x + shift * 3) / 24) + (y / 24)) % 2 == 0 ? 60U : 170U;
        // The top four bits add 0 to 15, so luma stays within 60 to 75 or 170 to 185, inside the
        // limited range.
        i420[std::size_t{y} * width + x] = static_cast<std::uint8_t>(square + (noise >> 28));
      }
    }
    // Both chroma planes are filled with 128, the neutral value, which leaves the picture grey.
    std::fill(i420.begin() + static_cast<std::ptrdiff_t>(luma), i420.end(), std::uint8_t{128});
    if (!(*encoder)->encode_i420(i420, width, height)) return;
  }
}

std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> CpuH264Encoder::encode(
    std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height) {
  State& s = *state_;
  std::vector<std::uint8_t>& i420 = s.i420;
  // After the first frame of a given size this allocates nothing.
  i420.resize(std::size_t{width} * height * 3 / 2);
  if (auto converted = yuv::rgb_to_i420_bt601_limited(rgb, width, height, i420); !converted) {
    return std::unexpected(encode_failure(std::move(converted).error()));
  }
  return encode_i420(i420, width, height);
}

std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> CpuH264Encoder::encode_i420(
    std::span<const std::uint8_t> i420, std::uint32_t width, std::uint32_t height) {
  State& s = *state_;
  // Each chroma plane is half the luma's width and height, so both dimensions must be even. The
  // length check keeps the encoder from reading past the span through the plane pointers below.
  if (width == 0 || height == 0 || width % 2 != 0 || height % 2 != 0 ||
      i420.size() != yuv::picture_bytes(yuv::Picture::I420Bt601Limited, width, height)) {
    return std::unexpected(
        encode_failure(fmt::format("I420 frame of {} bytes does not fit {}x{}", i420.size(), width, height)));
  }
  // Covers the first frame as well as a change of size in mid-stream.
  if (!s.size || s.size->first != static_cast<int>(width) || s.size->second != static_cast<int>(height)) {
    if (auto configured = s.configure(width, height); !configured) return std::unexpected(configured.error());
  }

  SSourcePicture picture{};
  picture.iColorFormat = videoFormatI420;
  picture.iPicWidth = static_cast<int>(width);
  picture.iPicHeight = static_cast<int>(height);
  picture.iStride[0] = static_cast<int>(width);
  picture.iStride[1] = picture.iStride[2] = static_cast<int>(width / 2);
  const std::size_t luma = std::size_t{width} * height;
  // OpenH264 only reads the planes.
  auto* planes = const_cast<std::uint8_t*>(i420.data());
  picture.pData[0] = planes;
  picture.pData[1] = planes + luma;
  // For 640x480 the luma takes 307200 bytes, so U starts at 307200 and V at 384000, and the frame
  // ends at 460800.
  picture.pData[2] = planes + luma + luma / 4;
  picture.uiTimeStamp = 0;

  s.output = SFrameBSInfo{};
  if (const int rc = s.encoder->EncodeFrame(&picture, &s.output); rc != cmResultSuccess) {
    return std::unexpected(encode_failure(code_text(rc)));
  }
  std::vector<std::uint8_t> unit;
  // A skipped frame is a success with no bytes, so callers must accept an empty result.
  if (s.output.eFrameType == videoFrameTypeSkip) return unit;
  for (int l = 0; l < s.output.iLayerNum; ++l) {
    const SLayerBSInfo& layer = s.output.sLayerInfo[l];
    std::size_t bytes = 0;
    // A layer's NAL units lie back to back in `pBsBuf`, so the sum of their lengths is the size of
    // one copy. The copy is needed because the buffer belongs to the encoder.
    for (int n = 0; n < layer.iNalCount; ++n) bytes += static_cast<std::size_t>(layer.pNalLengthInByte[n]);
    unit.insert(unit.end(), layer.pBsBuf, layer.pBsBuf + bytes);
  }
  return unit;
}

}  // namespace krev_minimap_renderer::encoder::cpu
