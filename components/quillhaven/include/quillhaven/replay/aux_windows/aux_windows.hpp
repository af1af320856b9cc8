#pragma once
// The floating windows beside the main dock that the frame shows again every frame: text viewers of game
// files (text or a picture) and realtime armor viewers that follow one ship of a playing replay.

#include "quillhaven/app/frame/ports.hpp"
#include "quillhaven/armor_common/armor_viewer_state/armor_viewer_state.hpp"
#include "quillhaven/replay/realtime_armor_viewer/realtime_armor_viewer.hpp"
#include "quillhaven/util/threads/shared.hpp"
#include "quillhaven/util/threads/wakeup.hpp"
#include "quillhaven_config/settings/store.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillhaven::replay::session_steps {
struct PlaintextViewer;
}

namespace quillhaven::replay::aux_windows {

namespace cfg = quillhaven_config::settings;

struct TextFile {
  std::string text;  // editable in memory; never written back
  std::string kind;  // the file's extension, for colouring
};
struct ImageFile {
  std::vector<std::uint8_t> bytes;
};
using TextViewerContent = std::variant<TextFile, ImageFile>;

// One text viewer window: its name is its title and identity.
struct TextViewer {
  std::shared_ptr<const std::string> name;
  util::threads::Shared<TextViewerContent> content;
  std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(true);

  static TextViewer create(std::string name, TextViewerContent content);
};

// A picture on the GPU, as ImGui draws it.
struct ShownImage {
  void* texture = nullptr;
  int width = 0;
  int height = 0;
};

// Decodes pictures once per address and keeps them on the GPU until forgotten.
class ImageTextures {
 public:
  virtual ~ImageTextures() = default;
  // The picture of `bytes` under `uri`; a second call with the same address gives the first result.
  virtual std::expected<ShownImage, std::string> image(const std::string& uri, std::span<const std::uint8_t> bytes) = 0;
  virtual void forget(const std::string& uri) = 0;
};

// Draws the content: a picture under "bytes://" and the name, or the text in a scrolling editor.
// Without textures a picture is reported as not shown.
void text_viewer_viewport_ui(TextViewerContent& content, const std::string& name, ImageTextures* textures);
// Shows the viewer's window for this frame; its close button clears the open flag.
void show_plaintext_viewer_window(const TextViewer& viewer, const std::shared_ptr<ImageTextures>& textures);
// The frame's entry for the viewer: shown every frame, dropped once closed.
session_steps::PlaintextViewer plaintext_viewer(TextViewer viewer, std::shared_ptr<ImageTextures> textures);

// What a realtime armor viewer is opened for.
struct RealtimeArmorRequest {
  std::optional<std::string> ship_param_id;  // the ship's game parameter ("PASB017")
  std::string ship_name;
  std::string player_name;
  std::shared_ptr<const void> replay;  // the playing replay's shared data
  std::uint32_t entity_id = 0;
  std::vector<std::uint32_t> followed_ids;  // further entities the view follows (shooters, shells)
};

using realtime_armor_viewer::realtime_armor_title;
using realtime_armor_viewer::RealtimeArmorHandle;
using realtime_armor_viewer::RealtimeArmorViewer;

// A viewer for the request. `has_ship` tells whether a game parameter id is known; an unknown ship leaves
// the pane without one.
RealtimeArmorViewer create_realtime_armor_viewer(RealtimeArmorRequest request,
                                                 const std::function<bool(std::string_view)>& has_ship,
                                                 std::shared_ptr<cfg::Guarded<cfg::WindowSizes>> window_sizes);

// Where and how large the window opens: the saved `ArmorViewer` geometry, else 900 x 700 points.
struct WindowPlacement {
  float width = 900.0F;
  float height = 700.0F;
  std::optional<std::array<float, 2>> position;
  bool fullscreen = false;
  bool maximized = false;  // only when not full screen
};
WindowPlacement armor_window_placement(const cfg::WindowSizes& sizes);
inline constexpr float kArmorWindowMinWidth = 600.0F;
inline constexpr float kArmorWindowMinHeight = 400.0F;

// The 3D area's armor view inside the window; none: the area shows only its placeholders.
using RealtimeArmorContent = std::function<void(RealtimeArmorViewer&)>;

// What the GUI library reports of the viewer's window this frame.
struct ViewportReport {
  bool minimized = false;
  bool close_requested = false;
  std::optional<std::array<float, 2>> inner_size_points;      // none: not known
  std::optional<std::array<float, 2>> outer_position_pixels;  // none: not known
  bool fullscreen = false;
  bool maximized = false;
};

// What the window's callback holds: the open flag, where its geometry goes on close, the viewer, and the
// repaint requests of its own window and of the parent (main) window.
struct RealtimeArmorWindowState {
  std::shared_ptr<std::atomic<bool>> open;
  std::shared_ptr<cfg::Guarded<cfg::WindowSizes>> window_sizes;
  std::shared_ptr<util::threads::Wakeup> persist_signal;
  RealtimeArmorHandle viewer;
  std::function<void()> repaint_self;
  std::function<void()> repaint_parent;
};

// One frame of the window's body: nothing while minimized; on a close request the geometry goes under
// `ArmorViewer`, the persist signal is raised once and `open` is cleared, without the viewer lock;
// otherwise, under the viewer lock, the update, the side panel and the central area, then the repaints
// that splash mode and `repaint_parent_once` ask for.
void realtime_armor_viewport_ui(const RealtimeArmorWindowState& state, const ViewportReport& report,
                                const RealtimeArmorContent& armor_view);

// Shows the viewer's window for this frame unless it was closed; its close button is the close request and
// a collapsed window counts as minimized.
void show_realtime_armor_window(const RealtimeArmorHandle& viewer, const RealtimeArmorContent& content,
                                const std::function<void()>& request_repaint = {});
// The frame's entry for the viewer.
app::frame::ArmorViewerHandle armor_viewer_window(const RealtimeArmorHandle& viewer);
// The frame's step that shows such entries, for `FramePorts::show_armor_viewer_window`. Both the window's
// own and the parent's repaint go through `request_repaint`: the windows share the main window's context.
std::function<void(const app::frame::ArmorViewerHandle&)> armor_window_step(RealtimeArmorContent content,
                                                                            std::function<void()> request_repaint = {});

// ImGui's window name: the visible title and an id from its text, so that outside text never forms the id.
std::string window_name(std::string_view title, std::string_view kind);

}  // namespace quillhaven::replay::aux_windows
