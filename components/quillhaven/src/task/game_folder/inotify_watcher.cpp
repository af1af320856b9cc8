/*
 * Turns the platform's folder changes into FsEvent notifications for a handler. A successful watch
 * opens the platform watcher and starts one thread, which polls, translates each change and calls
 * the handler until the object is destroyed. The handler therefore runs on that thread and not on
 * the one that called watch.
 */
#include "qh_platform/file_watcher.hpp"
#include "quillhaven/task/game_folder/game_folder.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <chrono>
#include <thread>

namespace quillhaven::task::game_folder {
namespace {

using Kind = state::tab_state::FsEvent::Kind;

// A move arrives as separate halves: a path that came in maps to RenameTo, one that left to
// RenameFrom.
Kind kind_of(qh_platform::FileChange::Kind change) {
  switch (change) {
    case qh_platform::FileChange::Kind::Created: return Kind::Create;
    case qh_platform::FileChange::Kind::Modified: return Kind::ModifyData;
    case qh_platform::FileChange::Kind::Removed: return Kind::Remove;
    case qh_platform::FileChange::Kind::MovedIn: return Kind::RenameTo;
    case qh_platform::FileChange::Kind::MovedOut: return Kind::RenameFrom;
  }
  return Kind::Other;
}

// The host's folder notifications, read on a thread of the watcher's own.
class InotifyFsWatcher final : public FsWatcher {
 public:
  explicit InotifyFsWatcher(std::function<void(FsNotification)> handler) : handler_(std::move(handler)) {}
  InotifyFsWatcher(const InotifyFsWatcher&) = delete;
  InotifyFsWatcher& operator=(const InotifyFsWatcher&) = delete;
  // Joining here keeps handler_ alive until the last callback has returned, so the handler must
  // not destroy the watcher from its own thread.
  ~InotifyFsWatcher() override {
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
  }

  std::expected<void, std::string> watch(const std::filesystem::path& folder) override {
    // The thread stays joinable until destruction, so one object watches one folder for life. A
    // failed watch_folder starts no thread and leaves watch free to be called again.
    if (thread_.joinable()) return std::unexpected(std::string("the watcher already watches a folder"));
    auto platform = qh_platform::watch_folder(folder);
    if (!platform) return std::unexpected(std::move(platform.error()));
    thread_ = std::jthread([this, platform = std::move(*platform)](const std::stop_token& stop) {
      util::threads::detail::name_current_thread("file-watcher");
      run(*platform, stop);
    });
    return {};
  }

 private:
  // The wait is short so that a release of the watcher ends the thread promptly.
  static constexpr std::chrono::milliseconds kPoll{100};

  void run(qh_platform::FileWatcher& platform, const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      auto changes = platform.wait_for_changes(kPoll);
      // A failure is passed on and the loop continues; the pause holds a lasting one to about ten
      // reports a second instead of a busy loop.
      if (!changes) {
        handler_(std::unexpected(std::move(changes.error())));
        std::this_thread::sleep_for(kPoll);
        continue;
      }
      for (auto& change : *changes) handler_(state::tab_state::FsEvent{kind_of(change.kind), {std::move(change.path)}});
    }
  }

  std::function<void(FsNotification)> handler_;
  std::jthread thread_;
};

}  // namespace

FsWatcherFactory inotify_watcher_factory() {
  return [](std::function<void(FsNotification)> handler) -> std::expected<std::unique_ptr<FsWatcher>, std::string> {
    return std::make_unique<InotifyFsWatcher>(std::move(handler));
  };
}

}  // namespace quillhaven::task::game_folder
