#pragma once
// The replays folder as the working state follows it: the watcher's messages to the user interface and to
// the background replay parser, the channel to that parser, and the platform watcher behind which the
// folder's change notifications arrive.

#include "krev_core/instant.hpp"
#include "quillhaven_config/settings/types.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quillhaven::state::tab_state {

// The watcher's message to the user interface.
struct ReplayFolderEvent {
  struct ReplayCreated {
    std::filesystem::path path;
  };
  struct ReplayModified {
    std::filesystem::path path;
  };
  struct FileRemoved {
    std::filesystem::path path;
  };
  struct PreferencesChanged {};
  struct ArenaInfoCreated {
    std::filesystem::path path;
  };
  // The background parser ended before its channel closed; `reason` says why.
  struct ParserStopped {
    std::string reason;
  };
  std::variant<ReplayCreated, ReplayModified, FileRemoved, PreferencesChanged, ArenaInfoCreated, ParserStopped> value;
};

// A message to the "background-replay-parser" thread.
struct ParserMessage {
  struct ReplayCreated {
    std::filesystem::path path;
  };
  struct ReplayModified {
    std::filesystem::path path;
  };
  struct LiveMatchStarted {
    std::optional<std::filesystem::path> arena_info_path;
    std::filesystem::path replay_path;
    std::optional<std::uint32_t> build;
    std::optional<krev_core::Instant> started_at;
  };
  struct DebugMode {
    bool enabled = false;
  };
  struct Text {
    std::string text;
  };
  // Replaces the export settings the parser started with; the replays it exports from then on use these.
  struct ExportSettings {
    bool auto_export_data = false;
    std::string auto_export_path;
    quillhaven_config::settings::ReplayExportFormat auto_export_format{};
  };
  // The game data of these builds landed (a download): the replays skipped for want of it are parsed now.
  struct BuildDataArrived {
    std::vector<std::uint32_t> builds;
  };
  // A replay left the folder (deleted, or moved away): its record leaves the index.
  struct ReplayRemoved {
    std::filesystem::path path;
  };
  std::variant<ReplayCreated, ReplayModified, LiveMatchStarted, DebugMode, Text, ExportSettings, BuildDataArrived,
               ReplayRemoved>
      value;
};

namespace detail {
struct ParserChannelState {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<ParserMessage> messages;
  std::size_t senders = 0;
  bool receiver_open = true;
};
}  // namespace detail

// The sending end of the unbounded parser channel. Copies count as senders; the receiver sees the channel
// end once every copy is gone. A send never blocks and fails only when the receiver is gone.
class ParserSender {
 public:
  explicit ParserSender(std::shared_ptr<detail::ParserChannelState> state) : state_(std::move(state)) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  ParserSender(const ParserSender& other) : ParserSender(other.state_) {}
  ParserSender(ParserSender&& other) noexcept = default;
  ParserSender& operator=(const ParserSender& other) {
    if (this != &other) *this = ParserSender(other);
    return *this;
  }
  ParserSender& operator=(ParserSender&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~ParserSender() { release(); }

  [[nodiscard]] std::expected<void, ParserMessage> send(ParserMessage message) const {
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_open) return std::unexpected(std::move(message));
      state_->messages.push_back(std::move(message));
    }
    state_->changed.notify_one();
    return {};
  }

 private:
  void release() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      --state_->senders;
    }
    state_->changed.notify_all();
    state_.reset();
  }
  std::shared_ptr<detail::ParserChannelState> state_;
};

// The receiving end; one per channel. Releasing it makes every later send fail.
class ParserReceiver {
 public:
  explicit ParserReceiver(std::shared_ptr<detail::ParserChannelState> state) : state_(std::move(state)) {}
  ParserReceiver(ParserReceiver&&) noexcept = default;
  ParserReceiver& operator=(ParserReceiver&&) = delete;
  ParserReceiver(const ParserReceiver&) = delete;
  ~ParserReceiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_open = false;
    state_->messages.clear();
  }

  // The next message; none once the channel is empty and every sender is gone.
  std::optional<ParserMessage> recv() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return !state_->messages.empty() || state_->senders == 0; });
    return pop();
  }
  // The next message, waiting at most `timeout`; none on a time-out, and none with `ended` set once the
  // channel is empty and every sender is gone.
  std::optional<ParserMessage> recv_for(std::chrono::nanoseconds timeout, bool& ended) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, timeout, [&] { return !state_->messages.empty() || state_->senders == 0; });
    auto message = pop();
    ended = !message && state_->senders == 0;
    return message;
  }
  // The next message without waiting.
  std::optional<ParserMessage> try_recv() {
    std::lock_guard lock(state_->mutex);
    return pop();
  }

 private:
  std::optional<ParserMessage> pop() {
    if (state_->messages.empty()) return std::nullopt;
    ParserMessage message = std::move(state_->messages.front());
    state_->messages.pop_front();
    return message;
  }
  std::shared_ptr<detail::ParserChannelState> state_;
};

inline std::pair<ParserSender, ParserReceiver> parser_channel() {
  auto state = std::make_shared<detail::ParserChannelState>();
  ParserSender sender(state);
  return {std::move(sender), ParserReceiver(std::move(state))};
}

// One change notification of a watched folder, in the platform's terms.
struct FsEvent {
  enum class Kind : std::uint8_t {
    Create,
    RenameTo,    // a rename, carrying the new name
    RenameFrom,  // a rename, carrying the old name
    ModifyData,
    ModifyMetadata,
    ModifyAny,  // a modification whose kind the platform does not tell
    Remove,
    Access,
    Other,
  };
  Kind kind = Kind::Other;
  std::vector<std::filesystem::path> paths;
};
// An event, or the text of a watch error.
using FsNotification = std::expected<FsEvent, std::string>;

// A running platform watcher. It calls its handler on a thread of its own; releasing it stops the
// notifications before the release returns.
class FsWatcher {
 public:
  virtual ~FsWatcher() = default;
  // Watches the folder's own entries (not its subfolders); the error is the platform's text.
  [[nodiscard]] virtual std::expected<void, std::string> watch(const std::filesystem::path& folder) = 0;
};

}  // namespace quillhaven::state::tab_state
