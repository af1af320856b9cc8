#pragma once
// What the replay fuzz targets share: the sample installation's entity definitions and a replay
// container sealed around a plain packet stream, so that mutations reach the packets.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "dovuzeruro/rpc/entity_defs.hpp"
#include "qh_test_paths/paths.hpp"
#include "tests/container/forge.hpp"

namespace replay_fuzz {

inline const std::vector<dovuzeruro::rpc::EntitySpec>& sample_specs() {
  static const auto loaded = [] {
    dovuzeruro::rpc::FolderFileSource files(qh_test_paths::sample_dir() / "unpacked");
    auto specs = dovuzeruro::rpc::load_entity_specs(files);
    return specs ? std::move(*specs) : std::vector<dovuzeruro::rpc::EntitySpec>{};
  }();
  return loaded;
}

// The container of a recorded battle (the sample's live metadata) around `stream`.
inline std::vector<std::uint8_t> seal(std::span<const std::uint8_t> stream) {
  static const std::string meta = [] {
    std::ifstream in(qh_test_paths::sample_dir() / "replays" / "tempArenaInfo.json", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  forge::Container container;
  container.meta = meta;
  container.packets.assign(stream.begin(), stream.end());
  return container.build();
}

}  // namespace replay_fuzz
