#pragma once
// The system's file clipboard as the frame loop's `FilesSink`. The host's clipboard is opened with the first
// file list, so a session that copies none opens no connection; one that cannot be opened is not tried again
// and the lists go on as text. GUI thread only.

#include "qh_platform/file_clipboard.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace quillhaven::app::clipboard {

class SystemFileClipboard {
 public:
  using Opener = std::function<std::expected<std::unique_ptr<qh_platform::FileClipboard>, std::string>()>;
  // `open` empty: the X11 host on $DISPLAY.
  explicit SystemFileClipboard(Opener open = {});
  // True once the files are on the clipboard as a file list.
  bool set_files(std::span<const std::filesystem::path> files);

 private:
  Opener open_;
  std::unique_ptr<qh_platform::FileClipboard> clipboard_;
  bool unavailable_ = false;
};

}  // namespace quillhaven::app::clipboard
