// Dispatch of drawing instructions onto the frame canvas.

#include <variant>

#include "draw_variants.hpp"
#include "krev_minimap_renderer/canvas/frame_canvas.hpp"
#include "krev_minimap_renderer/draw_command/draw_command.hpp"

namespace krev_minimap_renderer {
namespace {

// Instructions that often stay the same from frame to frame and draw nothing but pixels.
bool remembered(const DrawCommand& command) {
  return command.get_if<DrawCommand::CapturePointCircle>() || command.get_if<DrawCommand::BuffZoneCircle>() ||
         command.get_if<DrawCommand::ZoneDisc>() || command.get_if<DrawCommand::PatrolZoneDisc>() ||
         command.get_if<DrawCommand::BuildingIcon>() || command.get_if<DrawCommand::ScoreBar>() ||
         command.get_if<DrawCommand::Timer>();
}

}  // namespace

void FrameCanvas::draw_command(const DrawCommand& command) {
  const bool map_space = is_map_space(command);
  const auto draw = [&] {
    // Left of a kept panel, the panel's instructions draw the same few pixels each time, if any.
    if (remembered(command) || overlay_) {
      draw_command_remembered(command, map_space);
    } else {
      std::visit([this](const auto& c) { draw_variant(*this, c); }, command.value);
    }
  };
  if (map_space) {
    // Set before drawing: a command that ends up drawing nothing still counts.
    map_layer_dirty_ = true;
    draw();
    return;
  }
  if (map_stage_ != MapStage::Base) {
    flush_map_layer();
    draw();
    return;
  }
  // Compositing the map layer now would change no pixel, only send the marks after this to the layer so that
  // they end up over it. Drawing that stays out of the map square (the top bar) leaves them free to go straight
  // into the frame, which saves compositing the layer.
  {
    base_held_ = true;
    struct Release {
      bool& held;
      ~Release() { held = false; }
    } release{base_held_};
    draw();
  }
  if (frame_touched_->any_in(map_left_, kTopBarHeight, map_left_ + kMapSize, kTopBarHeight + kMapSize)) {
    flush_map_layer();
    return;
  }
  // Composited as far as the pixels tell: the map shows, nothing is pending.
  place_base_layer();
  map_layer_dirty_ = false;
}

}  // namespace krev_minimap_renderer
