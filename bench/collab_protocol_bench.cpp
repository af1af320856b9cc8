// The collaboration protocol: a Frame of 2,000 draw commands encoded and decoded, each beside zlib alone on
// the same archive (compress2 at level 1, inflate), and the decoding in interleaved rounds against inflate; an AnnotationSync of 1,000 annotations of 100 points
// validated beside a loop that reads every float once; smooth_stroke at 100, 1,000 and 10,000 points.
#include "support/interleaved.hpp"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "qh_collab_protocol/geometry/geometry.hpp"
#include "qh_collab_protocol/protocol/codec.hpp"
#include "qh_collab_protocol/protocol/validation.hpp"

namespace {

using namespace qh_collab_protocol::protocol;
namespace mr = krev_minimap_renderer;
using DC = mr::DrawCommand;

// A busy minimap frame: ships with names, their bars and trails, shells and torpedoes.
CollabMessage frame_of_2000() {
  // One command is added per pass, so i runs from 0 to 1999 and the frame holds 400 commands of
  // each of the five kinds.
  CollabMessage::Frame frame{77, 312.5F, 4000, 12000, 1200, {}};
  for (std::uint32_t i = 0; frame.commands.size() < 2000; ++i) {
    const float x = static_cast<float>(i % 700);
    // 37 shares no factor with 700, so y takes 700 different values before it repeats, while x
    // climbs by one. For i = 20, x is 20 and y is 740 % 700 = 40.
    const float y = static_cast<float>((i * 37) % 700);
    switch (i % 5) {
      case 0:
        // Ships come at multiples of 5, which share no factor with 24, so the 400 icons cycle
        // through 24 different player names and ship names. The compressor therefore sees repeated
        // text, while i itself stays different for each command.
        frame.commands.push_back(DC::ShipIcon{"Destroyer", "Player_" + std::to_string(i % 24),
                                              "Ship name " + std::to_string(i % 24), {x, y}, mr::Rgb{76, 232, 170},
                                              std::nullopt, i, 1.25F, 1, false, false, false, 0});
        break;
      case 1:
        frame.commands.push_back(DC::HealthBar{{x, y + 12}, i, 0.75F, 0.5F, {76, 232, 170}, {0, 0, 0}});
        break;
      case 2: {
        DC::Trail trail{{}, std::nullopt, i};
        // Eight points a trail give 3,200 trail points in the frame. x can be as low as 2 here (i
        // = 2, 702, 1402), so some trails run to a negative x, down to -5.
        for (int p = 0; p < 8; ++p) trail.points.push_back({x - static_cast<float>(p), y, {100, 100, 100}});
        frame.commands.push_back(std::move(trail));
        break;
      }
      case 3:
        frame.commands.push_back(DC::ShellTracer{{x, y}, {x + 40, y + 20}, {255, 200, 120}});
        break;
      default:
        frame.commands.push_back(DC::TorpedoDot{{x, y}, {250, 80, 80}});
        break;
    }
  }
  return frame;
}

void BM_EncodeFrame2000(benchmark::State& state) {
  const auto message = frame_of_2000();
  for (auto _ : state) {
    auto frame = encode_message(message);
    // A refused message must end the run: an early error return would otherwise be timed as a very
    // quick encoding.
    if (!frame) throw std::runtime_error(frame.error().message);
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_EncodeFrame2000)->Unit(benchmark::kMicrosecond);

void BM_Compress2OfTheSameArchive(benchmark::State& state) {
  const auto archive = archive_message(frame_of_2000()).value();
  // compressBound gives zlib's worst case for this length, so compress2 cannot fail for lack of
  // room.
  std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(archive.size())));
  for (auto _ : state) {
    // The size goes both ways: compress2 reads the capacity from it and writes the compressed
    // length back. It has to be set to the full capacity again in each pass.
    uLongf size = out.size();
    if (compress2(out.data(), &size, archive.data(), static_cast<uLong>(archive.size()), 1) != Z_OK) {
      throw std::runtime_error("compress2 failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Compress2OfTheSameArchive)->Unit(benchmark::kMicrosecond);

void BM_DecodeFrame2000(benchmark::State& state) {
  const auto frame = encode_message(frame_of_2000()).value();
  // decode_payload takes what follows the first four bytes of an encoded frame, the same offset at
  // which the zlib stream starts for uncompress below. The span only views `frame`, which must
  // stay alive through the loop.
  const std::span<const std::uint8_t> payload(frame.data() + 4, frame.size() - 4);
  for (auto _ : state) {
    auto message = decode_payload(payload);
    if (!message) throw std::runtime_error(message.error().message);
    benchmark::DoNotOptimize(message);
  }
}
BENCHMARK(BM_DecodeFrame2000)->Unit(benchmark::kMicrosecond);

void BM_UnarchiveFrame2000(benchmark::State& state) {
  // This starts from the archive before compression, so its time set beside BM_DecodeFrame2000
  // shows how much of the decoding goes to inflate.
  const auto archive = archive_message(frame_of_2000()).value();
  for (auto _ : state) {
    auto message = unarchive_message(archive);
    if (!message) throw std::runtime_error(message.error().message);
    benchmark::DoNotOptimize(message);
  }
}
BENCHMARK(BM_UnarchiveFrame2000)->Unit(benchmark::kMicrosecond);

void BM_DecodeRefusedAtTheRoot(benchmark::State& state) {
  auto archive = archive_message(frame_of_2000()).value();
  // The byte is changed before compression, not after. The payload stays a well-formed zlib stream
  // with a matching checksum, so decoding has to inflate it whole before it can meet the altered
  // byte.
  archive[archive.size() - 128] = 200;
  std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(archive.size())));
  uLongf size = out.size();
  compress2(out.data(), &size, archive.data(), static_cast<uLong>(archive.size()), 1);
  // The vector still has its worst-case length; without the cut to what compress2 wrote, unused
  // bytes after the stream would be passed to the decoder.
  out.resize(size);
  for (auto _ : state) {
    // The result is not turned into an exception here, unlike in the other decoding loops, so an
    // error is timed like any other outcome.
    auto message = decode_payload(out);
    benchmark::DoNotOptimize(message);
  }
}
BENCHMARK(BM_DecodeRefusedAtTheRoot)->Unit(benchmark::kMicrosecond);

void BM_InflateOfTheSamePayload(benchmark::State& state) {
  const auto archive = archive_message(frame_of_2000()).value();
  const auto frame = encode_message(frame_of_2000()).value();
  // The archive is built just for its size: uncompress needs room for the complete output and
  // fails with Z_BUF_ERROR when there is less.
  std::vector<std::uint8_t> out(archive.size());
  for (auto _ : state) {
    uLongf size = out.size();
    if (uncompress(out.data(), &size, frame.data() + 4, static_cast<uLong>(frame.size() - 4)) != Z_OK) {
      throw std::runtime_error("inflate failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_InflateOfTheSamePayload)->Unit(benchmark::kMicrosecond);

// The whole decoding (inflate, archive check, the walk that bounds the conversion, conversion) against
// inflate alone into a buffer of the right size; the ratio of the medians is the decoder's overhead.
void BM_DecodeFrame2000AgainstInflate(benchmark::State& state) {
  const auto message = frame_of_2000();
  // The fixture is checked before anything is timed, so a frame that breaks a validation rule
  // stops the run with the rule's own message.
  if (auto valid = validate_message(message); !valid) throw std::runtime_error(valid.error().message);
  const auto archive = archive_message(message).value();
  const auto frame = encode_message(message).value();
  const std::span<const std::uint8_t> payload(frame.data() + 4, frame.size() - 4);
  std::vector<std::uint8_t> out(archive.size());
  qh_bench::interleaved(
      state, 20,
      [&] {
        auto decoded = decode_payload(payload);
        if (!decoded) throw std::runtime_error(decoded.error().message);
        benchmark::DoNotOptimize(decoded);
      },
      [&] {
        uLongf size = out.size();
        if (uncompress(out.data(), &size, payload.data(), static_cast<uLong>(payload.size())) != Z_OK) {
          throw std::runtime_error("inflate failed");
        }
        benchmark::DoNotOptimize(out.data());
      });
  state.counters["archive_bytes"] = static_cast<double>(archive.size());
}
// A fixed iteration count replaces the library's own search for one, so each run makes the same
// 200 passes over the state.
BENCHMARK(BM_DecodeFrame2000AgainstInflate)->Unit(benchmark::kMillisecond)->Iterations(200);

CollabMessage::AnnotationSync sync_of_1000x100() {
  CollabMessage::AnnotationSync sync;
  for (std::uint64_t i = 0; i < 1000; ++i) {
    annotation::FreehandStroke stroke{{}, {255, 0, 0, 255}, 2};
    for (int p = 0; p < 100; ++p) {
      // x runs from -150 to 99 * 3.5 - 150 = 196.5 and y stays within 400 of zero. The i in the
      // sine shifts the wave, so the strokes differ from one another. The sync holds 100,000
      // points, or 200,000 floats.
      stroke.points.push_back({static_cast<float>(p) * 3.5F - 150, std::sin(static_cast<float>(p + i)) * 400});
    }
    sync.annotations.push_back(std::move(stroke));
    // The three lists grow together: index i in owners and ids belongs to annotation i, so they
    // must keep equal lengths. Owners cycle through 0 to 3, and ids are unique.
    sync.owners.push_back(i % 4);
    sync.ids.push_back(i);
  }
  return sync;
}

void BM_ValidateAnnotationSync1000x100(benchmark::State& state) {
  const CollabMessage message = sync_of_1000x100();
  for (auto _ : state) {
    auto ok = validate_message(message);
    if (!ok) throw std::runtime_error(ok.error().message);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_ValidateAnnotationSync1000x100)->Unit(benchmark::kMicrosecond);

void BM_ReadEveryFloatOfTheSyncOnce(benchmark::State& state) {
  const auto sync = sync_of_1000x100();
  for (auto _ : state) {
    float sum = 0;
    for (const auto& a : sync.annotations) {
      // std::get throws if an annotation holds another kind; sync_of_1000x100 makes nothing but
      // freehand strokes. Adding both coordinates into the sum, which is then kept alive, stops
      // the compiler from dropping the reads.
      for (const auto& p : std::get<annotation::FreehandStroke>(a).points) sum += p[0] + p[1];
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ReadEveryFloatOfTheSyncOnce)->Unit(benchmark::kMicrosecond);

// A hand-drawn stroke: a wandering line with a little jitter.
std::vector<MapPoint> drawn_stroke(int n) {
  std::vector<MapPoint> points;
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    // The broad shape depends on t alone, so a larger n gives the same curve with denser points,
    // while the jitter depends on i. For n = 100 and i = 50, t is 0.5 and the point is about
    // (349.9, -195.6). With n = 0 the loop does not run and nothing is divided.
    points.push_back({700 * t + std::sin(static_cast<float>(i) * 0.7F) * 0.2F,
                      200 * std::sin(t * 9) + std::cos(static_cast<float>(i) * 1.3F) * 0.2F});
  }
  return points;
}

void BM_SmoothStroke(benchmark::State& state) {
  const auto stroke = drawn_stroke(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto smoothed = qh_collab_protocol::geometry::smooth_stroke(stroke);
    benchmark::DoNotOptimize(smoothed);
  }
  // The point count is recorded as N, from which Complexity() fits a growth curve over the three
  // sizes.
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SmoothStroke)->Arg(100)->Arg(1000)->Arg(10000)->Complexity()->Unit(benchmark::kMicrosecond);

}  // namespace
