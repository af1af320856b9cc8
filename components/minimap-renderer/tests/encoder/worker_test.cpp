#include "krev_minimap_renderer/encoder/worker.hpp"

#include "bitstream.hpp"
#include "krev_minimap_renderer/encoder/cpu.hpp"
#include "krev_minimap_renderer/error/video_error.hpp"
#include "scripted_gpu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

using encoder_test::EncodeScript;
using encoder_test::ScriptedLibrary;
using krev_minimap_renderer::encoder::EncodedPacket;
using krev_minimap_renderer::encoder::EncoderKind;
using krev_minimap_renderer::encoder::EncoderPreference;
using krev_minimap_renderer::encoder::EncoderWorker;
using krev_minimap_renderer::encoder::spawn_encoder_worker;
using krev_minimap_renderer::encoder::to_encoded_sample;
using krev_minimap_renderer::encoder::VideoCodec;
using krev_minimap_renderer::error::VideoError;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 48;

Bytes gray_frame(std::uint8_t level) { return encoder_test::solid_frame(kWidth, kHeight, level, level, level); }

EncoderWorker scripted_worker(const std::shared_ptr<EncodeScript>& script) {
  auto worker = spawn_encoder_worker(kWidth, kHeight, VideoCodec::H264, EncoderPreference::GpuOnly, {},
                                     std::make_shared<ScriptedLibrary>(script));
  EXPECT_TRUE(worker) << worker.error().to_string();
  return std::move(*worker);
}

}  // namespace

TEST(EncodedSample, KeyFlagFollowsTheNalUnits) {
  struct Case {
    const char* name;
    VideoCodec codec;
    Bytes unit;
    bool key;
  };
  const Case cases[] = {
      {"h264 sps pps idr", VideoCodec::H264, {0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 2, 0, 0, 1, 0x65, 3}, true},
      {"h264 non-idr slice", VideoCodec::H264, {0, 0, 0, 1, 0x41, 9}, false},
      {"h265 idr", VideoCodec::H265, {0, 0, 0, 1, 0x26, 1}, true},
      {"h265 cra", VideoCodec::H265, {0, 0, 1, 0x2A, 1}, true},
      {"h265 trail", VideoCodec::H265, {0, 0, 1, 0x02, 1}, false},
      {"start code ends the data", VideoCodec::H264, {0, 0, 1, 0x41, 0, 0, 1}, false},
      {"00 00 tail is no start code", VideoCodec::H264, {0x65, 0, 0}, false},
      {"no start code at all", VideoCodec::H264, {0x65, 0x65}, false},
      {"empty units are skipped", VideoCodec::H264, {0, 0, 1, 0, 0, 1, 0x65}, true},
      {"av1 never by nal rule", VideoCodec::Av1, {0, 0, 1, 0x65}, false},
  };
  for (const auto& c : cases) {
    auto sample = to_encoded_sample(EncodedPacket{EncodedPacket::AccessUnit{c.unit}}, c.codec, 2);
    ASSERT_TRUE(sample) << c.name;
    EXPECT_EQ(sample->key_frame, c.key) << c.name;
    EXPECT_EQ(sample->data, c.unit) << c.name;
    EXPECT_DOUBLE_EQ(sample->time, 2.0 / 30.0) << c.name;
  }
}

TEST(EncodedSample, TimedPacketsKeepTheirFrameAndEmptyOnesVanish) {
  auto timed = to_encoded_sample(EncodedPacket{EncodedPacket::Timed{{1, 2}, 45, true}}, VideoCodec::Av1, 7);
  ASSERT_TRUE(timed);
  EXPECT_DOUBLE_EQ(timed->time, 1.5);
  EXPECT_TRUE(timed->key_frame);
  EXPECT_FALSE(to_encoded_sample(EncodedPacket{EncodedPacket::Timed{{}, 3, true}}, VideoCodec::Av1, 0));
  EXPECT_FALSE(to_encoded_sample(EncodedPacket{EncodedPacket::AccessUnit{}}, VideoCodec::H264, 0));
}

TEST(EncoderWorker, EncodesEveryFrameInSubmissionOrder) {
  auto script = std::make_shared<EncodeScript>();
  EncoderWorker worker = scripted_worker(script);
  EXPECT_EQ(worker.codec(), VideoCodec::H264);
  EXPECT_EQ(worker.kind(), EncoderKind::Gpu);
  for (std::uint8_t i = 0; i < 9; ++i) ASSERT_TRUE(worker.submit_frame(gray_frame(static_cast<std::uint8_t>(i * 20))));
  auto stream = EncoderWorker::finish(std::move(worker));
  ASSERT_TRUE(stream) << stream.error().to_string();
  EXPECT_EQ(stream->codec, VideoCodec::H264);
  ASSERT_EQ(stream->samples.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    const auto& sample = stream->samples[i];
    EXPECT_NEAR(sample.data.back(), i * 20, 1) << i;
    EXPECT_DOUBLE_EQ(sample.time, static_cast<double>(i) / 30.0);
    EXPECT_EQ(sample.key_frame, i == 0);
  }
}

// An encoded frame's buffer comes back for the next frame, as it was handed over; no more are kept than can be
// in flight at once.
TEST(EncoderWorker, EncodedFramesComeBackAsSpareBuffers) {
  auto script = std::make_shared<EncodeScript>();
  EncoderWorker worker = scripted_worker(script);
  EXPECT_TRUE(worker.spare_frame().empty());
  const Bytes frame = gray_frame(40);
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(worker.submit_frame(frame));
  while (worker.frames_encoded() < 12) std::this_thread::yield();
  std::size_t spares = 0;
  for (Bytes spare = worker.spare_frame(); !spare.empty(); spare = worker.spare_frame()) {
    EXPECT_EQ(spare, frame);
    ++spares;
  }
  EXPECT_GE(spares, 1u);
  EXPECT_LE(spares, krev_minimap_renderer::encoder::ENCODER_QUEUE_CAPACITY + 2);
  auto stream = EncoderWorker::finish(std::move(worker));
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->samples.size(), 12u);
}

TEST(EncoderWorker, SubmitWaitsWhileFourFramesAreQueued) {
  auto script = std::make_shared<EncodeScript>();
  script->gate_open = false;
  EncoderWorker worker = scripted_worker(script);
  ASSERT_TRUE(worker.submit_frame(gray_frame(0)));
  script->wait_started(1);  // frame 0 is held inside the encoder
  for (int i = 1; i <= 4; ++i) ASSERT_TRUE(worker.submit_frame(gray_frame(0)));

  // The sixth frame can only go in once frame 0 is encoded and frame 1 taken from the queue.
  auto sixth = std::async(std::launch::async, [&] {
    auto submitted = worker.submit_frame(gray_frame(0));
    return std::pair{submitted.has_value(), worker.frames_encoded()};
  });
  EXPECT_EQ(sixth.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  script->open_gate();
  const auto [submitted, encoded_then] = sixth.get();
  EXPECT_TRUE(submitted);
  EXPECT_GE(encoded_then, 1u);

  auto stream = EncoderWorker::finish(std::move(worker));
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->samples.size(), 6u);
}

TEST(EncoderWorker, FailuresCarryTheirTexts) {
  {
    // select_encoder's own failure, not a generic one.
    auto worker = spawn_encoder_worker(kWidth, kHeight, VideoCodec::H265, EncoderPreference::GpuOnly, {},
                                       encoder_test::no_vulkan_library());
    ASSERT_FALSE(worker);
    EXPECT_EQ(worker.error().to_string(), "gpu backend does not support codec h265: Vulkan device unavailable");
  }
  {
    // An encode failure mid-job stops the thread; later frames are refused and finish gives the failure.
    auto script = std::make_shared<EncodeScript>();
    script->fail_at = 2;
    EncoderWorker worker = scripted_worker(script);
    std::optional<krev_core::ErrorReport> refused;
    for (int i = 0; i < 20 && !refused; ++i) {
      if (auto submitted = worker.submit_frame(gray_frame(0)); !submitted) refused = submitted.error();
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->to_string(), "encode failed: encoder thread stopped");
    auto stream = EncoderWorker::finish(std::move(worker));
    ASSERT_FALSE(stream);
    EXPECT_NE(stream.error().to_string().find("device lost"), std::string::npos) << stream.error().to_string();
  }
  {
    auto script = std::make_shared<EncodeScript>();
    script->throw_at = 1;
    EncoderWorker worker = scripted_worker(script);
    ASSERT_TRUE(worker.submit_frame(gray_frame(0)));
    ASSERT_TRUE(worker.submit_frame(gray_frame(0)));
    auto stream = EncoderWorker::finish(std::move(worker));
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().to_string(), "encode failed: encoder thread panicked");
    const auto* context = stream.error().find<VideoError>();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->kind(), VideoError::Kind::EncodeFailed);
  }
}

TEST(EncoderWorker, DrainsOnCloseAndWhenAbandoned) {
  {
    auto script = std::make_shared<EncodeScript>();
    auto stream = EncoderWorker::finish(scripted_worker(script));
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->samples.empty());
  }
  {
    auto script = std::make_shared<EncodeScript>();
    script->gate_open = false;
    {
      EncoderWorker worker = scripted_worker(script);
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(worker.submit_frame(gray_frame(0)));
    }
    // Dropped with frames queued: the thread still encodes them and ends on its own.
    script->open_gate();
    script->wait_finished(3);
  }
}

TEST(EncoderWorker, CpuEncodersGiveTimedKeyedStreams) {
  for (const VideoCodec codec : {VideoCodec::H264, VideoCodec::Av1}) {
    auto worker = spawn_encoder_worker(64, 64, codec, EncoderPreference::Auto, {}, encoder_test::no_vulkan_library());
    ASSERT_TRUE(worker) << worker.error().to_string();
    EXPECT_EQ(worker->kind(), EncoderKind::Cpu);
    for (std::uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(worker->submit_frame(encoder_test::synthetic_frame(64, 64, i)));
    auto stream = EncoderWorker::finish(std::move(*worker));
    ASSERT_TRUE(stream) << stream.error().to_string();
    EXPECT_EQ(stream->codec, codec);
    // AV1 holds frames back until the end of the stream; every one comes out.
    ASSERT_EQ(stream->samples.size(), 5u) << short_name(codec);
    EXPECT_TRUE(stream->samples.front().key_frame);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(stream->samples[i].time, static_cast<double>(i) / 30.0);
  }
}

// Frames are converted on whichever side has time; wherever it happens, and whether the worker made its memory
// ready first (on a throwaway encoder) or not, the stream is the one the encoder gives for the drawn frames on its
// own.
TEST(EncoderWorker, StreamIsTheEncoderOwnWhereverFramesAreConverted) {
  constexpr std::uint32_t kSide = 96;
  constexpr std::uint32_t kFrames = 24;
  auto direct = krev_minimap_renderer::encoder::cpu::CpuH264Encoder::create({});
  ASSERT_TRUE(direct);
  std::vector<Bytes> expected;
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    auto unit = (*direct)->encode(encoder_test::synthetic_frame(kSide, kSide, i), kSide, kSide);
    ASSERT_TRUE(unit) << unit.error().to_string();
    if (!unit->empty()) expected.push_back(std::move(*unit));
  }

  namespace yuv = krev_minimap_renderer::encoder::yuv;
  using krev_minimap_renderer::encoder::WorkerMemory;
  for (const WorkerMemory memory : {WorkerMemory::OnFirstUse, WorkerMemory::Touched}) {
    const bool touched = memory == WorkerMemory::Touched;
    SCOPED_TRACE(touched ? "memory touched first" : "memory on first use");
    auto worker = spawn_encoder_worker(kSide, kSide, VideoCodec::H264, EncoderPreference::CpuOnly, {},
                                       encoder_test::no_vulkan_library(), memory);
    ASSERT_TRUE(worker) << worker.error().to_string();
    // A worker that made its memory ready has spare pictures of the frame's layout from the start.
    const Bytes first_spare = worker->spare_picture();
    EXPECT_EQ(first_spare.size(), touched ? yuv::picture_bytes(worker->input(), kSide, kSide) : 0U);
    for (std::uint32_t i = 0; i < kFrames; ++i) {
      const Bytes drawn = encoder_test::synthetic_frame(kSide, kSide, i);
      if (i % 3 == 2) {
        // Converted here into a spare picture, as the renderer draws straight into them.
        Bytes picture = worker->spare_picture();
        picture.resize(yuv::picture_bytes(worker->input(), kSide, kSide));
        ASSERT_TRUE(yuv::convert_picture(worker->input(), drawn, kSide, kSide, picture));
        ASSERT_TRUE(worker->submit_picture(std::move(picture)));
        continue;
      }
      // Every other frame reuses a buffer that came back.
      Bytes frame = worker->spare_frame();
      frame.assign(drawn.begin(), drawn.end());
      ASSERT_TRUE(worker->submit_frame(std::move(frame)));
    }
    auto stream = EncoderWorker::finish(std::move(*worker));
    ASSERT_TRUE(stream) << stream.error().to_string();
    ASSERT_EQ(stream->samples.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(stream->samples[i].data, expected[i]) << "frame " << i;
  }
}

// A frame submitted while the encoder is busy is converted by the submitter; one submitted to an idle encoder is
// converted by the encoder thread. Both reach the encoder in their order and as drawn.
TEST(EncoderWorker, BothConversionSidesKeepOrderAndContent) {
  auto script = std::make_shared<EncodeScript>();
  script->gate_open = false;
  EncoderWorker worker = scripted_worker(script);
  ASSERT_TRUE(worker.submit_frame(gray_frame(10)));
  script->wait_started(1);
  for (std::uint8_t level : {60, 110, 160, 210}) ASSERT_TRUE(worker.submit_frame(gray_frame(level)));
  script->open_gate();
  auto stream = EncoderWorker::finish(std::move(worker));
  ASSERT_TRUE(stream);
  ASSERT_EQ(stream->samples.size(), 5u);
  const int levels[] = {10, 60, 110, 160, 210};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(stream->samples[i].data.back(), levels[i], 1) << i;
}

// A frame of the wrong size fails with the back end's own conversion text, whichever side would convert it.
TEST(EncoderWorker, AFrameThatDoesNotConvertFailsWithTheBackEndsText) {
  auto worker =
      spawn_encoder_worker(64, 64, VideoCodec::Av1, EncoderPreference::CpuOnly, {}, encoder_test::no_vulkan_library());
  ASSERT_TRUE(worker) << worker.error().to_string();
  for (std::uint32_t i = 0; i < 6; ++i) ASSERT_TRUE(worker->submit_frame(encoder_test::synthetic_frame(64, 64, i)));
  (void)worker->submit_frame(Bytes(64 * 64 * 3 - 6, 0));
  auto stream = EncoderWorker::finish(std::move(*worker));
  ASSERT_FALSE(stream);
  EXPECT_NE(stream.error().to_string().find("RGB->I420 conversion"), std::string::npos) << stream.error().to_string();
}

// The AV1 encoder looks ten frames ahead: a frame counts as encoded when its packet comes out, not when the
// thread has handed it over, and the frames it holds back are counted as the stream drains.
TEST(EncoderWorker, Av1FramesCountAsEncodedWhenTheirPacketsComeOut) {
  auto worker = spawn_encoder_worker(kWidth, kHeight, VideoCodec::Av1, EncoderPreference::CpuOnly, {});
  ASSERT_TRUE(worker) << worker.error().to_string();
  constexpr std::uint64_t kFrames = 20;
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    ASSERT_TRUE(worker->submit_frame(encoder_test::synthetic_frame(kWidth, kHeight, i)));
  }
  // The thread has taken at least the frames the full queue let in; the library has packets for at most the
  // frames ten ahead of the last it was given.
  EXPECT_LE(worker->frames_encoded(), kFrames - 8);

  worker->end_input();
  std::vector<std::uint64_t> seen{worker->frames_encoded()};
  while (!worker->thread_ended()) seen.push_back(worker->wait_for_encoded(seen.back()));
  EXPECT_TRUE(std::ranges::is_sorted(seen));
  EXPECT_EQ(seen.back(), kFrames);
  auto stream = EncoderWorker::finish(std::move(*worker));
  ASSERT_TRUE(stream) << stream.error().to_string();
  EXPECT_EQ(stream->samples.size(), kFrames);
}
