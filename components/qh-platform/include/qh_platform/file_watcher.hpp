#pragma once
// Change notification for one folder (the replay folder watcher).

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qh_platform {

struct FileChange {
  enum class Kind { Created, Modified, Removed, MovedIn, MovedOut };
  Kind kind;
  std::filesystem::path path;

  bool operator==(const FileChange&) const = default;
};

class FileWatcher {
 public:
  virtual ~FileWatcher() = default;
  // Waits up to `timeout` for changes in the watched folder (not its subfolders) and returns
  // what happened, oldest first; an empty list when nothing did.
  [[nodiscard]] virtual std::expected<std::vector<FileChange>, std::string> wait_for_changes(
      std::chrono::milliseconds timeout) = 0;
};

// Watches `folder` with the host's notification facility (inotify on Linux).
[[nodiscard]] std::expected<std::unique_ptr<FileWatcher>, std::string> watch_folder(
    const std::filesystem::path& folder);

// A watcher that reports what a test pushes into it.
class FakeFileWatcher final : public FileWatcher {
 public:
  void push(FileChange change) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(change));
  }
  [[nodiscard]] std::expected<std::vector<FileChange>, std::string> wait_for_changes(
      std::chrono::milliseconds) override {
    std::lock_guard lock(mutex_);
    return std::exchange(pending_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<FileChange> pending_;
};

}  // namespace qh_platform
