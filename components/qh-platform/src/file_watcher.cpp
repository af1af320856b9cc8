/*
 * Reports changes in one folder through inotify. watch_folder opens the descriptor and registers
 * the folder, then hands both to a watcher that closes the descriptor when destroyed. Each wait
 * polls once, reads one buffer of packed events and turns them into FileChange entries in kernel
 * order.
 */
#include "qh_platform/file_watcher.hpp"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>

namespace qh_platform {
namespace {

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

class InotifyWatcher final : public FileWatcher {
 public:
  InotifyWatcher(int fd, std::filesystem::path folder) : fd_(fd), folder_(std::move(folder)) {}
  ~InotifyWatcher() override { ::close(fd_); }
  InotifyWatcher(const InotifyWatcher&) = delete;
  InotifyWatcher& operator=(const InotifyWatcher&) = delete;

  [[nodiscard]] std::expected<std::vector<FileChange>, std::string> wait_for_changes(
      std::chrono::milliseconds timeout) override {
    std::vector<FileChange> changes;
    pollfd pfd{fd_, POLLIN, 0};
    // A timeout of zero returns at once and a negative one waits without limit.
    const int ready = ::poll(&pfd, 1, static_cast<int>(timeout.count()));
    if (ready < 0) {
      // A signal ends the wait early with an empty list, so an empty result does not prove that
      // the full timeout has passed.
      if (errno == EINTR) return changes;
      return std::unexpected(errno_text("cannot wait for folder changes"));
    }
    if (ready == 0) return changes;
    // Events that do not fit stay queued in the kernel for the next call.
    alignas(inotify_event) std::array<char, 16384> buffer{};
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EAGAIN || errno == EINTR) return changes;
      return std::unexpected(errno_text("cannot read folder changes"));
    }
    std::size_t offset = 0;
    // The kernel hands whole events; each one's name length is checked against what was read.
    while (offset + sizeof(inotify_event) <= static_cast<std::size_t>(got)) {
      inotify_event event{};
      std::memcpy(&event, buffer.data() + offset, sizeof(event));
      // Events vary in size: a 16-byte header plus the padded name, so a name field of 16 bytes
      // puts the next event 32 bytes further on.
      const std::size_t total = sizeof(inotify_event) + event.len;
      if (offset + total > static_cast<std::size_t>(got)) break;
      const char* name = buffer.data() + offset + sizeof(inotify_event);
      offset += total;
      // An event without a name is not about an entry in the folder, so there is no path to
      // report.
      if (event.len == 0) continue;
      // The name field is padded with NUL bytes, which strnlen cuts off.
      const std::filesystem::path path = folder_ / std::string(name, ::strnlen(name, event.len));
      if (event.mask & IN_CREATE) changes.push_back({FileChange::Kind::Created, path});
      // Writing a file and closing it raises separate events, so one save can give several
      // Modified entries.
      if (event.mask & (IN_MODIFY | IN_CLOSE_WRITE)) changes.push_back({FileChange::Kind::Modified, path});
      if (event.mask & IN_DELETE) changes.push_back({FileChange::Kind::Removed, path});
      if (event.mask & IN_MOVED_TO) changes.push_back({FileChange::Kind::MovedIn, path});
      if (event.mask & IN_MOVED_FROM) changes.push_back({FileChange::Kind::MovedOut, path});
    }
    return changes;
  }

 private:
  int fd_;
  std::filesystem::path folder_;
};

}  // namespace

std::expected<std::unique_ptr<FileWatcher>, std::string> watch_folder(const std::filesystem::path& folder) {
  // With IN_NONBLOCK a read that finds nothing returns EAGAIN, which the watcher treats as no
  // changes.
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text("cannot start watching folders"));
  constexpr std::uint32_t kMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM;
  if (::inotify_add_watch(fd, folder.c_str(), kMask) < 0) {
    auto error = errno_text(("cannot watch " + folder.string()).c_str());
    ::close(fd);
    return std::unexpected(error);
  }
  return std::make_unique<InotifyWatcher>(fd, folder);
}

}  // namespace qh_platform
