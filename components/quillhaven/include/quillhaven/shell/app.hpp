#pragma once
// The application shell: the dock area of tabs drawn every frame.

#include "quillhaven/shell/window.hpp"

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace quillhaven::shell {

class App {
 public:
  // Draws one frame of the whole interface; called inside an ImGui frame.
  void draw();
};

struct AppHooks {
  // Checks the renderer the window got; an error fails the start.
  std::function<std::expected<void, std::string>(std::string_view renderer)> accept_renderer;
  // Called once the window and its renderer run, before the first frame (the application's construction).
  std::function<void()> app_created;
  // Called once, when the second frame begins.
  std::function<void()> second_frame_begins;
};

// Opens the window and runs the frame loop until it is closed (or the process is asked to
// terminate). A window or renderer that cannot start is the failure text.
[[nodiscard]] std::expected<void, std::string> run_app(const WindowOptions& options, const AppHooks& hooks = {});

}  // namespace quillhaven::shell
