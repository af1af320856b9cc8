#pragma once
// The "networking" thread: takes jobs from an unbounded first-in-first-out queue one at a time (the latest
// constants, one build's constants, the personal-rating expected values, the release check), and hands
// every outcome to the GUI through a UI channel. It ends by itself once every job sender is gone.

#include "krev_core/error_report.hpp"
#include "krev_data_mgr/constants/latest.hpp"
#include "krev_data_mgr/constants/repo.hpp"
#include "krev_data_mgr/constants/source.hpp"
#include "quillhaven/data/network/expected_values_fetch.hpp"
#include "quillhaven/data/network/http_clients.hpp"
#include "quillhaven/data/network/release_check.hpp"
#include "quillhaven/data/versioned_constants/networking.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven_config/settings/types.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::task::networking {

using data::network::ProxyConfig;
using data::versioned_constants::NetworkEvent;

// The latest constants are asked for at most this often.
inline constexpr std::chrono::seconds CONSTANTS_CHECK_INTERVAL{1800};
// How long one wait for a job lasts before it is renewed.
inline constexpr std::chrono::seconds JOB_WAIT{60};

// What the thread reaches beyond itself. An empty step fails its job with a message.
struct NetworkingPorts {
  std::function<std::optional<std::filesystem::path>()> app_data_dir;
  // Installs the process-wide REST API client with the thread's proxy; runs once, before the first job.
  std::function<void(const std::optional<ProxyConfig>&)> setup_github_client;
  // Nothing when the repository still stands at `known_commit`; the error is the repository client's text.
  std::function<std::expected<std::optional<krev_data_mgr::constants::LatestConstants>, std::string>(
      std::optional<std::string_view> known_commit)>
      fetch_latest_constants_file;
  std::function<std::expected<krev_data_mgr::constants::BuildConstants, krev_core::ErrorReport>(
      std::uint32_t build, std::optional<std::string_view> version)>
      lookup_build_constants;
  // The expected-values document, or the error's whole chain on one line.
  std::function<std::expected<std::string, std::string>(const std::optional<ProxyConfig>&)> fetch_expected_values;
  // The release check's one result: asks again every time, keeping nothing between jobs.
  std::function<NetworkEvent(const std::optional<ProxyConfig>&)> check_for_app_updates;
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// Where the outside services are; tests point them at local stand-ins.
struct ServiceAddresses {
  krev_data_mgr::constants::RestApiConfig constants_api;
  std::string expected_values_url = std::string(data::network::DEFAULT_EXPECTED_VALUES_URL);
  data::network::ReleaseSource release;

  // The settings' addresses; an empty one keeps the built-in address.
  static ServiceAddresses from_settings(const quillhaven_config::settings::AppSettings& settings);
};

// A REST API client with the program's user agent and time-outs, through the proxy unless the API's host
// is on the bypass list.
krev_data_mgr::constants::RestApiClientHandle make_github_client(const krev_data_mgr::constants::RestApiConfig& config,
                                                                 const std::optional<ProxyConfig>& proxy);
// The same through `proxy`; an error when its address does not parse even with "http://" in front.
[[nodiscard]] std::expected<krev_data_mgr::constants::RestApiClientHandle, krev_core::ErrorReport>
build_proxied_github_client(const krev_data_mgr::constants::RestApiConfig& config, const ProxyConfig& proxy);
// The client the thread sets up when it starts: proxied when a proxy is configured and usable, else
// direct, each choice logged (a proxy's credentials redacted).
krev_data_mgr::constants::RestApiClientHandle setup_github_client(const krev_data_mgr::constants::RestApiConfig& config,
                                                                  const std::optional<ProxyConfig>& proxy);

// The program's own steps over those addresses.
NetworkingPorts host_networking_ports(ServiceAddresses addresses = ServiceAddresses());

// The thread's own state; nothing else touches it.
class NetworkingContext {
 public:
  NetworkingContext(std::optional<ProxyConfig> proxy, NetworkingPorts ports,
                    util::ui_channel::UiSender<NetworkEvent> events);

  // Runs the job's handler to its end. A handler that throws still reports its job's failure.
  void handle_job(const state::tab_state::NetworkJob& job);

  void fetch_latest_constants(const std::optional<std::string>& current_commit);
  void fetch_versioned_constants(std::uint32_t target_build, const std::optional<std::string>& version);
  void fetch_personal_rating_data();
  void check_for_app_updates();

 private:
  void send(NetworkEvent::Value value);

  std::optional<ProxyConfig> proxy_;
  NetworkingPorts ports_;
  util::ui_channel::UiSender<NetworkEvent> events_;
  std::optional<std::chrono::steady_clock::time_point> last_constants_check_;
};

struct NetworkingHandle {
  std::shared_ptr<state::tab_state::NetworkJobSender> jobs;
  util::ui_channel::UiReceiver<NetworkEvent> events;
};

// Starts the detached thread "networking" and returns at once; a refused thread is the fatal error
// "failed to spawn networking thread".
NetworkingHandle start_networking_thread(std::optional<ProxyConfig> proxy, NetworkingPorts ports);

}  // namespace quillhaven::task::networking
