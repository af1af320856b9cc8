#pragma once
// The renderer window on screen: a floating window inside the main window, one per viewport id. For now it
// shows the load status and the frame position; the map view draws into it later.

#include "quillhaven/renderer_window/window.hpp"
#include "quillhaven/ui_channel/ui_channel.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quillhaven::renderer_window {

// The ImGui window name: the title as shown, with the viewport id as the window's identity. "##" in the
// title (a replay name is outside text) is broken up so it cannot change that identity.
std::string window_label(std::string_view title, std::uint64_t viewport_id);

// Draws the window once; does nothing once it is closed. The first call lets the playback thread wake the
// GUI; frames a session delivers are taken in.
void show_renderer_window(ReplayRendererWindow& window, const ui_channel::GuiHandle& gui);

// Closes the window: `open` turns false and the playback thread is told to stop.
void close_renderer_window(ReplayRendererWindow& window);

// The window's `show`, holding the window weakly so the list stays its owner.
std::function<void()> make_show(const std::shared_ptr<ReplayRendererWindow>& window, ui_channel::GuiHandle gui);

}  // namespace quillhaven::renderer_window
