// A peer's frame message bytes, decoded as the session decodes them, painted command by command. Painting
// must never fault, and every mesh it makes must index only its own vertices (the GUI adapter trusts them).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "qh_collab_protocol/protocol/codec.hpp"
#include "qh_collab_ui/draw_commands/painter.hpp"

namespace {

using namespace qh_collab_protocol::protocol;
using namespace qh_collab_ui;

void check(bool ok) {
  if (!ok) std::abort();
}

// Icons under the names painting falls back to and a few common keys, so the textured paths run too.
IconMap some_icons() {
  IconMap icons;
  std::uint64_t id = 1;
  for (const char* name : {"Auxiliary", "Auxiliary_self", "Auxiliary_invisible", "Auxiliary_dead",
                           "Auxiliary_dead_self", "Destroyer", "Cruiser", "radar_enemy", "a", "b"})
    icons.emplace(name, TextureRef{id++, 16.0F, 12.0F});
  return icons;
}

void check_meshes(const ShapeList& shapes) {
  for (const auto& shape : shapes.shapes()) {
    const auto* mesh = std::get_if<MeshShape>(&shape);
    if (mesh == nullptr) continue;
    check(mesh->index_count % 3 == 0);
    for (const auto index : shapes.indices(*mesh)) check(index < mesh->vertex_count);
  }
}

void paint_frame(const CollabMessage& message) {
  const auto* frame = message.get_if<CollabMessage::Frame>();
  if (frame == nullptr) return;
  static const IconMap icons = some_icons();
  static const FakeTextMeasurer measurer;
  bool repaint = false;
  std::vector<ScreenRect> placed;
  std::vector<RosterConsumableHover> consumable_hovers;
  std::vector<RosterPlayerHover> player_hovers;
  PaintInputs in;
  in.icons =
      IconTextureSet{&icons, &icons, &icons, &icons, &icons, &icons, &icons, &icons, &icons, TextureRef{99, 8, 8}};
  in.ctx = PaintContext{&measurer, 12.5, &repaint};
  in.labels = LabelOptions{true, true, true, true};
  in.placed_labels = &placed;
  in.consumable_hovers = &consumable_hovers;
  in.player_hovers = &player_hovers;
  ShapeList out;
  // The renderer window's canvas with both rosters, and a zoomed, panned view of it.
  for (const float zoom : {1.0F, 7.5F}) {
    in.view = MapTransform{};
    in.view.zoom = zoom;
    in.view.pan = {zoom * 100.0F, zoom * 50.0F};
    in.view.scale = 0.9F;
    in.view.left_inset = 280.0F;
    in.view.canvas_width = 1328.0F;
    in.view.columns_width = 1328.0F;
    placed.clear();
    for (const auto& command : frame->commands) {
      out.clear();
      paint_draw_commands(command, in, out);
      check_meshes(out);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto message = unarchive_message(bytes)) paint_frame(*message);
  if (auto message = decode_payload(bytes)) paint_frame(*message);
  return 0;
}
