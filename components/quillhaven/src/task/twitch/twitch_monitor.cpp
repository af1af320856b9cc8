#include "quillhaven/task/twitch/twitch_monitor.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <source_location>

namespace quillhaven::task::twitch {
namespace {

using quillhaven_config::db::DbError;

std::shared_ptr<spdlog::logger> log() { return krev_core::logging::get("quillhaven::task::networking"); }

krev_data_mgr::http::ClientHandle default_client() {
  return std::make_shared<const krev_data_mgr::http::Client>(twitch_http_options());
}

bool has_validity_left(const std::optional<UserToken>& token, std::chrono::system_clock::time_point now) {
  if (!token) return false;
  return !token->expires_at || *token->expires_at - now >= std::chrono::seconds(1);
}

}  // namespace

TwitchUpdateSender::TwitchUpdateSender(std::shared_ptr<detail::UpdateChannel> channel) : channel_(std::move(channel)) {
  std::lock_guard lock(channel_->mutex);
  ++channel_->senders;
}

TwitchUpdateSender::TwitchUpdateSender(const TwitchUpdateSender& other) : TwitchUpdateSender(other.channel_) {}

TwitchUpdateSender::~TwitchUpdateSender() {
  if (!channel_) return;
  {
    std::lock_guard lock(channel_->mutex);
    --channel_->senders;
  }
  channel_->wake.notify_all();
}

TwitchUpdateSender::Sent TwitchUpdateSender::try_send(TwitchUpdate update) const {
  {
    std::lock_guard lock(channel_->mutex);
    if (channel_->receiver_gone) return Sent::Closed;
    if (channel_->queue.size() >= channel_->capacity) return Sent::Full;
    channel_->queue.push_back(std::move(update));
  }
  channel_->wake.notify_all();
  return Sent::Sent;
}

TwitchUpdateReceiver::~TwitchUpdateReceiver() {
  if (!channel_) return;
  std::lock_guard lock(channel_->mutex);
  channel_->receiver_gone = true;
  channel_->queue.clear();
}

TwitchUpdateReceiver::Received TwitchUpdateReceiver::receive_until(std::chrono::steady_clock::time_point deadline,
                                                                   TwitchUpdate& update, std::stop_token stop) {
  std::unique_lock lock(channel_->mutex);
  channel_->wake.wait_until(lock, stop, deadline, [&] { return !channel_->queue.empty() || channel_->senders == 0; });
  if (!channel_->queue.empty()) {
    update = std::move(channel_->queue.front());
    channel_->queue.pop_front();
    return Received::Update;
  }
  if (channel_->senders == 0) return Received::Closed;
  if (stop.stop_requested()) return Received::Stopped;
  return Received::Timeout;
}

std::pair<TwitchUpdateSender, TwitchUpdateReceiver> twitch_update_channel(std::size_t capacity) {
  auto channel = std::make_shared<detail::UpdateChannel>();
  channel->capacity = std::max<std::size_t>(capacity, 1);
  return {TwitchUpdateSender(channel), TwitchUpdateReceiver(channel)};
}

IntervalTimer::IntervalTimer(std::chrono::steady_clock::duration period, std::stop_token stop)
    : period_(period), stop_(std::move(stop)), next_(std::chrono::steady_clock::now()) {}

Woken IntervalTimer::wait(TwitchUpdateReceiver* updates, TwitchUpdate& update) {
  if (stop_.stop_requested()) return Woken::Stopped;
  if (updates != nullptr) {
    switch (updates->receive_until(next_, update, stop_)) {
      case TwitchUpdateReceiver::Received::Update: return Woken::Update;
      case TwitchUpdateReceiver::Received::Closed: return Woken::Closed;
      case TwitchUpdateReceiver::Received::Stopped: return Woken::Stopped;
      case TwitchUpdateReceiver::Received::Timeout: break;
    }
  } else {
    std::mutex mutex;
    std::condition_variable_any idle;
    std::unique_lock lock(mutex);
    idle.wait_until(lock, stop_, next_, [] { return false; });
    if (stop_.stop_requested()) return Woken::Stopped;
  }
  next_ = std::chrono::steady_clock::now() + period_;
  return Woken::Tick;
}

void persist_twitch_observations(const quillhaven_config::db::DbPool& pool, std::span<const std::string> logins,
                                 std::int64_t now) {
  if (!logins.empty()) {
    auto stored = [&]() -> std::expected<void, DbError> {
      auto transaction = KREV_TRY(pool.begin());
      for (const std::string& login : logins) {
        auto insert = KREV_TRY(transaction.connection().prepare(
            "INSERT OR IGNORE INTO twitch_observation (login, seen_at) VALUES (?1, ?2)"));
        insert.bind(1, std::string_view(login)).bind(2, now);
        KREV_TRY(insert.execute());
      }
      return transaction.commit();
    }();
    if (!stored) log()->warn("failed to persist twitch observations: {}", stored.error().to_string());
  }
  auto pruned = pool.with_connection([&](quillhaven_config::db::Connection& conn) -> std::expected<void, DbError> {
    auto prune = KREV_TRY(conn.prepare("DELETE FROM twitch_observation WHERE seen_at < ?1"));
    prune.bind(1, now - OBSERVATION_KEEP_SECONDS);
    KREV_TRY(prune.execute());
    return {};
  });
  if (!pruned) log()->warn("failed to prune twitch observations: {}", pruned.error().to_string());
}

void validate_twitch_token(TwitchState& state, const TwitchEndpoints& endpoints, const cfg::Token& token,
                           std::stop_token stop, std::chrono::system_clock::time_point now) {
  TwitchApi api{nullptr, endpoints, std::move(stop)};
  {
    std::shared_lock lock(state.lock);
    api.client = state.client;
  }
  auto validated = validate_token(api, token.oauth_token, now);
  if (!validated) log()->debug("twitch token validation failed: {}", validated.error().to_string());
  std::unique_lock lock(state.lock);
  if (validated) {
    state.user_token = std::move(*validated);
    state.token_invalid = false;
  } else {
    state.token_invalid = true;
  }
}

TwitchMonitor::TwitchMonitor(std::string channel_login, std::shared_ptr<TwitchState> state, MonitorServices services)
    : channel_login_(std::move(channel_login)), state_(std::move(state)), services_(std::move(services)) {}

TwitchApi TwitchMonitor::api() const {
  TwitchApi api{nullptr, services_.endpoints, services_.stop};
  std::shared_lock lock(state_->lock);
  api.client = state_->client;
  return api;
}

std::optional<UserToken> TwitchMonitor::current_token() const {
  std::shared_lock lock(state_->lock);
  return state_->user_token;
}

void TwitchMonitor::resolve_channel(std::string_view login) {
  const auto token = current_token();
  if (!token) return;
  // An empty login is the token owner's own channel, as at start.
  if (login.empty()) {
    broadcaster_id_ = token->user_id;
    return;
  }
  auto found = lookup_user_id(api(), login, *token);
  if (!found) {
    log()->debug("twitch user lookup failed: {}", found.error().to_string());
  } else if (*found) {
    broadcaster_id_ = std::move(**found);
  }
}

void TwitchMonitor::poll_and_record() {
  const auto token = current_token();
  if (!token || !broadcaster_id_) return;
  auto logins = poll_twitch_chatters(api(), *broadcaster_id_, *token);
  if (!logins) {
    log()->debug("twitch chatters poll failed: {}", logins.error().to_string());
    return;
  }
  const krev_core::Instant now = krev_core::Instant::from_time_point(services_.now());
  {
    std::unique_lock lock(state_->lock);
    for (const std::string& login : *logins) state_->sightings[login].insert(now);
  }
  if (services_.repaint) services_.repaint();
  if (services_.pool) persist_twitch_observations(*services_.pool, *logins, now.seconds);
}

void TwitchMonitor::start(const std::optional<cfg::Token>& stored_token) {
  if (stored_token) validate_twitch_token(*state_, services_.endpoints, *stored_token, services_.stop, services_.now());
  const auto token = current_token();
  if (!token) return;
  broadcaster_id_ = token->user_id;
  if (!channel_login_.empty()) resolve_channel(channel_login_);
}

void TwitchMonitor::tick() { poll_and_record(); }

void TwitchMonitor::on_update(const TwitchUpdate& update) {
  if (const auto* token = std::get_if<cfg::Token>(&update)) {
    const bool had_validity = has_validity_left(current_token(), services_.now());
    validate_twitch_token(*state_, services_.endpoints, *token, services_.stop, services_.now());
    poll_and_record();
    if (!had_validity) {
      const auto current = current_token();
      broadcaster_id_ = current ? std::optional(current->user_id) : std::nullopt;
      if (!channel_login_.empty() && current) resolve_channel(channel_login_);
    }
    return;
  }
  // The latest channel is the one a later token re-resolves.
  channel_login_ = std::get<MonitoredChannel>(update).name;
  resolve_channel(channel_login_);
}

void TwitchMonitor::prune() {
  krev_core::Instant cutoff = krev_core::Instant::from_time_point(services_.now());
  cutoff.seconds -= SIGHTING_MEMORY_SECONDS;
  std::unique_lock lock(state_->lock);
  for (auto& [login, times] : state_->sightings) times.erase(times.begin(), times.upper_bound(cutoff));
}

void run_twitch_monitor(TwitchMonitor& monitor, const std::optional<cfg::Token>& stored_token,
                        TwitchUpdateReceiver updates, MonitorTimer& timer) {
  monitor.start(stored_token);
  TwitchUpdateReceiver* listening = &updates;
  for (;;) {
    TwitchUpdate update;
    switch (timer.wait(listening, update)) {
      case Woken::Stopped: return;
      case Woken::Closed:
        // A closed channel answers at once on every wait: listening on would spin.
        log()->debug("twitch update channel closed; polling on the timer alone");
        listening = nullptr;
        continue;
      case Woken::Tick: monitor.tick(); break;
      case Woken::Update: monitor.on_update(update); break;
    }
    monitor.prune();
  }
}

twitch::TwitchClient& ensure_twitch_client(state::tab_state::TabState& state) {
  if (!state.twitch_client) {
    state.twitch_client = std::make_shared<twitch::TwitchClient>();
    state.twitch_client->state->client = default_client();
  }
  return *state.twitch_client;
}

void use_proxied_twitch_client(state::tab_state::TabState& state, const krev_data_mgr::http::HttpOptions& proxied) {
  auto options = twitch_http_options();
  options.proxy = proxied.proxy;
  options.no_proxy = proxied.no_proxy;
  auto client = std::make_shared<const krev_data_mgr::http::Client>(std::move(options));
  TwitchState& twitch = *ensure_twitch_client(state).state;
  std::unique_lock lock(twitch.lock);
  twitch.client = std::move(client);
}

TwitchEndpoints twitch_endpoints(const cfg::AppSettings& settings) {
  TwitchEndpoints endpoints;
  if (!settings.twitch_api_url.empty()) endpoints.helix_base = settings.twitch_api_url;
  if (!settings.twitch_auth_url.empty()) endpoints.validate_url = settings.twitch_auth_url;
  return endpoints;
}

void start_twitch_monitor(state::tab_state::TabState& state, std::optional<TwitchEndpoints> endpoints) {
  twitch::TwitchClient& handle = ensure_twitch_client(state);
  if (handle.updates) return;
  std::string channel;
  std::optional<cfg::Token> token;
  {
    auto lock = state.settings->read();
    const cfg::AppSettings& settings = state.settings->value().settings;
    channel = settings.twitch_monitored_channel;
    token = settings.twitch_token;
    if (!endpoints) endpoints = twitch_endpoints(settings);
  }
  auto [sender, receiver] = twitch_update_channel();
  handle.updates.emplace(sender);
  MonitorServices services;
  services.endpoints = std::move(*endpoints);
  services.repaint = [gui = state.gui_context] {
    if (gui) gui->request_repaint(std::source_location::current());
  };
  services.pool = state.db_pool;
  services.stop = handle.stop.get_token();
  util::threads::spawn_named_thread("twitch-monitor",
                                    [channel = std::move(channel), token = std::move(token), twitch = handle.state,
                                     services = std::move(services), receiver = std::move(receiver)]() mutable {
                                      IntervalTimer timer(TWITCH_POLL_INTERVAL, services.stop);
                                      TwitchMonitor monitor(std::move(channel), std::move(twitch), std::move(services));
                                      run_twitch_monitor(monitor, token, std::move(receiver), timer);
                                    });
}

}  // namespace quillhaven::task::twitch
