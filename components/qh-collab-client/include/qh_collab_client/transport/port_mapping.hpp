#pragma once
// A host behind a home router: asks the router to forward the endpoint's UDP port (UPnP IGD, else NAT-PMP),
// learns the public address, keeps the lease while the session runs and removes it at the end. Every address
// it talks to is an option, so tests answer it with local fakes.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "qh_collab_client/transport/transport.hpp"

namespace spdlog {
class logger;
}

namespace qh_collab_client::transport {

struct Reachability;

// What one answer of a router or STUN server may hold; a longer one is refused.
inline constexpr std::size_t IGD_DESCRIPTION_LIMIT = 64 * 1024;
inline constexpr std::size_t IGD_SOAP_REPLY_LIMIT = 16 * 1024;
// The time each request to a router waits for its answer.
inline constexpr std::chrono::milliseconds PORT_MAPPING_STEP_TIMEOUT{2000};
// One SSDP answer is a short header block; a longer datagram is refused.
inline constexpr std::size_t SSDP_ANSWER_LIMIT = 2048;
// Distinct descriptions of the gateway followed from one discovery (each fetched within the step's timeout);
// its further answers are ignored. Devices other than the gateway are never followed.
inline constexpr std::size_t SSDP_LOCATIONS_PER_DEVICE = 2;
// Devices whose unbelieved answers are logged, once each; the answers of further ones are dropped unlogged.
inline constexpr std::size_t SSDP_LOGGED_DEVICES = 16;
// Where discovery asks; every device type is searched at once.
inline constexpr std::string_view SSDP_MULTICAST = "239.255.255.250:1900";
// A renewal that fails is tried again after this long, until the lease has run out.
inline constexpr std::chrono::seconds RENEWAL_RETRY{15};

struct PortMappingOptions {
  // The router's UPnP root description; empty: found by SSDP discovery on the local network.
  std::string igd_description_url;
  // The NAT-PMP gateway's IPv4 address; empty: the machine's default gateway.
  std::string natpmp_gateway;
  // The device that routes this machine's traffic, the only one believed as its router when discovery finds
  // one or no NAT-PMP gateway is set; none: no router is believed. Unset: default_ipv4_gateway(). Tests set it.
  std::function<std::optional<std::array<std::uint8_t, 4>>()> default_gateway;
  // How long the router keeps a mapping; it is renewed at half of it.
  std::chrono::seconds lease{3600};
  // Where the mapping is remembered until it is removed, so that one left by a crash is removed at the next
  // start; empty: not remembered.
  std::filesystem::path record_file;
  std::chrono::milliseconds step_timeout = PORT_MAPPING_STEP_TIMEOUT;
  // SSDP discovery's wait for routers to answer.
  std::chrono::milliseconds discovery_wait{2000};
  // Where SSDP searches ("ip:port").
  std::string ssdp_address{SSDP_MULTICAST};
  // Off in a loopback-only session: nothing is asked of the network.
  bool enabled = true;
  // Tests only, never set by the program: a router on this machine's loopback (a fake) is followed and its
  // loopback public address taken.
  bool allow_loopback_router = false;
  // Where each step is logged; none: the library's own target.
  std::shared_ptr<spdlog::logger> log;
  // Called on the renewal's thread when a renewal changed the reachability (another port, a lost mapping).
  std::function<void(const Reachability&)> on_change;
};

enum class MappingMethod : std::uint8_t { None, Upnp, NatPmp };

// What the router was asked to keep, enough to remove it again.
struct MappingRecord {
  MappingMethod method = MappingMethod::None;
  std::string control_url;   // UPnP
  std::string service_type;  // UPnP
  std::string gateway;       // NAT-PMP
  std::uint16_t internal_port = 0;
  std::uint16_t external_port = 0;

  [[nodiscard]] std::string to_json() const;
  [[nodiscard]] static std::optional<MappingRecord> from_json(std::string_view text);
  bool operator==(const MappingRecord&) const = default;
};

// Why no mapping serves the session; the window says it in the user's language.
enum class NoMappingReason : std::uint8_t {
  None,
  NotAsked,          // a loopback session, or no mapping was asked for
  NoRouter,          // no UPnP router and no NAT-PMP gateway answered
  RouterNotLocal,    // what answered is not a device on this computer's network
  Refused,           // the router refused the mapping
  BadAnswer,         // the router's answer could not be used (cut short, port 0, bad characters)
  AddressNotPublic,  // the router's public address is a private one (another router in front of it)
  NotConfirmed,      // the STUN server did not confirm the router's public address
  Lost,              // a renewal failed or the router moved the mapping to a port that cannot be used
};

struct Reachability {
  enum class Kind : std::uint8_t {
    Unknown,       // not asked yet
    Internet,      // the router maps the port
    LocalOnly,     // no mapping: reachable on the local network (and wherever the port is forwarded by hand)
    LoopbackOnly,  // bound to 127.0.0.1
  };
  Kind kind = Kind::Unknown;
  MappingMethod method = MappingMethod::None;
  // The public address joiners elsewhere reach: from the mapping, or learnt from a STUN server.
  std::optional<HostAddress> public_address;
  // The endpoint's own UDP port.
  std::uint16_t port = 0;
  // Why no mapping was made.
  std::string detail;
  NoMappingReason reason = NoMappingReason::None;
  // The port is the user's fixed choice, the same in every session; otherwise the system picked it for this
  // session alone, and forwarding it by hand serves no later session.
  bool fixed_port = false;
};

// The UPnP service that maps ports, from a root description.
struct IgdService {
  std::string control_url;  // absolute
  std::string service_type;
};

// Reads the WANIPConnection (or WANPPPConnection) service from a root description fetched from `base_url`.
// A service type or control address with control characters or invalid UTF-8 is refused.
[[nodiscard]] std::expected<IgdService, std::string> parse_igd_description(std::string_view xml,
                                                                           std::string_view base_url);

// A SOAP answer: its named values, or the UPnP error code of a fault.
struct SoapReply {
  std::map<std::string, std::string> values;
  std::optional<int> error_code;
};
[[nodiscard]] std::expected<SoapReply, std::string> parse_soap_reply(std::string_view body);

// One answer to an SSDP search.
struct SsdpAnswer {
  std::string location;  // the root description's address
  std::string search_target;
};
[[nodiscard]] std::expected<SsdpAnswer, std::string> parse_ssdp_answer(std::string_view datagram);

// A NAT-PMP answer (RFC 6886), read only as far as the datagram holds it.
struct NatPmpAnswer {
  std::uint8_t opcode = 0;  // of the request: 0 public address, 1 UDP mapping
  std::uint16_t result = 0;
  std::array<std::uint8_t, 4> public_ip{};
  std::uint16_t internal_port = 0;
  std::uint16_t external_port = 0;
  std::uint32_t lifetime = 0;
};
[[nodiscard]] std::expected<NatPmpAnswer, std::string> parse_natpmp_answer(std::span<const std::uint8_t> datagram);

// The IPv4 default gateway of the route table (/proc/net/route on Linux): the route to 0.0.0.0/0 with the
// lowest metric that goes through a gateway; none when there is none or the platform gives no table.
[[nodiscard]] std::optional<std::array<std::uint8_t, 4>> default_ipv4_gateway();
// The default gateway named in the text of /proc/net/route.
[[nodiscard]] std::optional<std::array<std::uint8_t, 4>> parse_route_table(std::string_view text);

// Whether a router may name `ip` as the public address: not loopback, private, shared, link-local, multicast or
// unspecified. A loopback address is taken only where the options allow a loopback router (tests).
[[nodiscard]] bool public_ipv4_allowed(std::array<std::uint8_t, 4> ip, bool router_on_loopback);

// Asks for a mapping of `port` and keeps it until destroyed or stopped. Without a router (or with one that
// refuses) it reports LocalOnly with the reason. Never throws.
class PortMapping {
 public:
  // Asks and waits for the answer.
  [[nodiscard]] static std::unique_ptr<PortMapping> start(const PortMappingOptions& options, std::uint16_t port);
  // Asks on a thread of its own; the reachability is Unknown until wait_ready() is true. A mapping a crash
  // left in the record file is removed first.
  [[nodiscard]] static std::unique_ptr<PortMapping> begin(const PortMappingOptions& options, std::uint16_t port);
  ~PortMapping();
  PortMapping(const PortMapping&) = delete;
  PortMapping& operator=(const PortMapping&) = delete;

  // True once the router has answered (or could not be asked); waits at most `limit`.
  bool wait_ready(std::chrono::milliseconds limit);
  [[nodiscard]] Reachability reachability() const;
  // What a STUN server saw of this host (none: it did not answer, `why` says so), logged whether or not a
  // mapping is there to confirm. Only an address the server confirms is reachable from the internet; a
  // server that sees another one removes the mapping.
  void confirm_public_address(const std::optional<std::array<std::uint8_t, 4>>& seen, const std::string& why);
  // Removes the mapping and its record; cuts short an ask in progress and waits for the thread. Later calls
  // do nothing.
  void stop();

 private:
  PortMapping(PortMappingOptions options, std::uint16_t port);
  void run();
  void map();
  void renew_loop();
  bool renew_once(MappingRecord& record, std::chrono::seconds& granted);
  void keep(const MappingRecord& record, std::array<std::uint8_t, 4> ip, std::chrono::seconds granted);
  void lose(NoMappingReason reason, const std::string& why);
  [[nodiscard]] spdlog::logger& log() const;

  PortMappingOptions options_;
  std::uint16_t port_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool ready_ = false;
  // A STUN server was asked and did not answer: the mapping is kept, but not called reachable.
  bool unconfirmed_ = false;
  // While the mapping has lapsed (renewals refused): what it said before, given back when a renewal takes.
  std::optional<Reachability> before_lapse_;
  std::atomic<bool> cancel_{false};
  Reachability reachability_;
  std::optional<MappingRecord> record_;
  std::chrono::seconds granted_{0};
  std::thread worker_;
};

// Removes a mapping that a run which ended without stop() left in the record file, and the file.
void remove_stale_mapping(const PortMappingOptions& options);

// STUN (RFC 5389) binding, as the endpoint's own socket speaks it.
inline constexpr std::size_t STUN_HEADER_SIZE = 20;
inline constexpr std::uint32_t STUN_MAGIC_COOKIE = 0x2112A442;
using StunTransactionId = std::array<std::uint8_t, 12>;
[[nodiscard]] std::array<std::uint8_t, STUN_HEADER_SIZE> stun_binding_request(const StunTransactionId& id);
// True for a datagram that is a STUN message (the endpoint hands it over instead of to QUIC).
[[nodiscard]] bool looks_like_stun(std::span<const std::uint8_t> datagram);
// The mapped address of a binding success answer to request `id`.
[[nodiscard]] std::expected<HostAddress, std::string> parse_stun_binding_response(std::span<const std::uint8_t> datagram,
                                                                                  const StunTransactionId& id);

}  // namespace qh_collab_client::transport
