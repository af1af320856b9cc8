/*
 * Chooses, decodes and installs the camouflage of a pane's ship. ensure_camo_worker either
 * composes from textures already cached for the scheme or sends a numbered request to a worker,
 * and take_camo_results later drains the answers into the cache and the ship. The number in
 * pending_camo_decode ties the two together: an answer with another number may fill the cache but
 * never changes what is shown. When decoding is impossible, the selection is cleared and the ship
 * returns to its stock look.
 */
#include "quillhaven/armor_common/ship_loading/camo.hpp"

#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"

#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>

namespace quillhaven::armor_common::ship_loading {

namespace mx = dovuzeruro::model_export;
namespace gft = ship_loading;

namespace {

std::shared_ptr<spdlog::logger> log() { return krev_core::logging::get("quillhaven::armor_viewer::ui::tab"); }

// Gives the worker its two steps: reading a scheme's textures from the source, and composing them
// over the hull textures. Keeping the steps apart lets the decoded textures be cached and composed
// again later without a new decode.
class PaneCamoDecoder final : public task::game_files::CamoDecoder {
 public:
  std::expected<std::shared_ptr<const gft::DecodedCamo>, std::string> decode_camo_textures(
      const mx::CamoSource& source, armor_viewer_state::CamoSchemeId scheme) const override {
    auto textures = mx::decode_camo_textures(source, scheme);
    if (!textures) return std::unexpected(textures.error().to_string());
    return std::make_shared<const gft::DecodedCamo>(gft::DecodedCamo{std::move(*textures)});
  }
  std::shared_ptr<const gft::ComposedCamo> decode_camouflage(const gft::DecodedCamo& textures,
                                                             const gft::CamoComposition& composition,
                                                             std::uint8_t option) const override {
    static const armor_viewer_state::HullTextures kNone;
    // The namespace qualifier is needed: the member function of the same name hides the free
    // function that does the composing.
    return ship_loading::decode_camouflage(textures, composition.uv_transforms, option,
                                           composition.hull_textures ? *composition.hull_textures : kNone);
  }
};

task::game_files::CamoWorker start_worker() {
  return task::game_files::start_decode_camo(std::make_shared<PaneCamoDecoder>(), nullptr);
}

void close_worker(armor_viewer_state::ArmorPane& pane) { pane.camo_worker.reset(); }

// Drops the composite and rebuilds the hull meshes. The ship is moved out for the rebuild, which
// takes pane and ship separately, so pane.loaded is empty during that call and is filled again
// afterwards.
void stock_look(armor_viewer_state::ArmorPane& pane, PaneScene& scene) {
  if (!pane.loaded) return;
  pane.loaded->camo_composite.reset();
  armor_viewer_state::LoadedArmorShip ship = std::move(*pane.loaded);
  pane.loaded.reset();
  scene.rebuild_hull_meshes(pane, ship);
  pane.loaded = std::move(ship);
}

}  // namespace

// Reduces a path to its file name without the .mfm ending, accepting both slash kinds:
// a/b/Hull.mfm becomes Hull. A name that is nothing but .mfm is kept, so the ending is never cut
// down to an empty key.
std::string material_key(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.size() > 4 && name.ends_with(".mfm")) name.remove_suffix(4);
  return std::string(name);
}

std::shared_ptr<const gft::ComposedCamo> decode_camouflage(const gft::DecodedCamo& textures,
                                                           const mx::CamoUvMap& uv_transforms,
                                                           std::uint8_t color_scheme,
                                                           const armor_viewer_state::HullTextures& hull_textures) {
  mx::RgbaImageMap base;
  // Composing works on file-name keys, not full paths. Two paths with the same file name share a
  // key, and the one visited last wins.
  for (const auto& [path, image] : hull_textures) base.insert_or_assign(material_key(path), image);
  return std::make_shared<const gft::ComposedCamo>(
      gft::ComposedCamo{mx::composite_camo(textures.textures, uv_transforms, color_scheme != 0, base)});
}

std::pair<mx::CamoUvMap, std::uint8_t> camo_scheme_info(const std::vector<mx::CamoSchemeInfo>& infos,
                                                        armor_viewer_state::CamoSchemeId scheme) {
  for (const auto& info : infos) {
    if (info.id == scheme) return {info.part_uv, info.use_color_scheme ? std::uint8_t{1} : std::uint8_t{0}};
  }
  log()->warn(
      "camo scheme {} has no matching entry in camo_scheme_infos; falling back to identity UVs and no color scheme",
      scheme.debug_string());
  return {{}, 0};
}

// Returns true when the ship's composite is settled on return, composed or cleared, and false when
// no camouflage is selected or a decode is under way. In the waiting case the old composite stays
// on the ship until take_camo_results replaces it.
bool ensure_camo_worker(armor_viewer_state::ArmorPane& pane, armor_viewer_state::LoadedArmorShip& ship) {
  if (!pane.selected_camo) return false;
  const armor_viewer_state::CamoSchemeId scheme = *pane.selected_camo;
  auto [uv, color_scheme] = camo_scheme_info(ship.camo_scheme_infos, scheme);
  if (const auto cached = pane.camo_texture_cache.find(scheme); cached != pane.camo_texture_cache.end()) {
    // The cache holds decoded textures and not composites, so composing runs again against the
    // ship's present hull textures. Those must be set here, since the pointer is dereferenced.
    ship.camo_composite = decode_camouflage(*cached->second, uv, color_scheme, *ship.hull_textures);
    return true;
  }
  // A new number for this request; once it is stored as pending, answers to earlier requests no
  // longer match.
  const std::uint64_t generation = ++pane.camo_generation;
  // Built anew for each send, because the first attempt gives its request away. Both attempts
  // carry the same generation.
  const auto request = [&] {
    return task::game_files::CamoRequest{
        ship.camo_source, std::make_shared<const gft::CamoComposition>(gft::CamoComposition{uv, ship.hull_textures}),
        color_scheme, generation, scheme};
  };
  if (!ship.camo_source) {
    // Nothing to decode from: the stock look.
    pane.pending_camo_decode.reset();
    pane.selected_camo.reset();
    ship.camo_composite.reset();
    return true;
  }
  try {
    if (!pane.camo_worker) pane.camo_worker.emplace(start_worker());
    // A refused send means the worker is gone. It is replaced once and the request repeated; a
    // second refusal falls through to the stock look.
    if (pane.camo_worker->requests.send(request())) {
      pane.pending_camo_decode = generation;
      return false;
    }
    log()->warn("camo decode worker had died; restarting it");
    close_worker(pane);
    pane.camo_worker.emplace(start_worker());
    if (pane.camo_worker->requests.send(request())) {
      pane.pending_camo_decode = generation;
      return false;
    }
  } catch (const std::exception&) {
    // A thread that cannot be started ends like a worker that cannot be reached.
  }
  log()->error("camo decode worker could not be started; falling back to stock");
  pane.pending_camo_decode.reset();
  close_worker(pane);
  pane.selected_camo.reset();
  ship.camo_composite.reset();
  return true;
}

void take_camo_results(armor_viewer_state::ArmorPane& pane, PaneScene& scene, const util::ui_channel::GuiHandle& gui) {
  if (!pane.camo_worker) return;
  auto messages = pane.camo_worker->results.drain(gui);
  for (auto& message : messages) {
    auto* result = std::get_if<task::game_files::CamoResult>(&message);
    // A message that is not a CamoResult is the channel's end marker. The selection is given up
    // only if an answer was still awaited; otherwise the shown camouflage stays.
    if (!result) {
      log()->error("camo decode worker ended without a result");
      close_worker(pane);
      if (pane.pending_camo_decode) {
        pane.pending_camo_decode.reset();
        pane.selected_camo.reset();
        stock_look(pane, scene);
      }
      return;  // anything after the end marker is discarded
    }
    const bool current = pane.pending_camo_decode && *pane.pending_camo_decode == result->sequence;
    if (auto* composed = std::get_if<task::game_files::CamoResult::Composed>(&result->value)) {
      if (composed->decoded) {
        if (composed->decoded->textures.empty()) {
          log()->warn("camo scheme {} decoded to zero textures for this ship; rendering as stock",
                      composed->scheme.debug_string());
        }
        // Cached even when superseded: decoded textures belong to the scheme, not to the request,
        // so selecting that scheme again needs no second decode.
        pane.camo_texture_cache.insert_or_assign(composed->scheme, composed->decoded);
      }
      if (current) {
        pane.pending_camo_decode.reset();
        if (pane.loaded) {
          armor_viewer_state::LoadedArmorShip ship = std::move(*pane.loaded);
          pane.loaded.reset();
          ship.camo_composite = composed->textures;
          scene.rebuild_hull_meshes(pane, ship);
          pane.loaded = std::move(ship);
        }
      }
    } else {
      const auto& message_text = std::get<std::string>(result->value);
      if (current) {
        log()->error("Failed to decode camo: {}", message_text);
        pane.pending_camo_decode.reset();
        pane.selected_camo.reset();
        stock_look(pane, scene);
      } else {
        log()->warn("superseded camo decode failed: {}", message_text);
      }
    }
  }
}

}  // namespace quillhaven::armor_common::ship_loading
