#pragma once
// The native window with its OpenGL 3 context and Dear ImGui frame loop.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillhaven {

struct WindowOptions {
  std::string title = "Quillhaven";
  int width = 1280;
  int height = 800;
  int min_width = 600;
  int min_height = 400;
  bool visible = true;
};

// RGBA pixels of the back buffer, top row first.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

class Window {
 public:
  static std::expected<std::unique_ptr<Window>, std::string> open(const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool should_close() const;
  // Polls events, runs `draw` inside one ImGui frame and presents it. With `capture`, the frame's
  // pixels are read back before they are presented.
  void frame(const std::function<void()>& draw, Screenshot* capture = nullptr);

 private:
  struct Impl;
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillhaven
