#pragma once
// A three-player battle for the tests of the frame's later steps: the recording player (1, team 0), an
// ally (2, team 0) and an enemy (3, team 1) on a 2400-unit map.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "test_world.hpp"

namespace mm_test {

struct Use {
  dovuzeruro::rpc::ConsumableType kind;
  float start = 0;
  float duration = 0;
};

struct HudBattle {
  TestWorld w;
  std::unique_ptr<krev_minimap_renderer::MinimapRenderer> r;

  explicit HudBattle(krev_minimap_renderer::MinimapOptions options = all_off(),
                     std::shared_ptr<gp::GameMetadataProvider> params = test_params()) {
    w.add_player({.entity = 1, .relation = 0, .name = "me", .team = 0});
    w.add_player({.entity = 2, .relation = 1, .name = "friend", .team = 0});
    w.add_player({.entity = 3, .relation = 2, .name = "foe", .team = 1, .ship = kSubmarine, .species = "Submarine"});
    w.add_vehicle(1, ship_props(100, 100, 0));
    r = std::make_unique<krev_minimap_renderer::MinimapRenderer>(2400, std::move(params), test_version(),
                                                                 std::move(options));
  }

  krev_minimap_renderer::DrawCommandList frame(std::optional<float> clock = std::nullopt) {
    const auto view = w.view();
    r->clock_override = clock;
    r->refresh_vehicle_info(view);
    r->refresh_plane_icons(view);
    r->refresh_vehicle_params(view);
    return r->draw_commands(view);
  }

  void uses(std::uint32_t id, const std::vector<Use>& list, std::vector<bw::ConsumableSlot> slots = {}) {
    bw::Consumables c;
    for (const Use& u : list) c.uses.push_back({u.kind, {}, u.start, u.duration});
    c.slots = std::move(slots);
    w.world.insert(w.entity(id), std::move(c));
  }
};

// The commands of the listed variants only, in list order.
template <class... T>
krev_minimap_renderer::DrawCommandList only(const krev_minimap_renderer::DrawCommandList& list) {
  krev_minimap_renderer::DrawCommandList out;
  for (const auto& c : list) {
    if ((c.get_if<T>() || ...)) out.push_back(c);
  }
  return out;
}

}  // namespace mm_test
