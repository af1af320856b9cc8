#pragma once
// The Twitch chat monitor: every 120 s it reads who is in the watched channel's chat, keeps 30 minutes of
// sightings in memory for the user interface and 30 days in the table twitch_observation, and validates the
// stored token. The settings tab reaches it through a bounded update channel.

#include "krev_core/instant.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/task/twitch/twitch_api.hpp"
#include "quillhaven_config/db/pool.hpp"
#include "quillhaven_config/settings/types.hpp"
#include "quillhaven_viewmodel/stream_sniper/stream_sniper.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quillhaven::task::twitch {

namespace cfg = quillhaven_config::settings;

inline constexpr std::chrono::seconds TWITCH_POLL_INTERVAL{120};
inline constexpr std::int64_t SIGHTING_MEMORY_SECONDS = 1800;
inline constexpr std::int64_t OBSERVATION_KEEP_SECONDS = 2'592'000;

// Shared between the monitor and the frame, which reads it every frame; the monitor holds the write lock
// only for a change, never across a request or a database call.
struct TwitchState {
  mutable std::shared_mutex lock;
  std::optional<UserToken> user_token;
  bool token_invalid = false;
  krev_data_mgr::http::ClientHandle client;
  quillhaven_viewmodel::stream_sniper::TwitchObservations sightings;
};

struct MonitoredChannel {
  std::string name;
  bool operator==(const MonitoredChannel&) const = default;
};
using TwitchUpdate = std::variant<cfg::Token, MonitoredChannel>;

namespace detail {
struct UpdateChannel {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::deque<TwitchUpdate> queue;
  std::size_t capacity = 0;
  std::size_t senders = 0;
  bool receiver_gone = false;
};
}  // namespace detail

// The sending end; copies share the channel, which closes for the receiver when the last copy goes.
class TwitchUpdateSender {
 public:
  explicit TwitchUpdateSender(std::shared_ptr<detail::UpdateChannel> channel);
  TwitchUpdateSender(const TwitchUpdateSender& other);
  TwitchUpdateSender(TwitchUpdateSender&& other) noexcept = default;
  TwitchUpdateSender& operator=(const TwitchUpdateSender&) = delete;
  ~TwitchUpdateSender();
  enum class Sent : std::uint8_t { Sent, Full, Closed };
  // Never waits.
  Sent try_send(TwitchUpdate update) const;

 private:
  std::shared_ptr<detail::UpdateChannel> channel_;
};

class TwitchUpdateReceiver {
 public:
  explicit TwitchUpdateReceiver(std::shared_ptr<detail::UpdateChannel> channel) : channel_(std::move(channel)) {}
  TwitchUpdateReceiver(TwitchUpdateReceiver&&) = default;
  ~TwitchUpdateReceiver();
  enum class Received : std::uint8_t { Update, Timeout, Closed, Stopped };
  // Waits until an update is there (moved into `update`), `deadline` passes or `stop` is requested. Once every
  // sender is gone and the queue is empty it answers Closed at once, every time.
  Received receive_until(std::chrono::steady_clock::time_point deadline, TwitchUpdate& update, std::stop_token stop);

 private:
  std::shared_ptr<detail::UpdateChannel> channel_;
};

std::pair<TwitchUpdateSender, TwitchUpdateReceiver> twitch_update_channel(std::size_t capacity = 16);

// What ends one wait of the monitor.
enum class Woken : std::uint8_t { Tick, Update, Closed, Stopped };

// The monitor's interval timer: the first tick fires at once, then every period. With a channel the wait
// also ends at its next update or at its closing.
class MonitorTimer {
 public:
  virtual ~MonitorTimer() = default;
  virtual Woken wait(TwitchUpdateReceiver* updates, TwitchUpdate& update) = 0;
};

// The real timer on the steady clock, ended by `stop`.
class IntervalTimer final : public MonitorTimer {
 public:
  IntervalTimer(std::chrono::steady_clock::duration period, std::stop_token stop);
  Woken wait(TwitchUpdateReceiver* updates, TwitchUpdate& update) override;

 private:
  std::chrono::steady_clock::duration period_;
  std::stop_token stop_;
  std::chrono::steady_clock::time_point next_;
};

// Stores one poll's logins at `now` (Unix seconds) in one transaction, then prunes rows older than 30 days.
// Failures are logged as warnings (target quillhaven::task::networking).
void persist_twitch_observations(const quillhaven_config::db::DbPool& pool, std::span<const std::string> logins,
                                 std::int64_t now);

// Validates `token`; the outcome goes into the state (a failure sets token_invalid and keeps the old token).
void validate_twitch_token(TwitchState& state, const TwitchEndpoints& endpoints, const cfg::Token& token,
                           std::stop_token stop, std::chrono::system_clock::time_point now);

struct MonitorServices {
  TwitchEndpoints endpoints;
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
  std::function<void()> repaint;
  std::optional<quillhaven_config::db::DbPool> pool;
  std::stop_token stop;
};

// The monitor's steps; run_twitch_monitor drives them, tests call them one by one.
class TwitchMonitor {
 public:
  TwitchMonitor(std::string channel_login, std::shared_ptr<TwitchState> state, MonitorServices services);

  void start(const std::optional<cfg::Token>& stored_token);
  void tick();
  void on_update(const TwitchUpdate& update);
  // Forgets sightings 1800 s old or older.
  void prune();

  const std::optional<std::string>& broadcaster_id() const { return broadcaster_id_; }

 private:
  TwitchApi api() const;
  std::optional<UserToken> current_token() const;
  void resolve_channel(std::string_view login);
  void poll_and_record();

  std::string channel_login_;
  std::shared_ptr<TwitchState> state_;
  MonitorServices services_;
  std::optional<std::string> broadcaster_id_;
};

// The monitor's loop: start, then one cycle per tick or update, pruning after each. It returns only when
// the timer reports a stop. Once every sender is gone it stops listening to the channel and keeps ticking.
void run_twitch_monitor(TwitchMonitor& monitor, const std::optional<cfg::Token>& stored_token,
                        TwitchUpdateReceiver updates, MonitorTimer& timer);

}  // namespace quillhaven::task::twitch

namespace quillhaven::task::twitch {

// The working state's handle on the Twitch monitor: its shared state, the settings tab's update sender
// (none until the monitor runs) and the stop of its thread, requested when this handle goes.
class TwitchClient {
 public:
  TwitchClient() = default;
  TwitchClient(const TwitchClient&) = delete;
  TwitchClient& operator=(const TwitchClient&) = delete;
  ~TwitchClient() { stop.request_stop(); }

  std::shared_ptr<twitch::TwitchState> state = std::make_shared<twitch::TwitchState>();
  std::optional<twitch::TwitchUpdateSender> updates;
  std::stop_source stop;
};

}  // namespace quillhaven::task::twitch

namespace quillhaven::task::twitch {

// The working state's Twitch handle, made on first use with the default client.
twitch::TwitchClient& ensure_twitch_client(state::tab_state::TabState& state);
// Replaces the Twitch HTTP client with one that takes the proxy and bypass list of `proxied`, a client
// built for the configured proxy; the Twitch client's own limits stay.
void use_proxied_twitch_client(state::tab_state::TabState& state, const krev_data_mgr::http::HttpOptions& proxied);
// The settings' Twitch addresses; an empty one keeps the built-in address.
TwitchEndpoints twitch_endpoints(const cfg::AppSettings& settings);
// Spawns "twitch-monitor" with the settings twitch_monitored_channel and twitch_token, the database pool
// and the GUI's repaint; a second call does nothing. Without `endpoints` the settings' addresses serve.
void start_twitch_monitor(state::tab_state::TabState& state, std::optional<TwitchEndpoints> endpoints = std::nullopt);

}  // namespace quillhaven::task::twitch
