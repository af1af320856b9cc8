// libFuzzer target: any bytes given as camouflages.xml give a catalogue or nothing, never a fault.
#include "dovuzeruro/export/camouflage.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

// Parses the input and, when that gives a catalogue, feeds the catalogue's own names, ships,
// scheme names and texture paths back into its look-ups, so the queries use keys taken from the
// input rather than fixed ones.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto catalogue = dovuzeruro::model_export::CamoCatalogue::parse(std::span(data, size));
  if (catalogue) {
    for (const auto& [name, definitions] : catalogue->camouflages) {
      for (const auto& definition : definitions) {
        // A definition with no target ships makes no look-up here; the call with nullopt below
        // still queries its name.
        for (const auto& ship : definition.target_ships) (void)catalogue->find(name, ship);
        if (definition.color_scheme) (void)catalogue->color_scheme(*definition.color_scheme);
        for (const auto& [part, path] : definition.textures) {
          (void)dovuzeruro::model_export::classify_camo_part(path);
          (void)dovuzeruro::model_export::camo_texture_for_part(definition.textures, part, definition.tiled);
        }
      }
      (void)catalogue->find(name, std::nullopt);
    }
  }
  return 0;
}
