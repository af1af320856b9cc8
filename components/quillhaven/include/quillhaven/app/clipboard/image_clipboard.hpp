#pragma once
// Copying a part of the window as an image. A requester asks the frame loop for a screenshot of the next
// frame (`ScreenshotMailbox`); the frame after that sees it as this frame's screenshot, cuts its region out
// (`crop_rgba`, in pixels) and hands the PNG to an `ImageClipboard`. GUI thread only.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillhaven::app::clipboard {

// RGBA pixels, top row first.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  bool operator==(const RgbaImage&) const = default;
};

// Between the requester, the frame loop and the frame that uses the screenshot.
class ScreenshotMailbox {
 public:
  // Asks for the pixels of the next frame; a second request before then asks once.
  void request() { requested_ = true; }
  // The frame loop, before a frame: true once per request, and the frame's pixels are to be delivered.
  bool take_request();
  // The frame loop, after the frame was rendered: the frame's pixels, seen by the next frame.
  void deliver(RgbaImage shot);
  // The frame loop, at the start of each frame: what was delivered becomes this frame's screenshot, and the
  // last frame's goes.
  void begin_frame();
  // While the frame to be captured is drawn: the picture is to hold only the ImGui window `window_id` (an
  // ImGuiID) and what lies under it, so that nothing drawn over it (a toast, a popup) is in it. Each frame
  // starts with the whole frame.
  void capture_up_to_window(std::uint32_t window_id) { top_window_ = window_id; }
  // The frame loop, once the frame is drawn: that window, or 0 for the whole frame.
  [[nodiscard]] std::uint32_t top_window() const { return top_window_; }
  // The screenshot that arrived for this frame, if any.
  [[nodiscard]] const RgbaImage* this_frame() const { return current_ ? &*current_ : nullptr; }
  // True while a request or a delivered screenshot waits for a frame: the frame loop draws one for it.
  [[nodiscard]] bool wants_frame() const { return requested_ || delivered_.has_value(); }

 private:
  bool requested_ = false;
  std::uint32_t top_window_ = 0;
  std::optional<RgbaImage> delivered_;
  std::optional<RgbaImage> current_;
};

// A rectangle in points: [min_x, max_x) x [min_y, max_y).
struct PointRect {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

// The region of `image` under `rect` scaled by `pixels_per_point`, clamped to the image: a rectangle partly
// outside keeps its inner part, one wholly outside (or empty) gives none.
[[nodiscard]] std::optional<RgbaImage> crop_rgba(const RgbaImage& image, PointRect rect, float pixels_per_point);

// The image as PNG bytes; an error text when it cannot be encoded (no pixels, a size that does not match).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_png(const RgbaImage& image);

class ImageClipboard {
 public:
  virtual ~ImageClipboard() = default;
  // Offers the PNG on the system clipboard; the error says why not.
  [[nodiscard]] virtual std::expected<void, std::string> set_png(const std::vector<std::uint8_t>& png) = 0;
};

// The X clipboard through xclip, started from its absolute path with an argument vector and the PNG on
// its input. Without xclip nothing is copied, and the log says so once.
class XclipImageClipboard final : public ImageClipboard {
 public:
  // `program` empty: xclip is looked for in the absolute folders of PATH, then in /usr/bin. A program that is
  // not an executable file at an absolute path counts as missing.
  explicit XclipImageClipboard(std::filesystem::path program = {});
  [[nodiscard]] std::expected<void, std::string> set_png(const std::vector<std::uint8_t>& png) override;
  [[nodiscard]] const std::filesystem::path& program() const { return program_; }

 private:
  std::filesystem::path program_;  // empty when there is none
  bool missing_logged_ = false;
};

// xclip's absolute path, or empty: the first executable regular file named xclip in an absolute folder of
// `path_variable`, else /usr/bin/xclip when it is one.
[[nodiscard]] std::filesystem::path find_xclip(const char* path_variable);

}  // namespace quillhaven::app::clipboard
