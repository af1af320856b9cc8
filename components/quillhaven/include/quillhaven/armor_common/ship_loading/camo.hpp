#pragma once
// A pane's camouflage: decoding the chosen scheme on the pane's own "decode-camo" worker, a cache of the
// schemes decoded for the loaded ship, and compositing a decoded scheme against the ship's hull textures.

#include "dovuzeruro/export/camo_composite.hpp"
#include "quillhaven/armor_common/armor_viewer_state/armor_pane.hpp"

#include <cstdint>
#include <memory>
#include <utility>

namespace quillhaven::armor_common::ship_loading {

struct DecodedCamo {
  dovuzeruro::model_export::CamoTextureSet textures;  // PNG bytes by material name
};
struct CamoComposition {
  dovuzeruro::model_export::CamoUvMap uv_transforms;
  armor_viewer_state::SharedHullTextures hull_textures;
};
struct ComposedCamo {
  dovuzeruro::model_export::CompositedCamoMap textures;  // by material name (no folder, no ".mfm")
};

}  // namespace quillhaven::armor_common::ship_loading

namespace quillhaven::armor_common::ship_loading {

class PaneScene;

// The material name of a texture path: its last component without a trailing ".mfm".
std::string material_key(std::string_view path);

// One scheme's decoded textures composited against the hull textures.
std::shared_ptr<const ship_loading::ComposedCamo> decode_camouflage(
    const ship_loading::DecodedCamo& textures, const dovuzeruro::model_export::CamoUvMap& uv_transforms,
    std::uint8_t color_scheme, const armor_viewer_state::HullTextures& hull_textures);

// The UV transforms and colour-scheme flag of a scheme; identity and 0 (with a warning) when unlisted.
std::pair<dovuzeruro::model_export::CamoUvMap, std::uint8_t> camo_scheme_info(
    const std::vector<dovuzeruro::model_export::CamoSchemeInfo>& infos, armor_viewer_state::CamoSchemeId scheme);

// Asks for the camouflage in `selected_camo`. True when the ship's composite was just replaced or cleared
// and the hull is to be uploaded now; false when nothing is selected or an answer is pending.
bool ensure_camo_worker(armor_viewer_state::ArmorPane& pane, armor_viewer_state::LoadedArmorShip& ship);

// Takes up every answer of the pane's worker, in arrival order.
void take_camo_results(armor_viewer_state::ArmorPane& pane, PaneScene& scene, const util::ui_channel::GuiHandle& gui);

}  // namespace quillhaven::armor_common::ship_loading
