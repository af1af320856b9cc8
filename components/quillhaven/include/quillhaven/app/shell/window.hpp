#pragma once
// The native window with its OpenGL 3 context and Dear ImGui frame loop.

#include "quillhaven/state/tab_state/window_geometry.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ImFontAtlas;
namespace quillhaven::app::gui_setup {
struct GuiContext;
}
namespace quillhaven::app::textures {
class TextureChanges;
}

namespace quillhaven::app::shell {

// RGBA pixels, top row first (a screenshot of the back buffer, or an image such as the icon).
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

struct WindowOptions {
  std::string title = "Quillhaven";
  int width = 1280;  // inner size in points
  int height = 800;
  int min_width = 600;
  int min_height = 400;
  std::optional<std::pair<int, int>> position;  // outer position in pixels
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  std::optional<Screenshot> icon;
  // Renders with the software rasteriser, loading no hardware driver.
  bool software_rasteriser = false;
};

class Window {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<Window>, std::string> open(const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool should_close() const;
  void request_close();
  // The renderer the window's OpenGL context runs on (GL_RENDERER).
  std::string renderer_name() const;
  // The window's repaint target, callable from any thread; requests made after the window is gone
  // are dropped.
  util::ui_channel::GuiHandle gui_handle() const;
  // What the program set on the GUI context: fonts, image loaders, styles and options.
  gui_setup::GuiContext& gui_context();
  bool minimised() const;
  // True when input reached the window (keys, mouse, resizing, focus, dropped files) since the last call.
  bool take_input();
  // True while key, character or mouse button events wait for a later frame (a key changes state once per
  // frame, and a click does not share its frame with typing).
  bool has_queued_input() const;
  // The files dropped on the window since the last call, in the order the window system gave them.
  std::vector<std::filesystem::path> take_dropped_files();
  // True when a repaint was asked for now, or a delayed one is due at `now`; the request is used up.
  bool take_repaint_request(std::chrono::steady_clock::time_point now);
  // The time of the earliest delayed repaint asked for, if any.
  std::optional<std::chrono::steady_clock::time_point> repaint_deadline() const;
  // Sleeps until the window system has an event (input, or a wake-up from a repaint request) or
  // `until` passes.
  void wait_events(std::optional<std::chrono::steady_clock::time_point> until);

  // The window's current inner size, outer position and state; call on the GUI thread.
  state::tab_state::MainWindowGeometry geometry() const;

  // Polls events, runs `draw` inside one ImGui frame and presents it. With `capture`, the frame's
  // pixels are read back before they are presented; when `capture_top_window` (asked once the frame is
  // drawn) names an ImGui window, only what lies under that window and the window itself are in them.
  void frame(const std::function<void()>& draw, Screenshot* capture = nullptr,
             const std::function<std::uint32_t()>& capture_top_window = {});
  // The colour the next frames are cleared with (red, green, blue, alpha, each 0 to 1).
  void set_clear_colour(std::array<float, 4> colour);
  // On (the default), a frame draws only what changed since the frame before into a framebuffer that keeps
  // it; off, every frame is drawn whole into the back buffer.
  void set_redraw_changes_only(bool on);
  // Where the program's texture uploads say which textures' pictures changed.
  std::shared_ptr<textures::TextureChanges> texture_changes() const;
  // The pixels the last frame drew (all of the window's when it drew it whole).
  long redrawn_pixels() const;
  // A change of the GUI's fonts (the game's fonts once a build is loaded), made before the next frame, after
  // which the font texture is uploaded again. Fonts cannot change inside a frame.
  using FontChange = std::function<void(gui_setup::GuiContext&, ImFontAtlas&)>;
  void change_fonts(FontChange change);

  // What an input script (input_script.hpp) plays into the window: calls around each frame, keys and
  // characters through the window's own callbacks, the inner size, and the pixels of the frame just rendered.
  void set_frame_hooks(std::function<void()> before_new_frame, std::function<void()> after_render);
  void send_key(int key, int action, int mods);
  void send_character(unsigned int codepoint);
  void set_size(int width, int height);
  Screenshot read_pixels() const;

  struct Impl;  // the window system's and ImGui's handles

 private:
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillhaven::app::shell
