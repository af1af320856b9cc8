// libFuzzer target: any bytes given as assets.bin give fire-section positions or an error for its hulls,
// never a fault; the hulls' skeleton extenders are read as the file places them.
#include "dovuzeruro/data/assets_bin.hpp"
#include "dovuzeruro/models/fire_nodes.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto assets = dovuzeruro::data::AssetsBin::parse(std::span(data, size));
  if (!assets) return 0;
  const auto index = assets->build_path_id_index();
  int hulls = 0;
  for (std::size_t i = 0; i < assets->path_entries().size() && hulls < 8; ++i) {
    if (!assets->path_entries()[i].name.ends_with(".model")) continue;
    ++hulls;
    const auto hull = assets->full_path(i, index);
    for (std::size_t count : {1, 3}) (void)dovuzeruro::models::fire_nodes_for_model(*assets, index, hull, count);
  }
  return 0;
}
