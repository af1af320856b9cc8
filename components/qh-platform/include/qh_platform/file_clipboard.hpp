#pragma once
// Files on the system clipboard, in the forms that file managers and chat programs paste as files. The
// interface is what a host gives; the X11 host serves the clipboard from a connection and a thread of its own,
// so that pasting never waits for the GUI's frame loop.

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qh_platform {

class FileClipboard {
 public:
  virtual ~FileClipboard() = default;
  // Offers `files` for pasting until another program takes the clipboard; the error says why not.
  [[nodiscard]] virtual std::expected<void, std::string> set_files(std::span<const std::filesystem::path> files) = 0;
};

// "file://" address of the absolute path, every byte but letters, digits, "-._~" and "/" percent-encoded.
[[nodiscard]] std::string file_uri(const std::filesystem::path& file);

// One form of the clipboard's content: the X target (a MIME type or an X text type) and its bytes.
struct ClipboardOffer {
  std::string target;
  std::string bytes;
  bool operator==(const ClipboardOffer&) const = default;
};

// What the clipboard holds for `files`, the preferred form first: "text/uri-list" (each address followed by
// CRLF), "x-special/gnome-copied-files" ("copy", then one address a line) and the URI list again as the text
// types UTF8_STRING and STRING (plain ASCII once encoded), for a paste into a text field.
[[nodiscard]] std::vector<ClipboardOffer> file_clipboard_offers(std::span<const std::filesystem::path> files);

// How long `set_files` waits for the X server to confirm the clipboard is ours.
inline constexpr std::chrono::seconds kClipboardClaimTimeout{3};

// The X11 host on `display_name` (empty: $DISPLAY); an error when no display can be opened.
[[nodiscard]] std::expected<std::unique_ptr<FileClipboard>, std::string> open_x11_file_clipboard(
    const std::string& display_name = {});

}  // namespace qh_platform
