#pragma once
// The sample installation's build as a battle world needs it: its parameters, entity definitions and
// constants, and the metadata of its live battle. Loaded once per process from the generated sample data.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dovuzeruro/data/vfs.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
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

}  // namespace bw_sample
