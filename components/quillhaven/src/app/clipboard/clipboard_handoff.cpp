/*
 * Carries clipboard requests from the code that makes them to the code that owns the clipboard.
 * ClipboardHandoff queues them under a mutex and asks the GUI for a repaint; a later drain runs
 * them in order through the sinks it is given. DirectClipboard skips the queue and runs the same
 * helpers at once in the caller. Either way the request's Done, if there is one, is told whether
 * the clipboard was set.
 */
#include "quillhaven/app/clipboard/clipboard_handoff.hpp"

#include "krev_core/logging.hpp"
#include "qh_platform/file_clipboard.hpp"

#include <spdlog/spdlog.h>

#include <exception>
#include <source_location>

namespace quillhaven::app::clipboard {

namespace {

bool put_on(const ClipboardSink& sink, const std::string& text) {
  if (!sink) return false;
  try {
    return sink(text);
  } catch (const std::exception& error) {
    krev_core::logging::get("quillhaven::clipboard")->warn("the clipboard was not set: {}", error.what());
    return false;
  }
}

bool put_files_on(const ClipboardSink& sink, const FilesSink& files_sink,
                  std::span<const std::filesystem::path> files) {
  if (files_sink) {
    try {
      if (files_sink(files)) return true;
    } catch (const std::exception& error) {
      krev_core::logging::get("quillhaven::clipboard")->warn("the file list was not set: {}", error.what());
    }
  }
  // Reached without a file sink, after it returned false and after it threw, so the paths still
  // arrive as text.
  return put_on(sink, file_uri_list(files));
}

void tell(const Done& done, bool set) {
  if (done) done(set);
}

}  // namespace

std::string file_uri_list(std::span<const std::filesystem::path> files) {
  std::string out;
  // Every URI ends in CRLF, the last one too; an empty list gives an empty string.
  for (const auto& file : files) out += qh_platform::file_uri(file) + "\r\n";
  return out;
}

ClipboardHandoff::ClipboardHandoff(util::ui_channel::GuiHandle wake) : wake_(std::move(wake)) {}

void ClipboardHandoff::set_wake(util::ui_channel::GuiHandle wake) {
  const std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

void ClipboardHandoff::set_text(std::string text, Done done) { post({std::move(text), {}, std::move(done)}); }

void ClipboardHandoff::set_files(std::vector<std::filesystem::path> files, Done done) {
  post({{}, std::move(files), std::move(done)});
}

void ClipboardHandoff::post(Request request) {
  util::ui_channel::GuiHandle wake;
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(request));
    // Copied under the lock and called after it, so set_wake cannot change the handle in mid-use
    // and the repaint request runs without the mutex held.
    wake = wake_;
  }
  if (wake) wake->request_repaint(std::source_location::current());
}

std::size_t ClipboardHandoff::drain(const ClipboardSink& sink, const FilesSink& files) {
  std::deque<Request> taken;
  {
    const std::lock_guard lock(mutex_);
    // Requests posted from here on land in the emptied queue and wait for the next drain, so a
    // callback that posts again cannot keep this loop running.
    taken.swap(queue_);
  }
  // Outside the lock: a `done` may post again.
  for (auto& request : taken) {
    const bool set = request.files.empty() ? put_on(sink, request.text) : put_files_on(sink, files, request.files);
    tell(request.done, set);
  }
  return taken.size();
}

std::size_t ClipboardHandoff::pending() const {
  const std::lock_guard lock(mutex_);
  return queue_.size();
}

void DirectClipboard::set_text(std::string text, Done done) { tell(done, put_on(sink_, text)); }

void DirectClipboard::set_files(std::vector<std::filesystem::path> files, Done done) {
  tell(done, put_files_on(sink_, files_, files));
}

}  // namespace quillhaven::app::clipboard
