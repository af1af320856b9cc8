#pragma once
// The sample installation's build as a battle world needs it: its parameters, entity definitions and
// constants, and the metadata of its live battle. Loaded once per process from the generated sample data.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dovuzeruro/data/vfs.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_replays/packet.hpp"
#include "krev_replays/replay_file.hpp"
#include "krev_replays/replay_meta.hpp"
#include "qh_test_paths/paths.hpp"

namespace bw_sample {

inline std::string read_host_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct SampleBuild {
  std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> provider;
  dovuzeruro::rpc::GameConstants constants;
  krev_replays::ReplayMeta meta;  // the live battle's arena description
};

// Null when the sample data is missing or unreadable.
inline const SampleBuild* sample_build() {
  static const std::unique_ptr<SampleBuild> loaded = []() -> std::unique_ptr<SampleBuild> {
    namespace fs = std::filesystem;
    const fs::path root = qh_test_paths::sample_dir() / "unpacked";
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return nullptr;
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      const std::string bytes = read_host_file(entry.path());
      files[fs::relative(entry.path(), root).generic_string()].assign(bytes.begin(), bytes.end());
    }
    const dovuzeruro::data::BuildVfs vfs(std::make_shared<dovuzeruro::data::MemoryFs>(files));
    auto provider = dovuzeruro::game_params::GameMetadataProvider::from_vfs(vfs);
    auto meta = krev_replays::ReplayMeta::from_json(
        read_host_file(qh_test_paths::sample_dir() / "replays" / "tempArenaInfo.json"));
    if (!provider || !meta) return nullptr;
    return std::make_unique<SampleBuild>(
        SampleBuild{std::move(*provider), dovuzeruro::rpc::GameConstants::from_vfs(vfs), std::move(*meta)});
  }();
  return loaded.get();
}

// A sample recording made long: its ship positions repeated `laps` times after its end, each lap later by the
// length of the recording, so that playing it is dominated by the stream and not by setting up.
inline krev_replays::ReplayFile long_sample_recording(std::span<const dovuzeruro::rpc::EntitySpec> specs,
                                                          const std::string& stem, int laps) {
  auto replay = krev_replays::ReplayFile::from_file(qh_test_paths::sample_dir() / "replays" / (stem + ".krevreplay"));
  if (!replay) throw std::runtime_error("no sample replay " + stem);
  krev_replays::PacketParser parser(specs, {});
  std::span<const std::uint8_t> cursor(replay->packet_data);
  std::vector<std::pair<std::size_t, std::size_t>> positions;  // offset and size of each position packet
  float end = 0;
  while (true) {
    const std::size_t at = replay->packet_data.size() - cursor.size();
    auto next = parser.parse_packet(cursor);
    if (!next || !*next) break;
    end = std::max(end, (*next)->clock);
    if (std::holds_alternative<krev_replays::packets::Position>((*next)->payload)) {
      positions.emplace_back(at, replay->packet_data.size() - cursor.size() - at);
    }
  }
  krev_replays::PacketBytes stream = replay->packet_data;
  for (int lap = 1; lap <= laps; ++lap) {
    for (const auto& [at, size] : positions) {
      const std::size_t out = stream.size();
      stream.insert(stream.end(), replay->packet_data.begin() + static_cast<std::ptrdiff_t>(at),
                    replay->packet_data.begin() + static_cast<std::ptrdiff_t>(at + size));
      float clock = 0;
      std::memcpy(&clock, stream.data() + out + 8, sizeof clock);  // size, type, then the clock
      clock += end * static_cast<float>(lap);
      std::memcpy(stream.data() + out + 8, &clock, sizeof clock);
    }
  }
  replay->packet_data = std::move(stream);
  return std::move(*replay);
}

}  // namespace bw_sample
