// libFuzzer target: a merged battle of two recordings cut from one input, built (pre-pass included) and played
// to its end or its refusal. The first two bytes (little-endian) give the primary stream's length; the merge
// replay's stream is the rest.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/entity_defs.hpp"
#include "krev_battle_world/merged/merged_battle.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

const std::vector<dovuzeruro::rpc::EntitySpec>& sample_specs() {
  static const auto loaded = [] {
    dovuzeruro::rpc::FolderFileSource files(qh_test_paths::sample_dir() / "unpacked");
    auto specs = dovuzeruro::rpc::load_entity_specs(files);
    return specs ? std::move(*specs) : std::vector<dovuzeruro::rpc::EntitySpec>{};
  }();
  return loaded;
}

const std::vector<std::uint8_t>& sample_meta() {
  static const auto meta = [] {
    std::ifstream in(qh_test_paths::sample_dir() / "replays" / "tempArenaInfo.json", std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return meta;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const auto provider = dovuzeruro::game_params::GameMetadataProvider::from_parts({}, sample_specs());
  const std::size_t split = std::min<std::size_t>(size, 2 + (data[0] | (std::size_t{data[1]} << 8)));
  auto primary = krev_replays::ReplayFile::from_parts(sample_meta(), {data + 2, data + split});
  auto other = krev_replays::ReplayFile::from_parts(sample_meta(), {data + split, data + size});
  if (!primary || !other) return 0;
  const krev_replays::ReplayFile* merges[] = {&*other};
  auto battle = krev_battle_world::merged::MergedBattle::create(
      sample_specs(), *provider, dovuzeruro::rpc::GameConstants::builtin(), {}, *primary, merges);
  if (!battle) return 0;
  while (true) {
    auto step = battle->advance();
    if (!step || !*step) break;
  }
  return 0;
}
