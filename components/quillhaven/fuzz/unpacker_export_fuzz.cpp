// libFuzzer target: bytes as GameParams.data, decoded and written out as the unpacker's JSON and CBOR exports,
// and as an archive path the extraction joins below its output folder. Nothing may crash; a joined path never
// climbs out of the folder.
#include "dovuzeruro/game_params/decode.hpp"
#include "quillhaven/ui/file_unpacker/unpacker_jobs.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillhaven::ui::file_unpacker;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto relative = safe_relative_path(text)) {
    for (const auto& part : *relative) {
      if (part == ".." || part == "." || part.empty() || part.is_absolute()) __builtin_trap();
    }
  }
  auto tree = dovuzeruro::game_params::decode_game_params_bytes(std::vector<std::uint8_t>(data, data + size));
  if (!tree) return 0;
  auto json = serialize_game_params_tree(**tree, false);
  if (json && json->empty()) __builtin_trap();
  auto cbor = serialize_game_params_tree(**tree, true);
  if (cbor && cbor->empty()) __builtin_trap();
  return 0;
}
