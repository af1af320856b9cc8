// GLB export of a synthetic ship without textures (hull parts, 30 turrets, 200 misc parts, armor
// zones) into a file, against fwrite of the same number of bytes into the same kind of file. And the export
// as the program runs it, of the sample installation's largest ship with and without its textures, against
// one write and fsync of the same bytes; run with --benchmark_enable_random_interleaving=true and repetitions.
#include "dovuzeruro/data/assets_bin.hpp"
#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/export/camo_composite.hpp"
#include "dovuzeruro/export/gltf_export.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "dovuzeruro/export/texture.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "qh_test_paths/paths.hpp"
#include "support/interleaved.hpp"
#include "support/plain_write.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace dovuzeruro::model_export;

// Made-up geometry that owns its arrays; view() presents them in the form that GlbWriter::add_part
// takes.
struct SyntheticMesh {
  std::vector<std::array<float, 3>> positions, normals;
  std::vector<std::array<float, 2>> uvs;
  std::vector<std::uint32_t> indices;
  std::string material;

  // The seed shifts the curve, so meshes with different seeds get different positions, and it
  // picks one of 12 material names: seed 100 gives mat_4. Many parts therefore share a material.
  SyntheticMesh(std::size_t vertices, std::size_t seed) : material("mat_" + std::to_string(seed % 12)) {
    for (std::size_t i = 0; i < vertices; ++i) {
      const auto t = static_cast<float>(i + seed);
      positions.push_back({std::sin(t), std::cos(t * 0.5F), t * 0.001F});
      normals.push_back({0, 0, 1});
      uvs.push_back({std::fmod(t, 1.0F), 0.5F});
    }
    // Triangles share no vertices, so there are as many indices as vertices when the count divides
    // by 3, as all counts used here do. Otherwise the incomplete tail is dropped: 7 vertices give
    // 6 indices.
    for (std::size_t i = 0; i + 2 < vertices; i += 3) {
      indices.insert(indices.end(), {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1),
                                     static_cast<std::uint32_t>(i + 2)});
    }
  }
  RenderSetMeshView view() const { return {positions, normals, uvs, indices, material, material}; }
};

// Holds 900,000 vertices: 240,000 in the hull, 180,000 in turrets, 120,000 in misc parts and
// 360,000 in armor. The seed ranges of the four groups don't overlap.
struct SyntheticShip {
  std::vector<SyntheticMesh> hull, turrets, misc;
  std::vector<ArmorZoneMesh> armor;

  SyntheticShip() {
    for (std::size_t i = 0; i < 4; ++i) hull.emplace_back(60000, i);
    for (std::size_t i = 0; i < 30; ++i) turrets.emplace_back(6000, 100 + i);
    for (std::size_t i = 0; i < 200; ++i) misc.emplace_back(600, 1000 + i);
    for (std::size_t i = 0; i < 40; ++i) {
      // Borrowed for its positions, normals and indices; armor takes no uvs or material from it.
      SyntheticMesh corners(9000, 5000 + i);
      ArmorZoneMesh mesh;
      mesh.name = "Armor_Zone_" + std::to_string(i);
      mesh.positions = corners.positions;
      mesh.normals = corners.normals;
      mesh.indices = corners.indices;
      // One RGBA color for each vertex. The count comes from positions, so those must be filled
      // first.
      mesh.colors.assign(mesh.positions.size(), {0.5F, 0.6F, 0.7F, 0.8F});
      armor.push_back(std::move(mesh));
    }
  }

  // Builds a new writer on each call, because finish consumes it. The ship itself stays const and
  // can be written any number of times.
  void write(ByteSink& sink) const {
    static const GlbTextureSet no_textures;
    GlbWriter writer(no_textures);
    // The identity with 3, 4, 5 in elements 12 to 14, which in column-major order moves a part by
    // (3, 4, 5). All placed parts get this same matrix.
    constexpr dovuzeruro::models::Mat4 placement = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    const auto add = [&](const std::vector<SyntheticMesh>& parts, MeshCategory group, bool placed) {
      for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto view = parts[i].view();
        // The span covers one view that lives for this pass of the loop, so add_part must not keep
        // a pointer to it. The name count restarts in each group, so hull, turrets and misc all
        // have a part_0.
        writer.add_part("part_" + std::to_string(i), {&view, 1}, placed ? std::optional(placement) : std::nullopt,
                        group);
      }
    };
    add(hull, MeshCategory::Hull, false);
    add(turrets, MeshCategory::MainBattery, true);
    add(misc, MeshCategory::Misc, true);
    for (const auto& mesh : armor) writer.add_armor(mesh);
    // A failed export ends the process, since its timing would mean nothing.
    if (!std::move(writer).finish(sink)) std::abort();
  }
};

// Built on first use and then shared. BM_ExportGlb calls it once ahead of its loop to keep the
// construction off the clock.
const SyntheticShip& ship() {
  static const SyntheticShip s;
  return s;
}

// Passes the writer's pieces to stdio and adds up their sizes, which is how glb_size learns the
// length of the export. It doesn't own the FILE: the caller opens and closes it.
class FileSink final : public ByteSink {
 public:
  explicit FileSink(std::FILE* f) : file(f) {}
  std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
    written += bytes.size();
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return std::unexpected(std::string("fwrite"));
    return {};
  }
  std::FILE* file;
  std::size_t written = 0;
};

const std::filesystem::path& scratch_file() {
  // The process id keeps two runs at the same time from writing to one file. Within a run the
  // benchmarks reuse this path.
  static const auto path = std::filesystem::temp_directory_path() / ("glb-bench-" + std::to_string(::getpid()));
  return path;
}

// The first call does a whole export to measure it; later calls return the stored number. Callers
// must keep that first call out of their timed loops.
std::size_t glb_size() {
  static const std::size_t size = [] {
    std::FILE* f = std::fopen(scratch_file().c_str(), "wb");
    FileSink sink(f);
    ship().write(sink);
    std::fclose(f);
    return sink.written;
  }();
  return size;
}

void BM_ExportGlb(benchmark::State& state) {
  ship();
  for (auto _ : state) {
    // Opening and closing are timed along with the writing, because fclose still has to flush what
    // stdio has buffered. BM_FwriteSameBytes does the same, so both sides carry this cost.
    std::FILE* f = std::fopen(scratch_file().c_str(), "wb");
    FileSink sink(f);
    ship().write(sink);
    std::fclose(f);
  }
  // Asked for after the loop, so the extra export that may run here isn't measured.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(glb_size()));
}
BENCHMARK(BM_ExportGlb)->Unit(benchmark::kMillisecond);

void BM_FwriteSameBytes(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes(glb_size(), 0x5A);
  for (auto _ : state) {
    std::FILE* f = std::fopen(scratch_file().c_str(), "wb");
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  std::filesystem::remove(scratch_file());
}
BENCHMARK(BM_FwriteSameBytes)->Unit(benchmark::kMillisecond);

// The sample's ship whose textured export is largest, loaded with and without textures.
struct SampleShip {
  std::optional<ShipModel> textured, plain;
  std::size_t textured_size = 0, plain_size = 0;

  // Loads and exports each vehicle in the sample to find the largest file, so the first use is
  // slow. Setup steps go through value(), which throws on failure, while a single ship that won't
  // load or export is passed over.
  SampleShip() {
    const auto dir = qh_test_paths::sample_dir();
    const auto root =
        dovuzeruro::data::build_game_vfs(dir, dovuzeruro::data::find_game_builds(dir).value().at(0), false).value();
    const std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> provider =
        dovuzeruro::game_params::GameMetadataProvider::from_vfs(root).value();
    const auto assets = load_assets_bin(root, provider).value();
    for (const auto& param : provider->params()) {
      const auto* vehicle = std::get_if<dovuzeruro::game_params::Vehicle>(&param->data);
      if (vehicle == nullptr) continue;
      auto model = load_ship_model(*assets, *vehicle, {});
      if (!model) continue;
      const auto size = export_ship_glb_file(*model, scratch_file());
      if (!size) continue;
      // The size is known only after exporting, so each candidate is written to the scratch file
      // first. A tie keeps the earlier ship. With sizes of 40, 30 and 50 MB, the first and third
      // are taken, and the plain model is loaded for those two alone.
      if (*size > textured_size) {
        textured_size = *size;
        textured = std::move(*model);
        ShipModelOptions options;
        options.textures = false;
        plain = load_ship_model(*assets, *vehicle, options).value();
      }
    }
    // The benchmarks dereference both models without a test, so a sample with no exportable ship
    // has to stop here.
    if (!textured) std::abort();
    plain_size = export_ship_glb_file(*plain, scratch_file()).value();
  }
};

// The search for the largest ship runs once, on the first call; the benchmarks make that call
// before their loops.
const SampleShip& sample_ship() {
  static const SampleShip s;
  return s;
}

void BM_ExportSampleShip(benchmark::State& state) {
  const bool textures = state.range(0) != 0;
  // Both variants are the same ship, so the difference between the two runs comes from its
  // textures.
  const ShipModel& model = textures ? *sample_ship().textured : *sample_ship().plain;
  for (auto _ : state) {
    if (!export_ship_glb_file(model, scratch_file())) state.SkipWithError("export failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(textures ? sample_ship().textured_size
                                                                                   : sample_ship().plain_size));
}
BENCHMARK(BM_ExportSampleShip)->ArgName("textures")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The export's phases apart, of the textured model or the plain one: 0 the textures (read, decoded and encoded,
// as the export makes them), 1 their PNGs encoded again from their pixels, 2 the whole export into memory, 3 the
// commit of those bytes into the file (its writes, its sync and the rename). The CPU time is the whole process's.
class MemorySink final : public ByteSink {
 public:
  // Appends and always succeeds, so an export into it has no file costs and can fail only in the
  // export itself.
  std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
    data.insert(data.end(), bytes.begin(), bytes.end());
    return {};
  }
  std::vector<std::uint8_t> data;
};

void BM_SampleShipPhase(benchmark::State& state) {
  const bool textured = state.range(0) != 0;
  const ShipModel& model = textured ? *sample_ship().textured : *sample_ship().plain;
  const auto assets = dovuzeruro::data::AssetsBin::parse(model.assets_bin.span()).value();
  // The plain model gets an empty set. images and pointers then stay empty too, and the two
  // counters report 0.
  const auto textures = textured ? bake_camo_texture(model, assets).value() : GlbTextureSet{};
  std::vector<RgbaImage> images;
  std::size_t pixels = 0;
  for (const auto& [name, png] : textures.textures) {
    images.push_back(decode_png(png).value());
    // Widened before multiplying, so the product is computed in std::size_t: 4096 x 4096 adds
    // 16,777,216 pixels.
    pixels += std::size_t{images.back().width} * images.back().height;
  }
  std::vector<const RgbaImage*> pointers;
  // Taken in a second loop once images is complete, because push_back may move the elements and
  // leave earlier pointers dangling.
  for (const auto& image : images) pointers.push_back(&image);
  MemorySink glb;
  // One export ahead of the loop supplies the size that phase 2 reserves and the bytes that phase
  // 3 writes. This setup runs for all phases, outside the timing.
  if (!export_ship_glb(model, glb)) std::abort();
  const int phase = static_cast<int>(state.range(1));
  for (auto _ : state) {
    if (phase == 0) {
      benchmark::DoNotOptimize(bake_camo_texture(model, assets));
    } else if (phase == 1) {
      benchmark::DoNotOptimize(encode_pngs(pointers));
    } else if (phase == 2) {
      MemorySink sink;
      // Room for the whole export up front, so that phase 2 doesn't time the vector growing and
      // copying itself.
      sink.data.reserve(glb.data.size());
      if (!export_ship_glb(model, sink)) state.SkipWithError("export failed");
    } else {
      // A new sink each time, as the commit ends the life of the last one's file. The conditions
      // stop at the first failure, so nothing is committed after a failed write.
      auto file = GlbFileSink::create(scratch_file());
      if (!file || !file->write(glb.data) || !file->commit()) state.SkipWithError("commit failed");
    }
  }
  state.counters["images"] = static_cast<double>(images.size());
  state.counters["pixels"] = static_cast<double>(pixels);
}
// The pairs are textures and phase. Phases 0 and 1 work on images alone, so they are registered
// for the textured model and left out for the plain one.
BENCHMARK(BM_SampleShipPhase)
    ->ArgNames({"textures", "phase"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({1, 3})
    ->Args({0, 2})
    ->Args({0, 3})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The floor of a durable file of that size: one write and one fsync.
void BM_WriteAndFsyncSameBytes(benchmark::State& state) {
  const bool textures = state.range(0) != 0;
  const std::vector<std::uint8_t> bytes(textures ? sample_ship().textured_size : sample_ship().plain_size, 0x5A);
  for (auto _ : state) {
    const int fd = ::open(scratch_file().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The write must take all bytes in one call; a short count is treated as a failure and the
    // fsync is skipped. Linux moves at most 2,147,479,552 bytes in a call, so a larger export
    // would end up here.
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0)
      state.SkipWithError("write failed");
    ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_WriteAndFsyncSameBytes)
    ->ArgName("textures")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The targets in one run: the export of the largest sample ship into its file against one write and fsync of
// as many bytes into another, in interleaved rounds; the median ratio at most 6 with textures, 2 without.
void BM_ExportSampleShipAgainstWriteAndFsync(benchmark::State& state) {
  const bool textures = state.range(0) != 0;
  const ShipModel& model = textures ? *sample_ship().textured : *sample_ship().plain;
  const std::vector<std::uint8_t> bytes(textures ? sample_ship().textured_size : sample_ship().plain_size, 0x5A);
  // The two sides take turns, so the baseline has its own path and neither overwrites the other's
  // file.
  const auto baseline_file = scratch_file().string() + ".baseline";
  qh_bench::interleaved(
      state, 2,
      [&] {
        // The size isn't needed here: the baseline's length was fixed before the rounds from the
        // sizes that SampleShip recorded.
        if (!export_ship_glb_file(model, scratch_file())) state.SkipWithError("export failed");
      },
      [&] { qh_bench::plain_write(baseline_file, bytes, true); });
  std::filesystem::remove(baseline_file);
}
BENCHMARK(BM_ExportSampleShipAgainstWriteAndFsync)
    ->ArgName("textures")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
