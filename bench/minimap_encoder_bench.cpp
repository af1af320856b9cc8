// The video encoders against what ffmpeg would do with the same frames and settings: RGB to YUV against
// libswscale, software AV1 against libavcodec's rav1e wrapper, and software H.264 against OpenH264 fed by
// libswscale (Debian's libavcodec has no OpenH264 wrapper, so that reference is the library driven the
// way the wrapper drives it). After the runs, each pair's ratio is printed: reference time / our time
// (1.0 or more means we are at least as fast). The ratios compare processor time (every thread of the process
// for the encoders), the median of the repetitions: on a shared, busy machine wall time mostly measures the
// neighbours.

#include "krev_minimap_renderer/encoder/cpu.hpp"
#include "krev_minimap_renderer/encoder/cpu_av1.hpp"
#include "krev_minimap_renderer/encoder/encoder.hpp"
#include "krev_minimap_renderer/encoder/yuv.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <wels/codec_api.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace enc = krev_minimap_renderer::encoder;

constexpr int kFrameCount = 60;

// A minimap-like frame: dark water, a grid, moving markers and a busy side panel.
std::vector<std::uint8_t> minimap_frame(int width, int height, int index) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      const bool grid = x % 77 == 0 || y % 77 == 0;
      const bool panel = x >= 768;
      p[0] = panel ? 20 : static_cast<std::uint8_t>(grid ? 90 : 30 + (x * 13 + y * 7) % 9);
      p[1] = panel ? 25 : static_cast<std::uint8_t>(grid ? 100 : 40 + (x * 5 + y * 11) % 7);
      p[2] = panel ? 35 : static_cast<std::uint8_t>(grid ? 120 : 60 + (x + y) % 5);
      if (panel && (y / 16) % 3 == 0 && ((x * 31 + y * 17 + index) % 11) < 4) p[0] = p[1] = p[2] = 220;
    }
  }
  for (int ship = 0; ship < 24; ++ship) {
    const int cx = (ship * 97 + index * (ship % 5 + 1)) % 740 + 14;
    const int cy = (ship * 53 + index * (ship % 3 + 1)) % 740 + 46;
    for (int dy = -6; dy <= 6; ++dy) {
      for (int dx = -6; dx <= 6; ++dx) {
        if (dx * dx + dy * dy > 36 || cy + dy >= height || cx + dx >= width) continue;
        std::uint8_t* p = &rgb[(static_cast<std::size_t>(cy + dy) * width + cx + dx) * 3];
        p[0] = ship % 2 ? 76 : 254;
        p[1] = ship % 2 ? 232 : 77;
        p[2] = ship % 2 ? 170 : 42;
      }
    }
  }
  return rgb;
}

const std::vector<std::vector<std::uint8_t>>& frames(int width, int height) {
  static std::map<std::pair<int, int>, std::vector<std::vector<std::uint8_t>>> cache;
  auto& list = cache[{width, height}];
  if (list.empty()) {
    for (int i = 0; i < kFrameCount; ++i) list.push_back(minimap_frame(width, height, i));
  }
  return list;
}

struct Swscale {
  SwsContext* context;
  Swscale(int width, int height, AVPixelFormat format)
      : context(sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, format, SWS_BILINEAR, nullptr,
                               nullptr, nullptr)) {}
  ~Swscale() { sws_freeContext(context); }
  void convert(const std::uint8_t* rgb, int width, int height, AVFrame* out) const {
    const std::uint8_t* src[1] = {rgb};
    const int stride[1] = {width * 3};
    sws_scale(context, src, stride, 0, height, out->data, out->linesize);
  }
};

AVFrame* yuv_frame(int width, int height, AVPixelFormat format) {
  AVFrame* frame = av_frame_alloc();
  frame->width = width;
  frame->height = height;
  frame->format = format;
  av_frame_get_buffer(frame, 0);
  return frame;
}

void set_frames(benchmark::State& state, int width, int height, int per_iteration = 1) {
  state.SetItemsProcessed(state.iterations() * per_iteration);
  state.SetBytesProcessed(state.iterations() * per_iteration * static_cast<std::int64_t>(width) * height * 3);
}

// --- RGB to YUV ---

void BM_Yuv_Ours_I420Bt709(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& input = frames(w, h);
  const std::size_t luma = static_cast<std::size_t>(w) * h;
  std::vector<std::uint8_t> y(luma), u(luma / 4), v(luma / 4);
  int i = 0;
  for (auto _ : state) {
    auto ok = enc::yuv::rgb_to_i420_bt709_limited(input[i++ % kFrameCount], w, h, y, u, v);
    benchmark::DoNotOptimize(ok);
  }
  set_frames(state, w, h);
}

void BM_Yuv_Ours_I420Bt601(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& input = frames(w, h);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 3 / 2);
  int i = 0;
  for (auto _ : state) {
    auto ok = enc::yuv::rgb_to_i420_bt601_limited(input[i++ % kFrameCount], w, h, out);
    benchmark::DoNotOptimize(ok);
  }
  set_frames(state, w, h);
}

void BM_Yuv_Ours_Nv12Bt709(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& input = frames(w, h);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 3 / 2);
  int i = 0;
  for (auto _ : state) {
    auto ok = enc::yuv::rgb_to_nv12_bt709_full(input[i++ % kFrameCount], w, h, out);
    benchmark::DoNotOptimize(ok);
  }
  set_frames(state, w, h);
}

void swscale_run(benchmark::State& state, AVPixelFormat format, int colorspace, bool full_range) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& input = frames(w, h);
  Swscale sws(w, h, format);
  const int* table = sws_getCoefficients(colorspace);
  sws_setColorspaceDetails(sws.context, table, 0, table, full_range ? 1 : 0, 0, 1 << 16, 1 << 16);
  AVFrame* out = yuv_frame(w, h, format);
  int i = 0;
  for (auto _ : state) {
    sws.convert(input[i++ % kFrameCount].data(), w, h, out);
    benchmark::DoNotOptimize(out->data[0]);
  }
  av_frame_free(&out);
  set_frames(state, w, h);
}
void BM_Yuv_Ref_I420Bt709(benchmark::State& state) { swscale_run(state, AV_PIX_FMT_YUV420P, SWS_CS_ITU709, false); }
void BM_Yuv_Ref_I420Bt601(benchmark::State& state) { swscale_run(state, AV_PIX_FMT_YUV420P, SWS_CS_ITU601, false); }
void BM_Yuv_Ref_Nv12Bt709(benchmark::State& state) { swscale_run(state, AV_PIX_FMT_NV12, SWS_CS_ITU709, true); }

// --- H.264 ---
// Each iteration encodes the whole sequence with a fresh encoder, so both sides make the same rate-control
// and frame-skip decisions on the same work.

void BM_H264_Ours(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& input = frames(w, h);
  for (auto _ : state) {
    auto encoder = std::move(*enc::cpu::CpuH264Encoder::create({}));
    for (const auto& frame : input) {
      auto unit = encoder->encode(frame, w, h);
      if (!unit) state.SkipWithError(unit.error().to_string().c_str());
      benchmark::DoNotOptimize(unit);
    }
  }
  set_frames(state, w, h, kFrameCount);
}

// OpenH264 with the same parameters, fed by libswscale as ffmpeg's wrapper would be.
class OpenH264Reference {
 public:
  OpenH264Reference(int width, int height) : width_(width), height_(height), sws_(width, height, AV_PIX_FMT_YUV420P) {
    WelsCreateSVCEncoder(&encoder_);
    SEncParamExt params{};
    encoder_->GetDefaultParams(&params);
    params.iUsageType = CAMERA_VIDEO_REAL_TIME;
    params.iPicWidth = width;
    params.iPicHeight = height;
    params.iTargetBitrate = static_cast<int>(enc::DEFAULT_BITRATE);
    params.iRCMode = RC_BITRATE_MODE;
    params.fMaxFrameRate = 30.0F;
    params.iTemporalLayerNum = 1;
    params.iSpatialLayerNum = 1;
    auto& layer = params.sSpatialLayers[0];
    layer.iVideoWidth = width;
    layer.iVideoHeight = height;
    layer.fFrameRate = 30.0F;
    layer.iSpatialBitrate = layer.iMaxSpatialBitrate = params.iTargetBitrate;
    layer.sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
    layer.sSliceArgument.uiSliceNum = 1;
    params.iComplexityMode = HIGH_COMPLEXITY;
    params.uiIntraPeriod = 0;
    params.eSpsPpsIdStrategy = CONSTANT_ID;
    params.bEnableFrameSkip = true;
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
    encoder_->InitializeExt(&params);
    int trace = WELS_LOG_QUIET;
    encoder_->SetOption(ENCODER_OPTION_TRACE_LEVEL, &trace);
    int format = videoFormatI420;
    encoder_->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
    yuv_ = yuv_frame(width, height, AV_PIX_FMT_YUV420P);
  }
  ~OpenH264Reference() {
    av_frame_free(&yuv_);
    encoder_->Uninitialize();
    WelsDestroySVCEncoder(encoder_);
  }

  std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& rgb) {
    sws_.convert(rgb.data(), width_, height_, yuv_);
    SSourcePicture picture{};
    picture.iColorFormat = videoFormatI420;
    picture.iPicWidth = width_;
    picture.iPicHeight = height_;
    for (int p = 0; p < 3; ++p) {
      picture.iStride[p] = yuv_->linesize[p];
      picture.pData[p] = yuv_->data[p];
    }
    SFrameBSInfo info{};
    encoder_->EncodeFrame(&picture, &info);
    // The wrapper copies the NAL units of every layer into its packet.
    std::vector<std::uint8_t> packet;
    for (int l = 0; l < info.iLayerNum; ++l) {
      std::size_t bytes = 0;
      for (int n = 0; n < info.sLayerInfo[l].iNalCount; ++n) bytes += info.sLayerInfo[l].pNalLengthInByte[n];
      packet.insert(packet.end(), info.sLayerInfo[l].pBsBuf, info.sLayerInfo[l].pBsBuf + bytes);
    }
    return packet;
  }

 private:
  int width_, height_;
  Swscale sws_;
  ISVCEncoder* encoder_ = nullptr;
  AVFrame* yuv_ = nullptr;
};

void BM_H264_Ref(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& input = frames(w, h);
  for (auto _ : state) {
    OpenH264Reference encoder(w, h);
    for (const auto& frame : input) benchmark::DoNotOptimize(encoder.encode(frame));
  }
  set_frames(state, w, h, kFrameCount);
}

// --- AV1 ---
// As for H.264: a fresh encoder per iteration, the whole sequence, and the drain at the end.

void BM_Av1_Ours(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& input = frames(w, h);
  for (auto _ : state) {
    auto encoder = std::move(*enc::cpu_av1::CpuAv1Encoder::create(w, h, {}));
    for (const auto& frame : input) {
      auto packets = encoder->encode(frame);
      if (!packets) state.SkipWithError(packets.error().to_string().c_str());
      benchmark::DoNotOptimize(packets);
    }
    auto rest = encoder->finish();
    benchmark::DoNotOptimize(rest);
  }
  set_frames(state, w, h, kFrameCount);
}

// libavcodec's rav1e wrapper with the same settings: speed 8, the same tiles, low latency, 1.1 Mbit/s with
// the same quantizer ceiling, a key frame at least every 30 frames; its frames come from libswscale.
void BM_Av1_Ref(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& input = frames(w, h);
  const AVCodec* codec = avcodec_find_encoder_by_name("librav1e");
  if (codec == nullptr) {
    state.SkipWithError("libavcodec has no librav1e encoder");
    return;
  }
  const unsigned tiles = std::min(std::max(std::thread::hardware_concurrency(), 1U), 16U);
  Swscale sws(w, h, AV_PIX_FMT_YUV420P);
  AVPacket* packet = av_packet_alloc();
  for (auto _ : state) {
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = w;
    context->height = h;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, 30};
    context->framerate = AVRational{30, 1};
    context->bit_rate = enc::DEFAULT_BITRATE;
    context->gop_size = 30;
    context->keyint_min = 0;
    // In bit-rate mode rav1e takes its quantizer as the ceiling; ours keeps the library's default, while the
    // wrapper would pass its own 255.
    context->qmax = 100;
    // Threads chosen by rav1e, as on ffmpeg's command line (the library's own default is one thread).
    context->thread_count = 0;
    context->colorspace = AVCOL_SPC_BT709;
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_BT709;
    context->color_range = AVCOL_RANGE_MPEG;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "speed", "8", 0);
    av_dict_set(&options, "tiles", std::to_string(tiles).c_str(), 0);
    av_dict_set(&options, "rav1e-params", "low_latency=true:enable_timing_info=true", 0);
    const int opened = avcodec_open2(context, codec, &options);
    av_dict_free(&options);
    if (opened < 0) {
      avcodec_free_context(&context);
      state.SkipWithError("librav1e did not open");
      break;
    }
    std::int64_t pts = 0;
    for (const auto& frame : input) {
      // The encoder keeps a reference to each frame it is given, so every frame gets its own buffer.
      AVFrame* yuv = yuv_frame(w, h, AV_PIX_FMT_YUV420P);
      sws.convert(frame.data(), w, h, yuv);
      yuv->pts = pts++;
      avcodec_send_frame(context, yuv);
      av_frame_free(&yuv);
      while (avcodec_receive_packet(context, packet) == 0) av_packet_unref(packet);
    }
    avcodec_send_frame(context, nullptr);
    while (avcodec_receive_packet(context, packet) == 0) av_packet_unref(packet);
    avcodec_free_context(&context);
  }
  av_packet_free(&packet);
  set_frames(state, w, h, kFrameCount);
}

void sizes(benchmark::internal::Benchmark* b) { b->Args({768, 800})->Args({1328, 800}); }
void encode_sizes(benchmark::internal::Benchmark* b) {
  sizes(b);
  b->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
}

// The availability probe every export runs twice (the job's choice of codec and the encoder thread's): it opens
// and releases a Vulkan device through the loader and whichever drivers the machine has.
void BM_ProbeEncoders(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(enc::probe_encoder_availability());
}
BENCHMARK(BM_ProbeEncoders)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

BENCHMARK(BM_Yuv_Ours_I420Bt601)->Apply(sizes);
BENCHMARK(BM_Yuv_Ref_I420Bt601)->Apply(sizes);
BENCHMARK(BM_Yuv_Ours_I420Bt709)->Apply(sizes);
BENCHMARK(BM_Yuv_Ref_I420Bt709)->Apply(sizes);
BENCHMARK(BM_Yuv_Ours_Nv12Bt709)->Apply(sizes);
BENCHMARK(BM_Yuv_Ref_Nv12Bt709)->Apply(sizes);
BENCHMARK(BM_H264_Ours)->Apply(encode_sizes);
BENCHMARK(BM_H264_Ref)->Apply(encode_sizes);
BENCHMARK(BM_Av1_Ours)->Apply(encode_sizes);
BENCHMARK(BM_Av1_Ref)->Apply(encode_sizes);

// Prints, after the usual table, reference time / our time for every benchmark with an "_Ours"/"_Ref" twin of
// the same arguments.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      times_[run.run_name.str()].push_back(run.GetAdjustedCPUTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, ours] : times_) {
      const auto at = name.find("_Ours");
      if (at == std::string::npos) continue;
      std::string ref_name = name;
      ref_name.replace(at, 5, "_Ref");
      const auto ref = times_.find(ref_name);
      if (ref == times_.end()) continue;
      GetOutputStream() << fmt::format("ratio {:<40} reference/ours = {:.2f}\n", name,
                                       median(ref->second) / median(ours));
    }
  }

 private:
  // Repetitions (--benchmark_repetitions) give one time each; the median resists a busy machine.
  static double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  }

  std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  // Ours and the reference take turns, three times each, so a change in the machine's load falls on both;
  // flags given on the command line come later and win.
  std::vector<char*> args = {argv[0]};
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string repetitions = "--benchmark_repetitions=3";
  args.push_back(interleave.data());
  args.push_back(repetitions.data());
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
