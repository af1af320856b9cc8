#pragma once
// The sample installation's build, loaded once per test binary, and sample replay files copied under other
// names or with edited metadata.

#include "../../task/replay_parser/sample_build.hpp"
#include "quillhaven/replay/video_export/job.hpp"

#include "qh_test_paths/paths.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace quillhaven::replay::video_export::testing {

using task::replay_parser::testing::sample_build;
using task::replay_parser::testing::sample_registry;

inline ResolveBuild sample_resolver() { return registry_resolver(sample_registry()); }

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A replay container with its metadata record edited (the record sits at offset 12 after its u32 length).
inline std::vector<std::uint8_t> with_meta(const std::vector<std::uint8_t>& replay,
                                           const std::function<void(nlohmann::json&)>& edit) {
  std::uint32_t length = 0;
  std::memcpy(&length, replay.data() + 8, 4);
  auto meta = nlohmann::json::parse(replay.begin() + 12, replay.begin() + 12 + length);
  edit(meta);
  const std::string text = meta.dump();
  std::vector<std::uint8_t> out(replay.begin(), replay.begin() + 8);
  const auto new_length = static_cast<std::uint32_t>(text.size());
  out.resize(12);
  std::memcpy(out.data() + 8, &new_length, 4);
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), replay.begin() + 12 + length, replay.end());
  return out;
}

// The first sample replay, as a file of the given name in `folder`, its metadata edited.
inline std::filesystem::path sample_copy(const std::filesystem::path& folder, const std::string& name,
                                         const std::function<void(nlohmann::json&)>& edit = {}) {
  auto bytes = read_bytes(qh_test_paths::sample_replays().at(0));
  if (edit) bytes = with_meta(bytes, edit);
  const auto path = folder / name;
  write_bytes(path, bytes);
  return path;
}

}  // namespace quillhaven::replay::video_export::testing
