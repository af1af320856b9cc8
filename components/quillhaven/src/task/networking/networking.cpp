/*
 * Runs the application's network jobs one at a time on a detached background thread and reports
 * their results as events. The GUI side gets a NetworkingHandle: jobs go in through a JobSender
 * into the shared JobQueue, the thread passes each to NetworkingContext, and the outcome comes
 * back over the UI channel. The actual requests sit behind NetworkingPorts, which
 * host_networking_ports fills with the real ones. GitHub clients are set up on the thread before
 * the first job, and the thread ends once the last sender is gone and the queue is empty.
 */
#include "quillhaven/task/networking/networking.hpp"

#include "krev_core/log_span.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/panic.hpp"
#include "krev_data_mgr/constants/lookup.hpp"
#include "quillhaven/data/network/expected_values_fetch.hpp"
#include "quillhaven/data/versioned_constants/constants_files.hpp"
#include "quillhaven/util/threads/thread.hpp"
#include "quillhaven_config/paths.hpp"
#include "quillhaven_viewmodel/proxy/proxy.hpp"

#include <spdlog/spdlog.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>

namespace quillhaven::task::networking {
namespace {

namespace constants = krev_data_mgr::constants;
namespace vc = data::versioned_constants;
using R = NetworkEvent;

constexpr std::string_view kTarget = "quillhaven::task::networking";
// Looked up once and never released: the detached thread still logs its end when the program exits, after the
// logger registry's statics are gone.
const std::shared_ptr<spdlog::logger>& log() {
  static const auto* const logger = new std::shared_ptr<spdlog::logger>(krev_core::logging::get(kTarget));
  return *logger;
}

// Unbounded, many senders, one receiver; closed for senders once the receiver is gone.
class JobQueue {
 public:
  enum class Wait : std::uint8_t { Job, TimedOut, Disconnected };

  // False when the receiver is gone: the job stays with the caller.
  bool push(std::unique_ptr<state::tab_state::NetworkJob>& job) {
    {
      // The check and the push share one lock, so no job can slip in after close_receiver has
      // emptied the queue. The pointer is moved from only on success.
      std::lock_guard lock(mutex_);
      if (!receiving_) return false;
      jobs_.push_back(std::move(job));
    }
    // Sent after the lock is released, so the woken thread does not run straight into a held
    // mutex.
    changed_.notify_one();
    return true;
  }

  // Waiting jobs take precedence over everything else. With two jobs queued and no senders left,
  // the next two calls return Job and only the third returns Disconnected, so work accepted
  // earlier is still done.
  Wait pop_until(std::chrono::steady_clock::time_point deadline, std::unique_ptr<state::tab_state::NetworkJob>& out) {
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wake-ups. With the queue empty, a true result can only
    // mean that no sender is left, and false means the deadline passed.
    const bool ready = changed_.wait_until(lock, deadline, [&] { return !jobs_.empty() || senders_ == 0; });
    if (!jobs_.empty()) {
      out = std::move(jobs_.front());
      jobs_.pop_front();
      return Wait::Job;
    }
    return ready ? Wait::Disconnected : Wait::TimedOut;
  }

  // The count starts at 0, which pop_until reads as disconnected, so the first sender has to exist
  // before the receiver starts waiting.
  void add_sender() {
    std::lock_guard lock(mutex_);
    ++senders_;
  }
  void remove_sender() {
    {
      std::lock_guard lock(mutex_);
      --senders_;
    }
    // Wakes a waiting receiver at once when the last sender goes, instead of letting it sleep
    // until its deadline.
    changed_.notify_all();
  }
  // Jobs still queued go with the receiver.
  void close_receiver() {
    // Declared before the lock, hence destroyed after it: the dropped jobs' destructors run with
    // the mutex free.
    std::deque<std::unique_ptr<state::tab_state::NetworkJob>> dropped;
    std::lock_guard lock(mutex_);
    receiving_ = false;
    dropped.swap(jobs_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<state::tab_state::NetworkJob>> jobs_;
  std::size_t senders_ = 0;
  bool receiving_ = true;
};

// One sender; copies of its shared pointer are the clones, and the last one gone counts it off.
class JobSender final : public state::tab_state::NetworkJobSender {
 public:
  // Registers through queue_, since the parameter has already been moved from.
  explicit JobSender(std::shared_ptr<JobQueue> queue) : queue_(std::move(queue)) { queue_->add_sender(); }
  ~JobSender() override { queue_->remove_sender(); }
  // A copied object would be counted off twice but counted in once, so only the shared pointer to
  // it may be copied.
  JobSender(const JobSender&) = delete;
  JobSender& operator=(const JobSender&) = delete;

  std::unique_ptr<state::tab_state::NetworkJob> send(std::unique_ptr<state::tab_state::NetworkJob> job) override {
    // Null means the job was taken. Otherwise push left it untouched, and the caller gets it back.
    if (queue_->push(job)) return nullptr;
    return job;
  }

 private:
  std::shared_ptr<JobQueue> queue_;
};

// The receiver's end as the thread holds it; closes the queue however the thread ends.
struct JobReceiver {
  explicit JobReceiver(std::shared_ptr<JobQueue> q) : queue(std::move(q)) {}
  // Leaves the source with a null queue, so that destroying a moved-from receiver does not close
  // the queue. This matters because the thread's closure is moved on its way into std::thread.
  JobReceiver(JobReceiver&& other) noexcept : queue(std::move(other.queue)) {}
  JobReceiver(const JobReceiver&) = delete;
  JobReceiver& operator=(const JobReceiver&) = delete;
  JobReceiver& operator=(JobReceiver&&) = delete;
  ~JobReceiver() {
    if (queue) queue->close_receiver();
  }
  std::shared_ptr<JobQueue> queue;
};

// A timeout just starts another wait. The loop ends only on Disconnected, or when an exception
// from the setup or the loop escapes to the thread body.
void networking_thread_main(JobQueue& queue, NetworkingContext& context,
                            const std::function<void()>& setup_github_client) {
  log()->debug("Networking thread started");
  if (setup_github_client) setup_github_client();
  for (;;) {
    std::unique_ptr<state::tab_state::NetworkJob> job;
    switch (queue.pop_until(std::chrono::steady_clock::now() + JOB_WAIT, job)) {
      case JobQueue::Wait::Job: context.handle_job(*job); break;
      case JobQueue::Wait::TimedOut: break;
      case JobQueue::Wait::Disconnected: log()->debug("Networking thread: job channel disconnected, exiting"); return;
    }
  }
}

}  // namespace

NetworkingContext::NetworkingContext(std::optional<ProxyConfig> proxy, NetworkingPorts ports,
                                     util::ui_channel::UiSender<NetworkEvent> events)
    : proxy_(std::move(proxy)), ports_(std::move(ports)), events_(std::move(events)) {}

void NetworkingContext::send(NetworkEvent::Value value) {
  // A closed GUI side hands the event back; the job still ran.
  (void)events_.send(NetworkEvent{std::move(value)});
}

void NetworkingContext::handle_job(const state::tab_state::NetworkJob& job) {
  // The casts are made outside the try block, so the catch block can still tell which kind of job
  // failed and send the matching event.
  const auto* latest = dynamic_cast<const vc::FetchLatestConstants*>(&job);
  const auto* versioned = dynamic_cast<const vc::FetchVersionedConstants*>(&job);
  const bool rating = dynamic_cast<const vc::FetchPersonalRatingData*>(&job) != nullptr;
  const bool release = dynamic_cast<const vc::CheckForAppUpdates*>(&job) != nullptr;
  try {
    // Each handler's entry, with its fields, opens its stretch of the log.
    if (latest) {
      krev_core::logging::log_span(kTarget, "fetch_latest_constants",
                                   {{"current_commit", latest->known_commit.value_or("")}});
      fetch_latest_constants(latest->known_commit);
    } else if (versioned) {
      krev_core::logging::log_span(kTarget, "fetch_versioned_constants",
                                   {{"target_build", versioned->build}, {"version", versioned->version.value_or("")}});
      fetch_versioned_constants(versioned->build, versioned->version);
    } else if (rating) {
      krev_core::logging::log_span(kTarget, "fetch_personal_rating_data");
      fetch_personal_rating_data();
    } else if (release) {
      krev_core::logging::log_span(kTarget, "check_for_app_updates");
      check_for_app_updates();
    } else {
      log()->warn("ignoring a job of an unknown kind");
    }
  } catch (...) {
    // The GUI waits on no job, but a failure it never hears of would leave its state stale.
    const std::string text = util::threads::panic_message(std::current_exception());
    log()->error("networking job panicked: {}", text);
    if (latest) {
      send(R::ConstantsFetchFailed{"failed to fetch constants from GitHub: " + text});
    } else if (versioned) {
      send(R::VersionedConstantsFetchFailed{versioned->build, text});
    } else if (rating) {
      send(R::RatingDataFetchFailed{"failed to fetch PR data: " + text});
    } else if (release) {
      send(R::UpdateCheckFailed{text});
    }
  }
}

void NetworkingContext::fetch_latest_constants(const std::optional<std::string>& current_commit) {
  const auto now = ports_.now ? ports_.now() : std::chrono::steady_clock::now();
  // A clock reading earlier than the last check counts as too soon as well. With an interval of 30
  // minutes, a request after 29 minutes is skipped and one after exactly 30 goes through. A
  // skipped request sends no event.
  if (last_constants_check_ &&
      (now < *last_constants_check_ || now - *last_constants_check_ < CONSTANTS_CHECK_INTERVAL)) {
    log()->debug("Constants check throttled");
    return;
  }
  // Set before the request, so a failed check also waits its 30 minutes.
  last_constants_check_ = now;
  if (!ports_.fetch_latest_constants_file) {
    send(R::ConstantsFetchFailed{"failed to fetch constants from GitHub: not available"});
    return;
  }
  // A view into the caller's string, which lives at least as long as this call.
  std::optional<std::string_view> known;
  if (current_commit) known = *current_commit;
  auto fetched = ports_.fetch_latest_constants_file(known);
  if (!fetched) {
    const std::string message = "failed to fetch constants from GitHub: " + fetched.error();
    log()->warn("{}", message);
    send(R::ConstantsFetchFailed{message});
  } else if (!*fetched) {
    // Success with an empty optional means the known commit is still the latest, so no document
    // comes with it.
    send(R::ConstantsUnchanged{});
  } else {
    send(R::ConstantsFetched{std::move((*fetched)->document), std::move((*fetched)->commit)});
  }
}

void NetworkingContext::fetch_versioned_constants(std::uint32_t target_build,
                                                  const std::optional<std::string>& version) {
  const auto data_dir = ports_.app_data_dir ? ports_.app_data_dir() : std::nullopt;
  // A stored copy that loads makes the request unnecessary. The event's flag tells the two
  // successes apart: true for a copy found on disk, false for one just fetched.
  if (vc::load_versioned_constants_from_disk(data_dir, target_build)) {
    log()->debug("already on disk, skipping fetch");
    send(R::VersionedConstantsReady{target_build, true});
    return;
  }
  // The prefix goes only into the log; the event carries the bare text along with the build it
  // concerns.
  auto fail = [&](const std::string& text, std::string_view what) {
    log()->warn("{}{} (build {})", what, text, target_build);
    send(R::VersionedConstantsFetchFailed{target_build, text});
  };
  if (!ports_.lookup_build_constants) return fail("not available", "failed to fetch versioned constants: ");
  std::optional<std::string_view> wanted;
  if (version) wanted = *version;
  auto found = ports_.lookup_build_constants(target_build, wanted);
  if (!found) return fail(found.error().to_string(), "failed to fetch versioned constants: ");
  // The event promises a file the frame can load: a document that could not be stored is a failure.
  if (auto saved = vc::save_versioned_constants(data_dir, target_build, found->document); !saved) {
    return fail("failed to store the constants of build " + std::to_string(target_build) + ": " + saved.error(), "");
  }
  // The lookup may answer with another build's constants. The document was saved under
  // target_build either way, which is also the build the ready event names and the disk check
  // looks for.
  if (found->build == target_build) {
    log()->debug("fetched exact match from GitHub");
  } else {
    log()->debug("fetched fallback from GitHub (actual_build {})", found->build);
  }
  send(R::VersionedConstantsReady{target_build, false});
}

void NetworkingContext::fetch_personal_rating_data() {
  // Starts out as a failure, so an unset port takes the same path as a failed download.
  std::expected<std::string, std::string> fetched = std::unexpected(std::string("not available"));
  if (ports_.fetch_expected_values) fetched = ports_.fetch_expected_values(proxy_);
  if (!fetched) {
    const std::string message = "failed to fetch PR data: " + fetched.error();
    log()->warn("{}", message);
    send(R::RatingDataFetchFailed{message});
    return;
  }
  send(R::RatingDataFetched{std::vector<std::uint8_t>(fetched->begin(), fetched->end())});
}

void NetworkingContext::check_for_app_updates() {
  if (!ports_.check_for_app_updates) {
    send(R::UpdateCheckFailed{"the release check is not part of this build"});
    return;
  }
  // The port has already mapped its outcome to an event; only the value is passed on.
  send(ports_.check_for_app_updates(proxy_).value);
}

// An unparsable proxy setting is passed over here and gives a direct client. Callers that must
// tell the difference use build_proxied_github_client, which tests the setting first.
constants::RestApiClientHandle make_github_client(const constants::RestApiConfig& config,
                                                  const std::optional<ProxyConfig>& proxy) {
  auto options = constants::default_rest_http_options();
  const auto app = data::network::app_client_options(std::nullopt, data::network::RedirectRule::follow_up_to(10));
  options.user_agent = app.user_agent;
  options.connect_timeout = app.connect_timeout;
  options.read_timeout = data::network::READ_TIMEOUT;
  options.max_redirects = app.max_redirects;
  // Every request of this client goes to one host, so the bypass decision is made once, here.
  const auto host = data::network::url_host(config.base_url);
  // A proxy whose bypass rules cover this host is left out, so the client connects directly.
  if (proxy && data::network::proxy_applies_to_host(proxy->bypass, host)) {
    if (auto parsed = data::network::parse_proxy_setting(*proxy)) options.proxy = std::move(parsed->url);
  }
  return constants::make_http_rest_client(config, std::move(options));
}

// Fails only when the proxy setting cannot be parsed.
std::expected<constants::RestApiClientHandle, krev_core::ErrorReport> build_proxied_github_client(
    const constants::RestApiConfig& config, const ProxyConfig& proxy) {
  if (!data::network::parse_proxy_setting(proxy)) {
    return std::unexpected(krev_core::ErrorReport("the proxy address is not a URI"));
  }
  return make_github_client(config, proxy);
}

// Ends with a client on every path: a proxy setting that cannot be parsed costs a warning and the
// proxy, not the connection.
constants::RestApiClientHandle setup_github_client(const constants::RestApiConfig& config,
                                                   const std::optional<ProxyConfig>& proxy) {
  if (proxy) {
    auto built = build_proxied_github_client(config, *proxy);
    if (built) {
      // Proxy URLs can carry a user name and password, so the address is redacted before it is
      // logged.
      log()->debug("GitHub client is proxied through {}", quillhaven_viewmodel::proxy::redact_proxy_url(proxy->url));
      return std::move(*built);
    }
    log()->warn("failed to build proxied GitHub client, falling back to a direct connection: {}",
                krev_core::format_error_chain(built.error()));
  } else {
    log()->debug("GitHub client is not proxied");
  }
  return make_github_client(config, std::nullopt);
}

namespace {

// The release API's client, set up with the constants repository's when the thread starts; until then
// (and in a thread that never set one up) a direct client serves.
class ReleaseClient {
 public:
  explicit ReleaseClient(data::network::ReleaseSource source) : source_(std::move(source)) {}
  // Needs no lock, because the source does not change after construction.
  const data::network::ReleaseSource& source() const { return source_; }
  void install(constants::RestApiClientHandle client) {
    std::lock_guard lock(mutex_);
    client_ = std::move(client);
  }
  // Builds the direct client at most once and keeps it until install replaces it. The handle is
  // returned by value, so the request itself runs without the mutex.
  constants::RestApiClientHandle current() {
    std::lock_guard lock(mutex_);
    if (!client_) client_ = make_github_client({source_.api_url, source_.owner}, std::nullopt);
    return client_;
  }

 private:
  data::network::ReleaseSource source_;
  std::mutex mutex_;
  constants::RestApiClientHandle client_;
};

// Taken by value so the visitor can move the release record or message out of it. The last branch
// takes every remaining alternative and expects it to have a message.
R::Value release_result(data::network::AppUpdateCheck check) {
  return std::visit(
      [](auto& outcome) -> R::Value {
        using T = std::decay_t<decltype(outcome)>;
        if constexpr (std::is_same_v<T, data::network::AppUpdateCheck::UpdateAvailable>) {
          return R::UpdateAvailable{std::make_unique<const data::network::ReleaseRecord>(std::move(outcome.release))};
        } else if constexpr (std::is_same_v<T, data::network::AppUpdateCheck::UpToDate>) {
          return R::UpToDate{};
        } else {
          return R::UpdateCheckFailed{std::move(outcome.message)};
        }
      },
      check.value);
}

}  // namespace

// An empty setting keeps the built-in address.
ServiceAddresses ServiceAddresses::from_settings(const quillhaven_config::settings::AppSettings& settings) {
  ServiceAddresses addresses;
  if (!settings.constants_api_url.empty()) addresses.constants_api.base_url = settings.constants_api_url;
  if (!settings.expected_values_url.empty()) addresses.expected_values_url = settings.expected_values_url;
  if (!settings.release_api_url.empty()) addresses.release.api_url = settings.release_api_url;
  return addresses;
}

// The setup port and the update check share one ReleaseClient: the first installs the client, the
// second uses it. The shared pointer keeps it alive as long as either port exists.
NetworkingPorts host_networking_ports(ServiceAddresses addresses) {
  NetworkingPorts ports;
  ports.app_data_dir = [] { return quillhaven_config::app_data_dir(); };
  auto release = std::make_shared<ReleaseClient>(addresses.release);
  ports.setup_github_client = [config = addresses.constants_api, release](const std::optional<ProxyConfig>& proxy) {
    auto client = setup_github_client(config, proxy);
    // Passed as a copy, because the same handle may be moved into the release client below.
    constants::RestApiClients::install(client);
    // One client serves both when the releases live at the same API, as they do by default.
    const auto& source = release->source();
    if (source.api_url == config.base_url) {
      release->install(std::move(client));
    } else {
      release->install(make_github_client({source.api_url, source.owner}, proxy));
    }
  };
  // The proxy argument goes unused, since the installed client was already configured with it
  // during setup.
  ports.check_for_app_updates = [release](const std::optional<ProxyConfig>&) {
    const auto client = release->current();
    return NetworkEvent{release_result(
        data::network::check_for_app_updates([&]() -> std::expected<data::network::ReleaseRecord, std::string> {
          auto fetched = data::network::fetch_latest_release(*client, release->source());
          // The error and its causes are flattened to text here, as the check reports failures as
          // plain strings.
          if (!fetched) return std::unexpected(krev_core::format_error_chain(fetched.error()));
          return std::move(*fetched);
        }))};
  };
  ports.fetch_latest_constants_file = [](std::optional<std::string_view> known)
      -> std::expected<std::optional<constants::LatestConstants>, std::string> {
    auto fetched = constants::fetch_latest_constants_file(known);
    if (!fetched) return std::unexpected(fetched.error().to_string());
    return std::move(*fetched);
  };
  ports.lookup_build_constants = [](std::uint32_t build, std::optional<std::string_view> version) {
    return constants::fetch_constants_for_build(build, version);
  };
  ports.fetch_expected_values =
      [url = addresses.expected_values_url](
          const std::optional<ProxyConfig>& proxy) -> std::expected<std::string, std::string> {
    std::optional<std::string> setting;
    if (proxy) setting = proxy->url;
    auto fetched = data::network::fetch_expected_values(setting, url);
    if (!fetched) {
      const auto& error = fetched.error();
      std::vector<std::string_view> causes;
      if (auto cause = error.cause()) causes.push_back(*cause);
      return std::unexpected(krev_core::format_error_chain(error.to_string(), causes));
    }
    return std::move(*fetched);
  };
  return ports;
}

NetworkingHandle start_networking_thread(std::optional<ProxyConfig> proxy, NetworkingPorts ports) {
  auto queue = std::make_shared<JobQueue>();
  auto [events, receiver] = util::ui_channel::ui_channel<NetworkEvent>();
  // The sender must be counted before the thread runs; otherwise its first wait would see zero
  // senders and end the thread at once.
  auto jobs = std::make_shared<JobSender>(queue);
  // Copied out because ports is moved into the closure, and from there into the context, while the
  // setup still has to be called.
  auto setup = ports.setup_github_client;
  auto body = [receiver_end = JobReceiver{queue}, proxy = std::move(proxy), ports = std::move(ports),
               events = std::move(events), setup = std::move(setup)]() mutable {
    util::threads::detail::name_current_thread("networking");
    try {
      // The proxy is copied rather than moved, as the setup callback below still reads it.
      NetworkingContext context(proxy, std::move(ports), std::move(events));
      networking_thread_main(*receiver_end.queue, context, [&] {
        if (setup) setup(proxy);
      });
    } catch (...) {
      util::threads::detail::report_job_panic("networking", std::current_exception());
    }
  };
  try {
    // Nothing joins this thread; dropping the last job sender is what makes it finish.
    std::thread(std::move(body)).detach();
  } catch (const std::system_error&) {
    krev_core::panic("failed to spawn networking thread");
  }
  return NetworkingHandle{std::move(jobs), std::move(receiver)};
}

}  // namespace quillhaven::task::networking
