/*
 * Puts file lists on the system clipboard through a connection opened at the first use and kept
 * for later ones.
 */
#include "quillhaven/app/clipboard/system_files.hpp"

#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>

namespace quillhaven::app::clipboard {

SystemFileClipboard::SystemFileClipboard(Opener open) : open_(std::move(open)) {
  // Without an opener from the caller, the X11 clipboard is used.
  if (!open_) open_ = [] { return qh_platform::open_x11_file_clipboard(); };
}

bool SystemFileClipboard::set_files(std::span<const std::filesystem::path> files) {
  if (unavailable_) return false;
  const auto log = krev_core::logging::get("quillhaven::clipboard");
  if (!clipboard_) {
    auto opened = open_();
    if (!opened || !*opened) {
      // A failed opening is remembered: later calls return false at once, with no new attempt or
      // warning.
      unavailable_ = true;
      log->warn("files go on the clipboard as text: {}", opened ? "no clipboard" : opened.error());
      return false;
    }
    clipboard_ = std::move(*opened);
  }
  auto set = clipboard_->set_files(files);
  if (!set) log->warn("the file list was not put on the clipboard: {}", set.error());
  return set.has_value();
}

}  // namespace quillhaven::app::clipboard
