#pragma once
// The clipboard for background threads. The window system's clipboard belongs to the GUI thread, so a
// thread that wants text or files on it holds a `ClipboardPort`: the program's port queues the request and
// the frame loop applies it on the GUI thread, oldest first, and then tells the requester whether it took.

#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace quillhaven::app::clipboard {

// Runs once a request was applied or refused: true when the clipboard now holds it. It runs on the GUI
// thread (or on the caller's, for a port that applies at once), so it must only post to thread-safe places.
using Done = std::function<void(bool set)>;

class ClipboardPort {
 public:
  virtual ~ClipboardPort() = default;
  virtual void set_text(std::string text, Done done = {}) = 0;
  // The files as one list, in the forms file managers and chat programs paste as files; where the system
  // takes no file list, as "text/uri-list" text.
  virtual void set_files(std::vector<std::filesystem::path> files, Done done = {}) = 0;
};

// "file://" addresses of the absolute paths, percent-encoded, each followed by CRLF.
[[nodiscard]] std::string file_uri_list(std::span<const std::filesystem::path> files);

// Puts text on the GUI's clipboard; false when there is none to put it on. GUI thread only.
using ClipboardSink = std::function<bool(const std::string& text)>;
// Puts files on the system clipboard as a file list; false when it cannot, and the text sink gets their
// `file_uri_list` instead. GUI thread only.
using FilesSink = std::function<bool(std::span<const std::filesystem::path> files)>;

// The program's port: any thread may post; `drain` applies on the GUI thread.
class ClipboardHandoff final : public ClipboardPort {
 public:
  // `wake` is the GUI repainted after a post, so an idle frame loop still drains it.
  explicit ClipboardHandoff(util::ui_channel::GuiHandle wake = nullptr);
  // The GUI may come up after the port is handed out; the frame step names it.
  void set_wake(util::ui_channel::GuiHandle wake);

  void set_text(std::string text, Done done = {}) override;
  void set_files(std::vector<std::filesystem::path> files, Done done = {}) override;

  // GUI thread, once per frame: applies every queued request in order and runs its `done`; the number
  // applied. Only the last text stays on the clipboard, but each requester learns that its own was set.
  std::size_t drain(const ClipboardSink& sink, const FilesSink& files = {});
  [[nodiscard]] std::size_t pending() const;

 private:
  struct Request {
    std::string text;
    std::vector<std::filesystem::path> files;  // empty for a text
    Done done;
  };
  void post(Request request);

  mutable std::mutex mutex_;
  util::ui_channel::GuiHandle wake_;
  std::deque<Request> queue_;
};

// Applies at once on the calling thread: for code on the GUI thread, and for tests.
class DirectClipboard final : public ClipboardPort {
 public:
  explicit DirectClipboard(ClipboardSink sink, FilesSink files = {})
      : sink_(std::move(sink)), files_(std::move(files)) {}
  void set_text(std::string text, Done done = {}) override;
  void set_files(std::vector<std::filesystem::path> files, Done done = {}) override;

 private:
  ClipboardSink sink_;
  FilesSink files_;
};

}  // namespace quillhaven::app::clipboard
