#pragma once
// The few theme colours the inspector's panels draw with, light and dark, picked by the current
// visuals (a window background darker than mid grey counts as dark).

#include <imgui.h>

#include <cstdint>

namespace quillhaven::replay::timeline_view {

enum class PanelColour : std::uint8_t {
  Division,       // text of division chat
  Global,         // text of global chat
  TeamChat,       // text of team chat
  System,         // text of system and unknown channels
  Ally,           // sender and team colour of allies
  Enemy,          // sender and team colour of enemies
  Error,          // failure texts
  Self,           // sender and team colour of the recording player
  Weak,           // senders that are no player, key labels
};

// RGBA, fully opaque.
ImVec4 panel_colour(PanelColour colour, bool dark);
// Whether the current ImGui style is a dark one.
bool dark_visuals();
inline ImVec4 panel_colour(PanelColour colour) { return panel_colour(colour, dark_visuals()); }

}  // namespace quillhaven::replay::timeline_view
