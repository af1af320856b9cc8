#pragma once
// What the per-frame logic reaches of parts of the program that live elsewhere: the secondary windows,
// the collaboration session, the command palette and the background replay parser. Each is a narrow
// interface; an absent one means the feature is not there and its step does nothing.

#include "quillhaven/util/threads/shared.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillhaven::app::frame {

// Kinds of GUI viewports, as published in the working state's open-window list.
enum class WindowKind : std::uint8_t { Main = 0, ReplayRenderer = 1, TacticsBoard = 2, ArmorViewer = 3 };

// The replay renderer windows and tactics boards. Each call takes the list's lock once, for the copy.
class SecondaryWindows {
 public:
  virtual ~SecondaryWindows() = default;
  // The identifying text of every renderer window, in list order.
  virtual std::vector<std::string> renderer_window_ids() const = 0;
  // The id of every tactics board, in list order.
  virtual std::vector<std::uint64_t> tactics_board_ids() const = 0;
  // True when a renderer window's playback asks for continuous frames (its needs_repaint flag),
  // looking through the windows in order and stopping at the first.
  virtual bool renderer_needs_repaint() const = 0;
};

// The collaboration session's shared state, as far as the frame start touches it.
class SessionRepaintTarget {
 public:
  virtual ~SessionRepaintTarget() = default;
  // Under the session state's lock: stores `hook` when no hook is installed yet; an installed hook
  // is never replaced.
  virtual void install_repaint_hook_once(std::function<void()> hook) = 0;
};

// The command palette's state, as the palette shortcut changes it.
class PaletteControl {
 public:
  virtual ~PaletteControl() = default;
  virtual bool is_open() const = 0;
  // `open` and `filter_off` become false.
  virtual void close() = 0;
  virtual bool has_ship_list() const = 0;
  // Builds the ship list from the current build's game parameters; does nothing without game data.
  virtual void build_ship_list_from_current_build() = 0;
  // The command list with its opening values: no mode, open, filtering on, text cleared, first entry selected.
  virtual void open_at_command_list() = 0;
  // Releases the palette widget's stored text and clears its flag.
  virtual void clear_widget_memory() = 0;
};

// One realtime armor viewer window: its identifying text and the open flag that the window's own code
// clears when the user closes it. The viewer itself belongs to the armor view.
struct ArmorViewerWindow {
  std::shared_ptr<const std::string> id_text;
  std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<void> viewer;
};
using ArmorViewerHandle = util::threads::Shared<ArmorViewerWindow>;

struct FramePorts {
  std::shared_ptr<SecondaryWindows> windows;
  std::shared_ptr<SessionRepaintTarget> session;
  std::shared_ptr<PaletteControl> palette;
  // Sends the new debug mode to the background replay parser when one runs; a parser that has gone
  // is ignored.
  std::function<void(bool debug_mode)> send_parser_debug_mode;
  // The Twitch client's flag: the stored token is known to be invalid or expired.
  std::function<bool()> twitch_token_invalid;
  // Draws one realtime armor viewer window in its own viewport.
  std::function<void(const ArmorViewerHandle&)> show_armor_viewer_window;
};

}  // namespace quillhaven::app::frame
