#pragma once
// The window of one tactics board: a stable identity per board, the saved geometry of tactics board
// windows, and a repaint hook registered with the session for a board that belongs to one. What the
// board shows inside is the board's own.

#include "quillhaven/replay/session_steps/ports.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven_config/settings/store.hpp"
#include "quillhaven_config/settings/types.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace quillhaven::replay::session_steps {
struct SessionSteps;
}

namespace quillhaven::replay::tactics {

// Inner sizes in points.
inline constexpr std::array<float, 2> kMinInnerSize{400.0F, 450.0F};
inline constexpr std::array<float, 2> kDefaultInnerSize{800.0F, 850.0F};

// Derived from ("tactics_board", board id): the same every frame, different for every board.
std::uint32_t tactics_board_viewport_id(std::uint64_t board_id);

struct ViewportGeometry {
  std::array<float, 2> inner_size = kDefaultInnerSize;
  std::optional<std::array<float, 2>> position;
  bool fullscreen = false;
  bool maximized = false;  // never together with fullscreen
  bool operator==(const ViewportGeometry&) const = default;
};
// Where a tactics board window opens, from the saved window sizes.
ViewportGeometry tactics_board_geometry(const quillhaven_config::settings::WindowSizes& sizes);

// Draws the board's window for this frame; closing it clears the board's open flag.
void show_tactics_board_viewport(session_steps::TacticsBoard& board, const util::ui_channel::GuiHandle& gui,
                                 quillhaven_config::settings::Guarded<quillhaven_config::settings::WindowSizes>& sizes);

// Makes the frame's tactics board step draw every open board in its own window.
void install_tactics_viewport(session_steps::SessionSteps& steps);

}  // namespace quillhaven::replay::tactics
