#include "quillhaven/app/clipboard/clipboard_handoff.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/percent_encode.hpp"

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

void tell(const Done& done, bool set) {
  if (done) done(set);
}

}  // namespace

std::string file_uri_list(std::span<const std::filesystem::path> files) {
  std::string out;
  for (const auto& file : files) {
    out += "file://";
    krev_core::append_percent_encoded(out, std::filesystem::absolute(file).string(), "/");
    out += "\r\n";
  }
  return out;
}

ClipboardHandoff::ClipboardHandoff(util::ui_channel::GuiHandle wake) : wake_(std::move(wake)) {}

void ClipboardHandoff::set_wake(util::ui_channel::GuiHandle wake) {
  const std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

void ClipboardHandoff::set_text(std::string text, Done done) { post({std::move(text), std::move(done)}); }

void ClipboardHandoff::set_files(std::vector<std::filesystem::path> files, Done done) {
  post({file_uri_list(files), std::move(done)});
}

void ClipboardHandoff::post(Request request) {
  util::ui_channel::GuiHandle wake;
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(request));
    wake = wake_;
  }
  if (wake) wake->request_repaint(std::source_location::current());
}

std::size_t ClipboardHandoff::drain(const ClipboardSink& sink) {
  std::deque<Request> taken;
  {
    const std::lock_guard lock(mutex_);
    taken.swap(queue_);
  }
  // Outside the lock: a `done` may post again.
  for (auto& request : taken) tell(request.done, put_on(sink, request.text));
  return taken.size();
}

std::size_t ClipboardHandoff::pending() const {
  const std::lock_guard lock(mutex_);
  return queue_.size();
}

void DirectClipboard::set_text(std::string text, Done done) { tell(done, put_on(sink_, text)); }

void DirectClipboard::set_files(std::vector<std::filesystem::path> files, Done done) {
  tell(done, put_on(sink_, file_uri_list(files)));
}

}  // namespace quillhaven::app::clipboard
