#pragma once
// The renderer windows' map view as the program fills it: the frame painted through the minimap canvas, the
// zoom handler, and every step over the map (hovers, annotations, menus, overlays, export).

#include <memory>

namespace quillhaven::app::shell {
class App;
}
#include "quillhaven/replay/window/show.hpp"

namespace quillhaven::replay::view {
struct MapViewPorts;
}
namespace quillhaven::boot::wiring {

struct AppServices;

// One set for every window. The App's texture uploader and picker are looked up when first needed.
std::shared_ptr<const replay::view::MapViewPorts> program_map_view_ports(app::shell::App& app,
                                                                         const AppServices& services);

// The annotation canvas's tool strip as every renderer window's toolbar.
replay::window::ToolPalette program_tool_palette();

}  // namespace quillhaven::boot::wiring
