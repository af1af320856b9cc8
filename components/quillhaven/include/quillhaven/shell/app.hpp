#pragma once
// The application shell: the dock area of tabs drawn every frame.

namespace quillhaven {

class App {
 public:
  // Draws one frame of the whole interface; called inside an ImGui frame.
  void draw();
};

// Opens the window and runs the frame loop until it is closed. Returns the process exit code.
int run_app();

}  // namespace quillhaven
