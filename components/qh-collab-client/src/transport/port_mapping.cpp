/*
 * Gets a home router to forward a UDP port to this machine, by UPnP first and NAT-PMP second,
 * renews the lease on a worker thread and withdraws the mapping at the end. PortMapping::begin()
 * starts the worker, which runs remove_stale_mapping(), map() and renew_loop() in that order;
 * wait_ready() returns once map() is through. The worker and the callers share record_, granted_,
 * reachability_ and before_lapse_ under mutex_, which is let go before a router is asked. cancel_
 * cuts a running request short, while stopping_ ends the wait between renewals. A grant is also
 * written to the record file, if one is set, so that a later run can remove what this one left
 * behind.
 */
#include "qh_collab_client/transport/port_mapping.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpreplyparse.h>
#define ENABLE_STRNATPMPERR 1
#include <natpmp.h>
#include <netdb.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"
#include "qh_collab_protocol/protocol/token.hpp"

namespace qh_collab_client::transport {
namespace {

spdlog::logger& library_log() {
  // The static shared_ptr keeps the logger alive after the call, which is why a plain reference
  // can be returned.
  static const std::shared_ptr<spdlog::logger> logger = krev_core::logging::get("qh_collab_client::port_mapping");
  return *logger;
}

constexpr std::string_view MAPPING_DESCRIPTION = "Quillhaven session";
// upnp_add() answers this error by asking the router for a public port of its own choice.
constexpr int UPNP_CONFLICT_IN_MAPPING = 718;
// upnp_add() answers this error by repeating the request with a lease of 0.
constexpr int UPNP_ONLY_PERMANENT_LEASES = 725;
// NAT-PMP's first retry; each later one waits twice as long.
constexpr std::chrono::milliseconds NATPMP_FIRST_RETRY{250};
// How often a wait looks whether the mapping was stopped.
constexpr std::chrono::milliseconds CANCEL_POLL{50};
// Every device type a home router may answer to, searched at once.
constexpr std::array<std::string_view, 5> SSDP_SEARCH_TYPES{
    "urn:schemas-upnp-org:device:InternetGatewayDevice:1", "urn:schemas-upnp-org:device:InternetGatewayDevice:2",
    "urn:schemas-upnp-org:service:WANIPConnection:1", "urn:schemas-upnp-org:service:WANIPConnection:2",
    "urn:schemas-upnp-org:service:WANPPPConnection:1"};

// These words are also the stored form in MappingRecord::to_json(), and from_json() compares
// against "upnp" and "natpmp". Changing one here alone makes existing records unreadable. A record
// with "none" is rejected on reading.
std::string_view method_name(MappingMethod method) {
  switch (method) {
    case MappingMethod::Upnp:
      return "upnp";
    case MappingMethod::NatPmp:
      return "natpmp";
    case MappingMethod::None:
      break;
  }
  return "none";
}

// A failed step: the reason the window shows and the text the log and the detail keep.
struct Failure {
  // The order of the enumerators matters: find_igd() and map() compare reasons with >= and >, and
  // the higher one is what gets reported.
  NoMappingReason reason;
  std::string text;
};
// The result converts to any std::expected whose error is a Failure, so each step can return it
// whatever its value type. The format string is checked at compile time; text from a router goes
// in as an argument, not as the format.
template <class... Args>
std::unexpected<Failure> fail(NoMappingReason reason, fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected(Failure{reason, fmt::format(format, std::forward<Args>(args)...)});
}

// What one ask of the router needs: its options, the stop flag and the log.
struct Ask {
  // The members are references, so an Ask must not outlive the options, the flag and the logger it
  // was built from. Callers build one on the stack for one operation.
  const PortMappingOptions& options;
  // Not necessarily the mapping's own flag: stop() and remove_stale_mapping() pass a local one
  // that stays false, so that a removal runs to its end.
  const std::atomic<bool>& cancel;
  spdlog::logger& log;
};

std::optional<std::array<std::uint8_t, 4>> parse_ipv4(std::string_view text) {
  in_addr address{};
  // inet_pton() wants a terminating zero, which a string_view does not promise.
  const std::string copy(text);
  if (::inet_pton(AF_INET, copy.c_str(), &address) != 1) return std::nullopt;
  std::array<std::uint8_t, 4> ip{};
  std::memcpy(ip.data(), &address.s_addr, 4);
  return ip;
}

std::string ipv4_text(std::array<std::uint8_t, 4> ip) {
  return fmt::format("{}.{}.{}.{}", ip[0], ip[1], ip[2], ip[3]);
}

// Text a router wrote that goes into a request or a record: no control characters, valid UTF-8.
bool clean_text(std::string_view text) {
  if (!krev_core::is_valid_utf8(text)) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast matters: where char is signed, a UTF-8 byte such as 0xC3 would be negative and
    // count as below 0x20. CR, LF and tab are all refused by this line.
    if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F) return false;
    if (krev_core::control_character_length(text.substr(i)) != 0) return false;
  }
  return true;
}

// Whether `ip` is a device on one of this machine's own networks (the same subnet as an interface that is
// up); loopback only where the options allow it.
bool on_own_network(std::array<std::uint8_t, 4> ip, bool allow_loopback) {
  // Decided before the interfaces are listed, since the loop below skips loopback interfaces and
  // could not find this address.
  if (ip[0] == 127) return allow_loopback;
  ifaddrs* list = nullptr;
  // Without a list of interfaces nothing can be shown to be local, so the address counts as
  // foreign.
  if (::getifaddrs(&list) != 0) return false;
  std::uint32_t wanted = 0;
  std::memcpy(&wanted, ip.data(), 4);
  bool found = false;
  for (const ifaddrs* item = list; item != nullptr && !found; item = item->ifa_next) {
    // getifaddrs() may list entries without an address, and the casts to sockaddr_in below hold
    // for AF_INET entries only.
    if (item->ifa_addr == nullptr || item->ifa_netmask == nullptr || item->ifa_addr->sa_family != AF_INET) continue;
    if ((item->ifa_flags & IFF_UP) == 0 || (item->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const auto own = reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr.s_addr;
    const auto mask = reinterpret_cast<const sockaddr_in*>(item->ifa_netmask)->sin_addr.s_addr;
    found = mask != 0 && (own & mask) == (wanted & mask);
  }
  ::freeifaddrs(list);
  return found;
}

// "http://192.168.1.1:5000/rootDesc.xml" -> "192.168.1.1"
std::string host_of(std::string_view url) {
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  // The path, query and fragment go first, so that a '@' or ':' inside them is not taken for the
  // end of a user name or the start of a port.
  url = url.substr(0, url.find_first_of("/?#"));
  if (const auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  // Without a colon, rfind() gives npos and the whole text stays. An IPv6 literal is cut inside
  // its brackets and then fails parse_ipv4() in the callers.
  return std::string(url.substr(0, url.rfind(':')));
}

// The router's IPv4 address in `url`, if it is a device on this machine's network.
std::expected<std::array<std::uint8_t, 4>, Failure> local_router(std::string_view url, const Ask& ask) {
  // A host name is refused here too. The check is therefore made on the very address a request
  // goes to, with no lookup in between that could give a different one.
  const std::string host = host_of(url);
  const auto ip = parse_ipv4(host);
  if (!ip) return fail(NoMappingReason::RouterNotLocal, "the router's address \"{}\" is not an IPv4 address", host);
  if (!on_own_network(*ip, ask.options.allow_loopback_router)) {
    return fail(NoMappingReason::RouterNotLocal, "{} is not a device on this computer's network", host);
  }
  return *ip;
}

// --- HTTP with a cap on what an answer may hold -------------------------------------------------------

struct HttpAnswer {
  // Stays 0 when no response line arrived. http_exchange() does not judge the status; that is left
  // to the caller, because a UPnP fault also arrives with a status other than 200.
  long status = 0;
  std::string body;
};

// State for append_capped(). The body is borrowed from http_exchange(). The flag is needed because
// libcurl reports a transfer cut by the cap as a plain write error.
struct Capped {
  std::string* body;
  std::size_t limit;
  bool too_large = false;
};

// Write callback for libcurl. Returning fewer bytes than were offered makes libcurl abort the
// transfer, which is how the cap takes effect.
std::size_t append_capped(char* data, std::size_t size, std::size_t count, void* user) {
  auto& capped = *static_cast<Capped*>(user);
  const std::size_t length = size * count;
  // A body of exactly the limit is accepted. A chunk that would pass it is dropped whole, so the
  // body never grows beyond the limit.
  if (capped.body->size() + length > capped.limit) {
    capped.too_large = true;
    return 0;
  }
  capped.body->append(data, length);
  return length;
}

// A stop cuts a request short.
int stop_when_cancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return makes libcurl end with CURLE_ABORTED_BY_CALLBACK, which http_exchange()
  // reports as "stopped".
  return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

// Sends a POST when soap_action is given and a GET when it is null; body is then ignored. The
// error is a text for the log, and covers transport failures and the size cap. An answer with a
// status such as 404 is still a value.
std::expected<HttpAnswer, std::string> http_exchange(const std::string& url, const std::string* soap_action,
                                                     const std::string& body, std::size_t limit, const Ask& ask) {
  if (!url.starts_with("http://")) return std::unexpected(fmt::format("not an http address: {}", url));
  if (ask.cancel) return std::unexpected(std::string("stopped"));
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return std::unexpected(std::string("the HTTP library could not start"));
  HttpAnswer answer;
  Capped capped{&answer.body, limit};
  curl_slist* headers = nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  // Callers check the host of the URL before they come here, and a redirect could lead to another
  // one. A 3xx status comes back as the answer instead.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Requests run on the worker thread, and libcurl's signal-based timeouts are not fit for
  // programs with several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Turns off proxies, including those set by environment variables. A router on the local network
  // has to be reached directly.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  // Limits the whole transfer, connecting included, not each wait for data.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(ask.options.step_timeout.count()));
  // Ends a transfer whose announced length is already too large. append_capped() counts what
  // really arrives, for answers that announce no length.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append_capped);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &capped);
  // The progress callback set below is called only while this option is 0; without it a stop would
  // have to wait for the timeout.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &stop_when_cancelled);
  // The option takes a void pointer, hence the cast; stop_when_cancelled() turns it back into a
  // const pointer and only reads.
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&ask.cancel));
  if (soap_action != nullptr) {
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=\"utf-8\"");
    // curl_slist_append() copies the text, so the temporary string may go at once. The action
    // stands here unescaped, which is why soap_call() refuses control characters first.
    headers = curl_slist_append(headers, fmt::format("SOAPAction: \"{}\"", *soap_action).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps this pointer without copying; the caller's string lives until
    // curl_easy_perform() has returned.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  const CURLcode code = curl_easy_perform(curl);
  // The status has to be read before the handle is cleaned up. The header list is freed only after
  // the transfer that used it.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // Asked before the general error test, because the cap set by append_capped() would otherwise
  // appear as a write error that does not name the limit.
  if (capped.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected(fmt::format("the answer from {} is longer than {} bytes", url, limit));
  }
  if (code == CURLE_ABORTED_BY_CALLBACK) return std::unexpected(std::string("stopped"));
  if (code != CURLE_OK) return std::unexpected(fmt::format("{}: {}", url, curl_easy_strerror(code)));
  return answer;
}

// The local address this machine reaches `host` from: the router needs it as the mapping's client.
std::optional<std::string> local_address_towards(const std::string& host) {
  const auto ip = parse_ipv4(host);
  if (!ip) return std::nullopt;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  // The port only completes the address: no datagram leaves this socket.
  to.sin_port = htons(1900);
  std::memcpy(&to.sin_addr.s_addr, ip->data(), 4);
  std::optional<std::string> result;
  // Connecting a UDP socket sends nothing. It makes the kernel choose the route and with it the
  // source address, which getsockname() then reads. This picks the right address on a machine with
  // several interfaces.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
      char text[INET_ADDRSTRLEN] = {};
      if (::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text) != nullptr) result = text;
    }
  }
  ::close(fd);
  return result;
}

// Enough for element text and for attributes in double quotes, the two places soap_call() uses it
// in. A single quote stays as it is.
std::string xml_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

using SoapArguments = std::vector<std::pair<std::string, std::string>>;

// Sends one UPnP action and returns what the router said, even when that is a UPnP error. Callers
// check two things: a Failure means no usable reply, and error_code in the reply means the router
// declined.
std::expected<SoapReply, Failure> soap_call(const IgdService& service, std::string_view action,
                                            const SoapArguments& arguments, const Ask& ask) {
  // A record read back or a description parsed elsewhere: nothing a router wrote reaches a header unchecked.
  if (!clean_text(service.service_type) || !clean_text(service.control_url)) {
    return fail(NoMappingReason::BadAnswer, "the router's service type or control address holds control characters or is not UTF-8");
  }
  std::string body = fmt::format(
      "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:{} xmlns:u=\"{}\">",
      action, xml_escaped(service.service_type));
  // The names and the action are literals from this code and go in unescaped. The values may stem
  // from a router or from the record file.
  for (const auto& [name, value] : arguments) body += fmt::format("<{0}>{1}</{0}>", name, xml_escaped(value));
  body += fmt::format("</u:{}></s:Body></s:Envelope>\r\n", action);
  // For example "urn:schemas-upnp-org:service:WANIPConnection:1#AddPortMapping".
  const std::string soap_action = fmt::format("{}#{}", service.service_type, action);
  auto answer = http_exchange(service.control_url, &soap_action, body, IGD_SOAP_REPLY_LIMIT, ask);
  if (!answer) return fail(NoMappingReason::NoRouter, "{}", answer.error());
  auto reply = parse_soap_reply(answer->body);
  if (!reply) return fail(NoMappingReason::BadAnswer, "{}", reply.error());
  // A UPnP fault comes with HTTP 500 and an errorCode in its body; it passes, so that upnp_add()
  // can react to the code. Another status without such a code is no answer to the action.
  if (answer->status != 200 && !reply->error_code) {
    return fail(NoMappingReason::BadAnswer, "{} answered HTTP {}", action, answer->status);
  }
  return *reply;
}

// --- SSDP discovery --------------------------------------------------------------------------------------

struct Discovered {
  std::string location;
  std::array<std::uint8_t, 4> from{};
};

// The option replaces the system's lookup when it is set. UPnP discovery and NAT-PMP both take
// their gateway from here, so they ask the same device.
std::optional<std::array<std::uint8_t, 4>> gateway_of(const PortMappingOptions& options) {
  return options.default_gateway ? options.default_gateway() : default_ipv4_gateway();
}

std::string ipv4_list(const std::vector<std::array<std::uint8_t, 4>>& ips) {
  std::string out;
  for (const auto& ip : ips) out += (out.empty() ? "" : ", ") + ipv4_text(ip);
  return out;
}

// Searches every device type at once and collects, within the wait, the descriptions the gateway answered
// with. Another device's answers are not believed, however many: only the gateway routes this computer's
// traffic, so only its mapping serves the session.
std::expected<std::vector<Discovered>, Failure> discover(const Ask& ask, std::array<std::uint8_t, 4> gateway) {
  // The option has the form "address:port". Without a colon, the whole text goes to parse_ipv4(),
  // and the test below refuses it in any case.
  const auto colon = ask.options.ssdp_address.rfind(':');
  const auto target_ip = parse_ipv4(std::string_view(ask.options.ssdp_address).substr(0, colon));
  int target_port = 0;
  // The missing colon has to be tested first: npos + 1 wraps to 0, and the port would be read from
  // the start of the address.
  if (colon == std::string::npos || !target_ip ||
      std::from_chars(ask.options.ssdp_address.data() + colon + 1,
                      ask.options.ssdp_address.data() + ask.options.ssdp_address.size(), target_port)
              .ec != std::errc{} ||
      target_port <= 0 || target_port > 65535) {
    return fail(NoMappingReason::NoRouter, "\"{}\" is not an SSDP address", ask.options.ssdp_address);
  }
  // Non-blocking, so that recvfrom() cannot hang when poll() reported a datagram that is then
  // gone. The socket is not bound: the first sendto() gives it a port, and answers come back to
  // that port.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(NoMappingReason::NoRouter, "no socket for discovery: {}", std::strerror(errno));
  // A TTL of 2 lets the multicast search pass one router at most.
  const int ttl = 2;
  ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(target_port));
  std::memcpy(&to.sin_addr.s_addr, target_ip->data(), 4);
  const std::string host = ask.options.ssdp_address;
  for (const auto type : SSDP_SEARCH_TYPES) {
    // MX: 1 lets devices delay their answers by up to a second, so discovery_wait should be longer
    // than that. The empty line at the end closes the request.
    const std::string request = fmt::format(
        "M-SEARCH * HTTP/1.1\r\nHOST: {}\r\nST: {}\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n\r\n", host, type);
    ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  ask.log.debug("SSDP: searched {} device types at {}", SSDP_SEARCH_TYPES.size(), host);
  std::vector<Discovered> found;
  // The other devices that answered, each once. The list keeps the log short and supplies the
  // addresses for the failure text at the end.
  std::vector<std::array<std::uint8_t, 4>> not_believed;
  std::size_t unusable = 0;
  // The gateway's unusable answers are logged, the first few of them.
  const auto log_unusable = [&] { return ++unusable <= 3; };
  // One deadline for the whole search; answers do not extend it, so a talkative device cannot keep
  // the loop going.
  const auto until = std::chrono::steady_clock::now() + ask.options.discovery_wait;
  // One byte more than an answer may have. MSG_TRUNC makes recvfrom() return the datagram's real
  // length, which can exceed even this buffer.
  std::array<char, SSDP_ANSWER_LIMIT + 1> buffer{};
  // Ends early once enough different descriptions are known; otherwise the loop uses the whole
  // wait, because a second answer may still come.
  while (!ask.cancel && found.size() < SSDP_LOCATIONS_PER_DEVICE) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    // Waits in slices of at most 50 ms so that a stop is noticed soon. With 120 ms left, the waits
    // are about 50, 50 and 20 ms.
    if (::poll(&p, 1, static_cast<int>(std::min(left, CANCEL_POLL).count())) <= 0) continue;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const auto n = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &length);
    if (n <= 0) continue;
    std::array<std::uint8_t, 4> sender{};
    std::memcpy(sender.data(), &from.sin_addr.s_addr, 4);
    // The sender is compared before the content is read, so what another device wrote is neither
    // parsed nor logged.
    if (sender != gateway) {
      if (std::find(not_believed.begin(), not_believed.end(), sender) == not_believed.end() &&
          not_believed.size() < SSDP_LOGGED_DEVICES) {
        not_believed.push_back(sender);
        ask.log.info("SSDP: {} answered, but only the default gateway {} is believed as the router", ipv4_text(sender),
                     ipv4_text(gateway));
      }
      continue;
    }
    // Must come before the string_view below: for a cut datagram, n is larger than what the buffer
    // holds.
    if (static_cast<std::size_t>(n) > SSDP_ANSWER_LIMIT) {
      if (log_unusable()) ask.log.warn("SSDP: ignored an answer of {} bytes from {}", n, ipv4_text(sender));
      continue;
    }
    auto answer = parse_ssdp_answer(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    if (!answer) {
      if (log_unusable()) ask.log.warn("SSDP: ignored an answer from {}: {}", ipv4_text(sender), answer.error());
      continue;
    }
    // Other devices on the gateway, or an answer without an ST header, end here: the search target
    // has to equal one of the searched types exactly.
    if (std::find(SSDP_SEARCH_TYPES.begin(), SSDP_SEARCH_TYPES.end(), answer->search_target) == SSDP_SEARCH_TYPES.end()) {
      if (log_unusable()) ask.log.debug("SSDP: {} answered for {}, not a router", ipv4_text(sender), answer->search_target);
      continue;
    }
    // The description must lie on the device that answered.
    const auto location_ip = parse_ipv4(host_of(answer->location));
    if (!location_ip || *location_ip != sender) {
      if (log_unusable()) {
        ask.log.warn("SSDP: {} named a description elsewhere ({}); not followed", ipv4_text(sender), answer->location);
      }
      continue;
    }
    // A router may answer several of the five searches with the same description. It is kept once,
    // so that it is fetched once.
    if (std::none_of(found.begin(), found.end(), [&](const Discovered& d) { return d.location == answer->location; })) {
      ask.log.info("SSDP: the default gateway {} answered as a router ({})", ipv4_text(sender), answer->search_target);
      found.push_back({answer->location, sender});
    }
  }
  ::close(fd);
  // Reported apart from silence, because the user sees a different reason: something did answer,
  // but not the device the traffic goes through.
  if (found.empty() && !not_believed.empty()) {
    return fail(NoMappingReason::RouterNotLocal,
                "{} answered discovery, but not the default gateway {}: a device that does not route this computer's "
                "traffic is not believed",
                ipv4_list(not_believed), ipv4_text(gateway));
  }
  if (found.empty()) return fail(NoMappingReason::NoRouter, "no UPnP router answered on the local network");
  return found;
}

// --- UPnP ----------------------------------------------------------------------------------------------

struct UpnpFound {
  IgdService service;
  // This machine's address as seen from the router; it becomes NewInternalClient, the target of
  // the forwarded packets.
  std::string internal_client;
  // Together with allow_loopback_router, this lets upnp_external_address() accept a loopback
  // address as the public one.
  bool on_loopback = false;
};

// Goes through the descriptions in order and returns the first that passes every check; later ones
// are not fetched. Each failed check is logged and remembered, and the highest-ranked reason is
// returned if none passes.
std::expected<UpnpFound, Failure> find_igd(const Ask& ask) {
  std::vector<std::string> descriptions;
  // A set description address replaces the search and the comparison with the default gateway, but
  // local_router() below still checks it.
  if (!ask.options.igd_description_url.empty()) {
    descriptions.push_back(ask.options.igd_description_url);
  } else {
    const auto gateway = gateway_of(ask.options);
    if (!gateway) return fail(NoMappingReason::NoRouter, "this computer has no default gateway to ask for a mapping");
    auto found = discover(ask, *gateway);
    if (!found) return std::unexpected(found.error());
    for (const auto& device : *found) descriptions.push_back(device.location);
  }
  std::optional<Failure> last_error;
  const auto keep_worst = [&](Failure failure) {
    ask.log.warn("UPnP: {}", failure.text);
    // With >=, a later failure of the same rank replaces the earlier one.
    if (!last_error || failure.reason >= last_error->reason) last_error = std::move(failure);
  };
  for (const auto& url : descriptions) {
    if (ask.cancel) break;
    // Has to come before the fetch: no request goes to an address outside this machine's networks.
    const auto router = local_router(url, ask);
    if (!router) {
      keep_worst(router.error());
      continue;
    }
    auto answer = http_exchange(url, nullptr, {}, IGD_DESCRIPTION_LIMIT, ask);
    if (!answer) {
      keep_worst({NoMappingReason::NoRouter, answer.error()});
      continue;
    }
    if (answer->status != 200) {
      keep_worst({NoMappingReason::NoRouter, fmt::format("{} answered HTTP {}", url, answer->status)});
      continue;
    }
    auto service = parse_igd_description(answer->body, url);
    if (!service) {
      keep_worst({NoMappingReason::BadAnswer, fmt::format("{}: {}", url, service.error())});
      continue;
    }
    // The control address must point back to the device whose description it is.
    const std::string host = host_of(service->control_url);
    // Comparing the texts is enough. The host of url has passed local_router(), so an equal host
    // is an IPv4 address on the own network as well.
    if (host != host_of(url)) {
      keep_worst({NoMappingReason::RouterNotLocal,
                  fmt::format("the description at {} sends its requests to {}, another device", url, host)});
      continue;
    }
    auto client = local_address_towards(host);
    if (!client) {
      keep_worst({NoMappingReason::NoRouter, fmt::format("no local address reaches the router at {}", host)});
      continue;
    }
    ask.log.info("UPnP: the router at {} offers {}", host, service->service_type);
    return UpnpFound{*service, *client, (*router)[0] == 127};
  }
  // The list is not empty here and each failed pass leaves an error, so having none means that a
  // stop ended the loop before the first check.
  if (!last_error) return fail(NoMappingReason::NoRouter, "stopped");
  return std::unexpected(*last_error);
}

// map() asks for this before it adds a mapping, so a router without a usable public address is not
// given one that would have to be removed again.
std::expected<std::array<std::uint8_t, 4>, Failure> upnp_external_address(const UpnpFound& found, const Ask& ask) {
  auto reply = soap_call(found.service, "GetExternalIPAddress", {}, ask);
  if (!reply) return std::unexpected(reply.error());
  if (reply->error_code) {
    return fail(NoMappingReason::Refused, "GetExternalIPAddress failed with UPnP error {}", *reply->error_code);
  }
  const auto text = reply->values.find("NewExternalIPAddress");
  if (text == reply->values.end()) return fail(NoMappingReason::BadAnswer, "GetExternalIPAddress named no address");
  const auto ip = parse_ipv4(text->second);
  if (!ip) {
    // The text is the router's own and goes into the log and the detail, so it is shown only if
    // clean_text() accepts it.
    return fail(NoMappingReason::BadAnswer, "the router's public address \"{}\" is not an IPv4 address",
                clean_text(text->second) ? text->second : std::string("(unreadable)"));
  }
  // Loopback needs both the option and a router that was itself reached on loopback.
  if (!public_ipv4_allowed(*ip, found.on_loopback && ask.options.allow_loopback_router)) {
    return fail(NoMappingReason::AddressNotPublic, "the router's public address {} is not a public one", text->second);
  }
  return *ip;
}

struct Granted {
  std::uint16_t external_port = 0;
  std::chrono::seconds lifetime{0};  // 0: for good
};

// Asks for wanted_external to be forwarded to port and returns what was granted, which may be
// another public port or a lease of 0. Also used for renewals, where it is called again with the
// port already held. The lifetime returned is the one asked for, since no duration is read from
// the reply.
std::expected<Granted, Failure> upnp_add(const UpnpFound& found, const Ask& ask, std::uint16_t port,
                                         std::uint16_t wanted_external, std::chrono::seconds lease) {
  const SoapArguments arguments{{"NewRemoteHost", ""},
                                {"NewExternalPort", std::to_string(wanted_external)},
                                {"NewProtocol", "UDP"},
                                {"NewInternalPort", std::to_string(port)},
                                {"NewInternalClient", found.internal_client},
                                {"NewEnabled", "1"},
                                {"NewPortMappingDescription", std::string(MAPPING_DESCRIPTION)},
                                {"NewLeaseDuration", std::to_string(lease.count())}};
  auto reply = soap_call(found.service, "AddPortMapping", arguments, ask);
  if (!reply) return std::unexpected(reply.error());
  if (!reply->error_code) return Granted{wanted_external, lease};
  // The test for a lease other than 0 ends the recursion after one step: error 725 with a lease of
  // 3600 leads to a second call with 0, and the same error there is a refusal.
  if (*reply->error_code == UPNP_ONLY_PERMANENT_LEASES && lease.count() != 0) {
    ask.log.info("UPnP: the router keeps only permanent mappings");
    return upnp_add(found, ask, port, wanted_external, std::chrono::seconds(0));
  }
  if (*reply->error_code == UPNP_CONFLICT_IN_MAPPING) {
    // Another machine holds that public port: a router of the second version picks a free one.
    ask.log.info("UPnP: public port {} is taken; asking the router for another", wanted_external);
    auto any = soap_call(found.service, "AddAnyPortMapping", arguments, ask);
    if (!any) return std::unexpected(any.error());
    if (any->error_code) return fail(NoMappingReason::Refused, "the router refused the mapping (UPnP error {})", *any->error_code);
    const auto reserved = any->values.find("NewReservedPort");
    // Read into an int so that the range can be tested before the cast: "70000" is refused here,
    // while a direct cast to 16 bits would turn it into 4464.
    int value = 0;
    if (reserved == any->values.end() ||
        std::from_chars(reserved->second.data(), reserved->second.data() + reserved->second.size(), value).ec !=
            std::errc{} ||
        value <= 0 || value > 65535) {
      return fail(NoMappingReason::BadAnswer, "AddAnyPortMapping named no valid port");
    }
    return Granted{static_cast<std::uint16_t>(value), lease};
  }
  return fail(NoMappingReason::Refused, "the router refused the mapping (UPnP error {})", *reply->error_code);
}

// Needs nothing but the record, so it also works for a mapping made by an earlier run. The router
// finds the mapping by its public port and protocol. A failure is logged and not returned; callers
// forget the record either way.
void upnp_delete(const MappingRecord& record, const Ask& ask) {
  const IgdService service{record.control_url, record.service_type};
  const SoapArguments arguments{
      {"NewRemoteHost", ""}, {"NewExternalPort", std::to_string(record.external_port)}, {"NewProtocol", "UDP"}};
  auto reply = soap_call(service, "DeletePortMapping", arguments, ask);
  if (!reply) {
    ask.log.warn("Could not remove the port mapping of UDP port {}: {}", record.external_port, reply.error().text);
  } else if (reply->error_code) {
    ask.log.warn("The router did not remove the port mapping of UDP port {} (UPnP error {})", record.external_port,
                 *reply->error_code);
  } else {
    ask.log.info("Removed the port mapping of UDP port {}", record.external_port);
  }
}

// --- NAT-PMP -------------------------------------------------------------------------------------------

// libnatpmp finds the gateway and sends; its answers are read here, as far as each datagram holds them.
class NatPmp {
 public:
  // Does not throw when no gateway can be used: callers check open() before anything else, and
  // error() then holds the reason. An empty gateway leaves the choice to libnatpmp.
  explicit NatPmp(const std::string& gateway) {
    in_addr_t forced = 0;
    int force = 0;
    if (!gateway.empty()) {
      in_addr address{};
      if (::inet_pton(AF_INET, gateway.c_str(), &address) != 1) {
        error_ = fmt::format("the NAT-PMP gateway \"{}\" is not an IPv4 address", gateway);
        return;
      }
      // Both inet_pton() and libnatpmp use network order, so no conversion is needed.
      forced = address.s_addr;
      force = 1;
    }
    if (initnatpmp(&handle_, force, forced) < 0) {
      error_ = "no gateway for NAT-PMP";
      return;
    }
    open_ = true;
  }
  ~NatPmp() {
    if (open_) closenatpmp(&handle_);
  }
  // A copy would close the same socket a second time in its destructor.
  NatPmp(const NatPmp&) = delete;
  NatPmp& operator=(const NatPmp&) = delete;

  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] bool open() const { return open_; }
  [[nodiscard]] std::array<std::uint8_t, 4> gateway() const {
    std::array<std::uint8_t, 4> ip{};
    // libnatpmp holds the address in network order, so the bytes can be copied as they are.
    std::memcpy(ip.data(), &handle_.gateway, 4);
    return ip;
  }

  std::expected<NatPmpAnswer, Failure> public_address(const Ask& ask) {
    // The 0 is the opcode the answer must carry after parse_natpmp_answer() has taken off 128.
    return exchange(ask, 0, [&] { return sendpublicaddressrequest(&handle_); });
  }
  // The public port and the lifetime are wishes; the caller reads what was granted from the
  // answer. A lifetime of 0 asks for removal, and natpmp_delete() uses it so.
  std::expected<NatPmpAnswer, Failure> map(std::uint16_t port, std::uint16_t external, std::uint32_t lifetime,
                                           const Ask& ask) {
    auto answer = exchange(ask, 1, [&] {
      return sendnewportmappingrequest(&handle_, NATPMP_PROTOCOL_UDP, port, external, lifetime);
    });
    // An answer about another internal port must not be recorded as this port's mapping.
    if (answer && answer->internal_port != port) {
      return fail(NoMappingReason::BadAnswer, "the NAT-PMP gateway answered for port {}, not {}", answer->internal_port, port);
    }
    return answer;
  }

 private:
  // Sends, and again after 250 ms, 500 ms, ... until an answer or the step's time is up.
  template <class Send>
  std::expected<NatPmpAnswer, Failure> exchange(const Ask& ask, std::uint8_t opcode, Send send) {
    const auto now = [] { return std::chrono::steady_clock::now(); };
    // One deadline for all attempts together. Requests go out at about 0, 250, 750 and 1750 ms, as
    // far as step_timeout reaches.
    const auto until = now() + ask.options.step_timeout;
    auto retry = NATPMP_FIRST_RETRY;
    auto next_send = now();
    // An unreadable answer does not end the wait, since a good one may follow. If none does, this
    // failure is returned because it says more than that nobody answered.
    std::optional<Failure> unusable;
    while (!ask.cancel) {
      if (now() >= until) break;
      if (now() >= next_send) {
        if (send() < 0) return fail(NoMappingReason::NoRouter, "NAT-PMP request not sent");
        next_send = now() + retry;
        retry *= 2;
      }
      // The wait ends at whichever comes first: the deadline, the next attempt or the next look at
      // the stop flag.
      const auto wait = std::min({until, next_send, now() + CANCEL_POLL}) - now();
      pollfd p{handle_.s, POLLIN, 0};
      // Time passes between the two readings of the clock, so the difference can be negative, and
      // poll() would take a negative timeout as waiting without end.
      const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(
                                           0, std::chrono::duration_cast<std::chrono::milliseconds>(wait).count())));
      if (ready <= 0) continue;
      std::array<std::uint8_t, 64> buffer{};
      const auto n = ::recv(handle_.s, buffer.data(), buffer.size(), 0);
      // Nothing listens there: the port is closed, as on a machine without a NAT-PMP router.
      if (n < 0 && errno == ECONNREFUSED) return fail(NoMappingReason::NoRouter, "no NAT-PMP gateway answered");
      if (n < 0) continue;
      auto answer = parse_natpmp_answer(std::span(buffer.data(), static_cast<std::size_t>(n)));
      if (!answer) {
        ask.log.warn("NAT-PMP: ignored an answer of {} bytes: {}", n, answer.error());
        unusable = Failure{NoMappingReason::BadAnswer, fmt::format("the NAT-PMP gateway's answer: {}", answer.error())};
        continue;
      }
      // The same client asks for the address and then for the mapping. A second answer to a
      // repeated address request can therefore arrive while the mapping's answer is awaited, and
      // is skipped.
      if (answer->opcode != opcode) continue;
      // Judged after the opcode, so that a late refusal of the previous request does not end this
      // one.
      if (answer->result != 0) {
        return fail(NoMappingReason::Refused, "the NAT-PMP gateway refused (result code {})", answer->result);
      }
      return *answer;
    }
    if (ask.cancel) return fail(NoMappingReason::NoRouter, "stopped");
    if (unusable) return std::unexpected(*unusable);
    return fail(NoMappingReason::NoRouter, "no NAT-PMP gateway answered");
  }

  natpmp_t handle_{};
  bool open_ = false;
  std::string error_;
};

void natpmp_delete(const MappingRecord& record, const Ask& ask) {
  NatPmp client(record.gateway);
  if (!client.open()) {
    ask.log.warn("Could not remove the port mapping of UDP port {}: {}", record.external_port, client.error());
    return;
  }
  // NAT-PMP removes by internal port: public port 0 and lifetime 0 withdraw the mapping made for
  // it. UPnP goes by the public port instead, which is why the record keeps both.
  if (auto done = client.map(record.internal_port, 0, 0, ask); !done) {
    ask.log.warn("Could not remove the port mapping of UDP port {}: {}", record.external_port, done.error().text);
  } else {
    ask.log.info("Removed the port mapping of UDP port {}", record.external_port);
  }
}

// Picks the protocol that made the mapping. The outcome is only logged, and a record with method
// None does nothing.
void remove_mapping(const MappingRecord& record, const Ask& ask) {
  if (record.method == MappingMethod::Upnp) upnp_delete(record, ask);
  if (record.method == MappingMethod::NatPmp) natpmp_delete(record, ask);
}

// Throws where the record cannot be written: the caller then removes the mapping it cannot remember.
void write_record(const std::filesystem::path& file, const MappingRecord& record) {
  // An empty path switches the record off: mappings are then made without being remembered.
  if (file.empty()) return;
  std::error_code ignored;
  // The error can be ignored because opening the file below fails as well if the directory is
  // missing.
  std::filesystem::create_directories(file.parent_path(), ignored);
  // Written beside the target and then renamed over it, so an interrupted write leaves the
  // previous record in place instead of half a new one.
  const auto partial = std::filesystem::path(file.string() + ".partial");
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << record.to_json();
    // Catches a failed open too: the stream keeps its error state, and flush() reports it along
    // with write errors. The block closes the file before it is renamed.
    if (!out.flush()) throw std::runtime_error(fmt::format("could not remember the port mapping in {}", file.string()));
  }
  std::error_code failed;
  std::filesystem::rename(partial, file, failed);
  if (failed) {
    throw std::runtime_error(fmt::format("could not remember the port mapping in {}: {}", file.string(), failed.message()));
  }
}

void forget_record(const std::filesystem::path& file) {
  if (file.empty()) return;
  std::error_code ignored;
  // A record that does not exist is no error.
  std::filesystem::remove(file, ignored);
}

}  // namespace

// --- Parsers ---------------------------------------------------------------------------------------------

std::expected<IgdService, std::string> parse_igd_description(std::string_view xml, std::string_view base_url) {
  pugi::xml_document document;
  if (!document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) {
    return std::unexpected(std::string("the router's description is not XML"));
  }
  // An address given in URLBase takes precedence over the one the description came from.
  // find_igd() later checks that the result still names the same host.
  std::string base(document.child("root").child_value("URLBase"));
  if (base.empty()) base = std::string(base_url);
  // Absolute control URLs stay; a path is joined to the scheme and host of the base.
  const auto absolute = [&](std::string_view url) -> std::string {
    if (url.starts_with("http://") || url.find("://") != std::string_view::npos) return std::string(url);
    const auto scheme = base.find("://");
    const auto path_start = scheme == std::string::npos ? std::string::npos : base.find('/', scheme + 3);
    const std::string origin = path_start == std::string::npos ? base : base.substr(0, path_start);
    return origin + (url.starts_with("/") ? "" : "/") + std::string(url);
  };
  std::optional<IgdService> found;
  int rank = 99;
  for (const auto& node : document.select_nodes("//service")) {
    const std::string type = node.node().child_value("serviceType");
    const std::string control = node.node().child_value("controlURL");
    if (control.empty()) continue;
    // A lower rank is better: WANIPConnection is 0, WANPPPConnection 1. Any other service keeps
    // 99, is not below the starting rank and so is not taken. Among equals, the first in the
    // document wins.
    int this_rank = 99;
    if (type.starts_with("urn:schemas-upnp-org:service:WANIPConnection:")) this_rank = 0;
    else if (type.starts_with("urn:schemas-upnp-org:service:WANPPPConnection:")) this_rank = 1;
    if (this_rank < rank) {
      rank = this_rank;
      found = IgdService{absolute(control), type};
    }
  }
  if (!found) return std::unexpected(std::string("the router offers no port mapping service"));
  // Both go into request headers and the record: a CR LF would add header lines, bad UTF-8 break the record.
  if (!clean_text(found->service_type)) {
    return std::unexpected(std::string("the router's service type holds control characters or is not UTF-8"));
  }
  if (!clean_text(found->control_url)) {
    return std::unexpected(std::string("the router's control address holds control characters or is not UTF-8"));
  }
  // Another scheme such as https gets through the join above, but http_exchange() would refuse it
  // at each request; here the router is turned down once.
  if (!found->control_url.starts_with("http://")) {
    return std::unexpected(fmt::format("the router's control address \"{}\" is not an http address", found->control_url));
  }
  return *found;
}

std::expected<SsdpAnswer, std::string> parse_ssdp_answer(std::string_view datagram) {
  if (datagram.size() > SSDP_ANSWER_LIMIT) return std::unexpected(std::string("the answer is too long"));
  const auto lower = [](std::string_view text) {
    std::string out(text);
    // std::tolower() is defined for unsigned char values only, so a byte above 0x7F must not
    // arrive as a negative number.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
  };
  const auto trim = [](std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
  };
  SsdpAnswer answer;
  bool first = true;
  while (!datagram.empty()) {
    const auto end = datagram.find('\n');
    const std::string_view line = trim(datagram.substr(0, end));
    // The last line may lack its line feed; then the rest is consumed whole and the loop ends.
    datagram.remove_prefix(end == std::string_view::npos ? datagram.size() : end + 1);
    if (first) {
      first = false;
      const std::string status = lower(line);
      // Lets through answers such as "HTTP/1.1 200 OK". Announcements and other devices' searches
      // begin with a method name and are refused.
      if (!status.starts_with("http/1.") || status.find(" 200") == std::string::npos) {
        return std::unexpected(std::string("not a search answer"));
      }
      continue;
    }
    if (line.empty()) break;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = lower(trim(line.substr(0, colon)));
    const std::string_view value = trim(line.substr(colon + 1));
    // If a header is repeated, the last one counts.
    if (name == "location") answer.location = std::string(value);
    if (name == "st") answer.search_target = std::string(value);
  }
  // No line was read at all, which happens only for a datagram of 0 bytes.
  if (first) return std::unexpected(std::string("an empty answer"));
  if (answer.location.empty()) return std::unexpected(std::string("the answer names no description"));
  // The search target is checked as well because discover() writes it to the log.
  if (!answer.location.starts_with("http://") || !clean_text(answer.location) || !clean_text(answer.search_target)) {
    return std::unexpected(std::string("the answer's description address is not a plain http address"));
  }
  return answer;
}

std::expected<NatPmpAnswer, std::string> parse_natpmp_answer(std::span<const std::uint8_t> datagram) {
  // Covers bytes 0 to 7: version, opcode, result code and the gateway's clock, of which the clock
  // is not read here. The other two sizes include this header.
  constexpr std::size_t HEADER = 8;
  constexpr std::size_t PUBLIC_ADDRESS_ANSWER = 12;
  constexpr std::size_t MAPPING_ANSWER = 16;
  if (datagram.size() < HEADER) return std::unexpected(fmt::format("cut short at {} bytes", datagram.size()));
  if (datagram[0] != 0) return std::unexpected(fmt::format("version {} is not NAT-PMP's", datagram[0]));
  // An answer carries the request's opcode plus 128: 129 answers opcode 1, the mapping of a UDP
  // port.
  if (datagram[1] < 128) return std::unexpected(std::string("a request, not an answer"));
  // Big-endian, whatever the machine: the bytes 0x1F 0x90 give 8080. The caller has to make sure
  // that both bytes exist.
  const auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(datagram[at] << 8 | datagram[at + 1]); };
  NatPmpAnswer answer;
  answer.opcode = static_cast<std::uint8_t>(datagram[1] - 128);
  answer.result = u16(2);
  // A refusal may stop after the header; its code is all it says.
  if (answer.result != 0) return answer;
  if (answer.opcode == 0) {
    if (datagram.size() < PUBLIC_ADDRESS_ANSWER) {
      return std::unexpected(fmt::format("a public address answer cut short at {} of {} bytes", datagram.size(),
                                         PUBLIC_ADDRESS_ANSWER));
    }
    std::copy_n(datagram.begin() + 8, 4, answer.public_ip.begin());
    return answer;
  }
  if (answer.opcode == 1 || answer.opcode == 2) {
    if (datagram.size() < MAPPING_ANSWER) {
      return std::unexpected(fmt::format("a mapping answer cut short at {} of {} bytes", datagram.size(), MAPPING_ANSWER));
    }
    answer.internal_port = u16(8);
    answer.external_port = u16(10);
    // The cast comes before the shift, because a 16-bit value would be promoted to a signed int
    // and could overflow. The halves 0x0000 and 0x0E10 give 3600 seconds.
    answer.lifetime = static_cast<std::uint32_t>(u16(12)) << 16 | u16(14);
    return answer;
  }
  return std::unexpected(fmt::format("unknown answer {}", datagram[1]));
}

std::expected<SoapReply, std::string> parse_soap_reply(std::string_view body) {
  if (body.size() > IGD_SOAP_REPLY_LIMIT) return std::unexpected(std::string("the router's answer is too long"));
  NameValueParserData data{};
  // Flattens the XML into name and value pairs, so errorCode is found however deep in the fault it
  // stands. The size test above keeps the cast to int in range.
  ParseNameValue(body.data(), static_cast<int>(body.size()), &data);
  SoapReply reply;
  for (const NameValue* item = data.l_head; item != nullptr; item = item->l_next) {
    reply.values.emplace(item->name, item->value);
  }
  ClearNameValueList(&data);
  // The presence of this name marks a fault. A code that is not a number makes the whole reply
  // unusable, since callers choose their next step by it.
  if (const auto code = reply.values.find("errorCode"); code != reply.values.end()) {
    int value = 0;
    if (std::from_chars(code->second.data(), code->second.data() + code->second.size(), value).ec != std::errc{}) {
      return std::unexpected(fmt::format("the router's fault code \"{}\" is not a number", code->second));
    }
    reply.error_code = value;
  }
  return reply;
}

std::optional<std::array<std::uint8_t, 4>> parse_route_table(std::string_view text) {
  constexpr unsigned ROUTE_UP = 0x1;
  constexpr unsigned ROUTE_GATEWAY = 0x2;
  // Iface Destination Gateway Flags RefCnt Use Metric Mask ...: addresses as the kernel holds them, in hex.
  const auto hex = [](std::string_view field, std::uint32_t& value) {
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
    // The field must be a number to its last character, so that "00FFxy" is not read as 00FF.
    return ec == std::errc{} && end == field.data() + field.size();
  };
  std::optional<std::array<std::uint8_t, 4>> best;
  std::uint32_t best_metric = 0;
  bool header = true;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Skips the first line, which holds the column names.
    if (std::exchange(header, false)) continue;
    // The eighth field, the mask, is the last one needed. Shorter lines are skipped below and
    // further fields are not read.
    std::array<std::string_view, 8> fields{};
    std::size_t count = 0;
    for (std::size_t at = 0; at < line.size() && count < fields.size();) {
      const auto start = line.find_first_not_of(" \t", at);
      if (start == std::string_view::npos) break;
      // find_first_of() gives npos for the last field of a line; the minimum turns this into the
      // line's end.
      const auto stop = std::min(line.find_first_of(" \t", start), line.size());
      fields[count++] = line.substr(start, stop - start);
      at = stop;
    }
    std::uint32_t destination = 0;
    std::uint32_t gateway = 0;
    std::uint32_t flags = 0;
    std::uint32_t metric = 0;
    std::uint32_t mask = 0;
    if (count < fields.size() || !hex(fields[1], destination) || !hex(fields[2], gateway) || !hex(fields[3], flags) ||
        std::from_chars(fields[6].data(), fields[6].data() + fields[6].size(), metric).ec != std::errc{} ||
        !hex(fields[7], mask)) {
      continue;
    }
    // Destination 0 with mask 0 is the default route. It counts only if it is up and leads through
    // a gateway.
    if (destination != 0 || mask != 0 || gateway == 0 || (flags & (ROUTE_UP | ROUTE_GATEWAY)) != (ROUTE_UP | ROUTE_GATEWAY)) {
      continue;
    }
    // The lowest metric wins, as it does in the kernel; for equal metrics, the first line stays.
    if (best && metric >= best_metric) continue;
    // The kernel printed the address's bytes as one native number: copied back, they are in order again.
    std::array<std::uint8_t, 4> ip{};
    std::memcpy(ip.data(), &gateway, 4);
    best = ip;
    best_metric = metric;
  }
  return best;
}

std::optional<std::array<std::uint8_t, 4>> default_ipv4_gateway() {
#ifdef __linux__
  // A file under /proc does not report a useful size, so up to this much is read and gcount() then
  // tells the true length. The read failing at the end of the file is the normal case.
  constexpr std::size_t ROUTE_TABLE_LIMIT = 256 * 1024;
  std::ifstream in("/proc/net/route", std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(ROUTE_TABLE_LIMIT, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return parse_route_table(text);
#else
  // A platform without the table believes no router: it maps nothing rather than follow any device.
  return std::nullopt;
#endif
}

// Applied to the address a router names as its public one. A router behind another NAT names a
// private or shared address, and a mapping there could not be reached from the internet. The masks
// pick ranges: (b & 0xC0) == 64 is 64 to 127, (b & 0xF0) == 16 is 16 to 31, and (b & 0xFE) == 18
// is 18 and 19.
bool public_ipv4_allowed(std::array<std::uint8_t, 4> ip, bool router_on_loopback) {
  const auto [a, b, c, d] = ip;
  (void)c;
  (void)d;
  if (a == 127) return router_on_loopback;  // loopback: only a test's fake router
  if (a == 0 || a == 10 || a >= 224) return false;           // unspecified, private, multicast and reserved
  if (a == 100 && (b & 0xC0) == 64) return false;            // shared address space (carrier NAT)
  if (a == 169 && b == 254) return false;                    // link-local
  if (a == 172 && (b & 0xF0) == 16) return false;            // private
  if (a == 192 && b == 168) return false;                    // private
  if (a == 192 && b == 0 && c == 0) return false;            // protocol assignments
  if (a == 198 && (b & 0xFE) == 18) return false;            // benchmarking
  return true;
}

// The counterpart of from_json(); the keys must match there. dump() throws on text that is not
// UTF-8, one reason why router texts pass clean_text() before they get into a record.
std::string MappingRecord::to_json() const {
  return nlohmann::json{{"method", method_name(method)},
                        {"control_url", control_url},
                        {"service_type", service_type},
                        {"gateway", gateway},
                        {"internal_port", internal_port},
                        {"external_port", external_port}}
      .dump();
}

// Gives nullopt unless the record is complete enough to remove a mapping with. The file may have
// been changed or cut since it was written, so its contents are checked again as a router's answer
// would be.
std::optional<MappingRecord> MappingRecord::from_json(std::string_view text) {
  // With exceptions turned off, broken text yields a discarded value, which is not an object and
  // so fails the next test.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  MappingRecord record;
  const auto method_field = json.find("method");
  const std::string method =
      method_field != json.end() && method_field->is_string() ? method_field->get<std::string>() : std::string();
  if (method == "upnp") record.method = MappingMethod::Upnp;
  else if (method == "natpmp") record.method = MappingMethod::NatPmp;
  else return std::nullopt;
  const auto port = [&](const char* key) -> std::optional<std::uint16_t> {
    const auto it = json.find(key);
    // is_number_unsigned() rules out negative numbers, fractions and strings. The range is tested
    // on 64 bits, before the cast could wrap the value.
    if (it == json.end() || !it->is_number_unsigned() || it->get<std::uint64_t>() > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(it->get<std::uint64_t>());
  };
  const auto internal = port("internal_port");
  const auto external = port("external_port");
  if (!internal || !external) return std::nullopt;
  record.internal_port = *internal;
  record.external_port = *external;
  // A missing text field counts as empty and not as an error, since each method uses only some of
  // them.
  const auto text_of = [&](const char* key) {
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  record.control_url = text_of("control_url");
  record.service_type = text_of("service_type");
  record.gateway = text_of("gateway");
  // Without a control address a UPnP mapping cannot be removed. A NAT-PMP record may lack its
  // gateway; libnatpmp then chooses one.
  if (record.method == MappingMethod::Upnp && !record.control_url.starts_with("http://")) return std::nullopt;
  if (!clean_text(record.control_url) || !clean_text(record.service_type) || !clean_text(record.gateway)) {
    return std::nullopt;
  }
  return record;
}

// --- The mapping -----------------------------------------------------------------------------------------

PortMapping::PortMapping(PortMappingOptions options, std::uint16_t port) : options_(std::move(options)), port_(port) {
  reachability_.port = port;
}

spdlog::logger& PortMapping::log() const { return options_.log ? *options_.log : library_log(); }

// Returns at once while the worker asks the router; wait_ready() tells when the outcome stands.
// The fields are set without the lock here because no second thread exists on those paths.
std::unique_ptr<PortMapping> PortMapping::begin(const PortMappingOptions& options, std::uint16_t port) {
  std::unique_ptr<PortMapping> mapping(new PortMapping(options, port));
  if (!options.enabled) {
    mapping->reachability_.kind = Reachability::Kind::LoopbackOnly;
    mapping->reachability_.reason = NoMappingReason::NotAsked;
    mapping->ready_ = true;
    return mapping;
  }
  // The worker keeps this pointer. It stays valid when the unique_ptr is moved, and the destructor
  // joins the worker before the object goes.
  auto* raw = mapping.get();
  try {
    mapping->worker_ = std::thread([raw] { raw->run(); });
  } catch (const std::system_error& e) {
    raw->log().warn("No port mapping: no thread to ask the router on: {}", e.what());
    raw->reachability_.kind = Reachability::Kind::LocalOnly;
    raw->reachability_.reason = NoMappingReason::NoRouter;
    raw->reachability_.detail = e.what();
    raw->ready_ = true;
  }
  return mapping;
}

// Like begin(), but blocks until the outcome stands. The hour is only the length of one wait,
// which is repeated until ready_ is set.
std::unique_ptr<PortMapping> PortMapping::start(const PortMappingOptions& options, std::uint16_t port) {
  auto mapping = begin(options, port);
  while (!mapping->wait_ready(std::chrono::hours(1))) {
  }
  return mapping;
}

bool PortMapping::wait_ready(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The predicate is checked before waiting as well, so a worker that finished earlier is not
  // missed. False means that the time ran out.
  return wake_.wait_for(lock, limit, [&] { return ready_; });
}

void PortMapping::run() {
  try {
    // Must come before map(): both use the same record file, and doing it later would remove the
    // new mapping and its record.
    remove_stale_mapping(options_);
    map();
  } catch (const std::exception& e) {
    log().warn("No port mapping for UDP port {}: {}", port_, e.what());
    std::lock_guard lock(mutex_);
    reachability_.kind = Reachability::Kind::LocalOnly;
    reachability_.reason = NoMappingReason::BadAnswer;
    reachability_.detail = e.what();
  }
  {
    std::lock_guard lock(mutex_);
    // Set after failures too, since wait_ready() and start() would otherwise wait in vain.
    ready_ = true;
  }
  wake_.notify_all();
  // Returns at once when no mapping was made, because record_ is then empty.
  renew_loop();
}

// Publishes a mapping that has been granted and written to the record file. Takes the lock itself,
// so the caller must not hold it; map() and renew_loop() both call it unlocked.
void PortMapping::keep(const MappingRecord& record, std::array<std::uint8_t, 4> ip, std::chrono::seconds granted) {
  std::lock_guard lock(mutex_);
  record_ = record;
  granted_ = granted;
  // Once STUN has failed to confirm the address, a mapping that the router moves to another port
  // does not count as Internet either.
  reachability_.kind = unconfirmed_ ? Reachability::Kind::LocalOnly : Reachability::Kind::Internet;
  reachability_.method = record.method;
  reachability_.public_address = HostAddress::v4(ip, record.external_port);
  // The mapping came back on a new port after it had lapsed: the reason goes back from Lost to
  // what it was before. Clearing before_lapse_ also keeps renew_loop() from restoring the old
  // port.
  if (before_lapse_) {
    reachability_.reason = before_lapse_->reason;
    reachability_.detail = before_lapse_->detail;
    before_lapse_.reset();
  }
  if (!unconfirmed_) {
    reachability_.reason = NoMappingReason::None;
    reachability_.detail.clear();
  }
}

// Forgets a mapping for good. The empty record_ makes renew_loop() return, and a later stop()
// finds nothing to remove. Takes the lock itself.
void PortMapping::lose(NoMappingReason reason, const std::string& why) {
  std::lock_guard lock(mutex_);
  record_.reset();
  before_lapse_.reset();
  reachability_.kind = Reachability::Kind::LocalOnly;
  reachability_.method = MappingMethod::None;
  reachability_.public_address.reset();
  reachability_.reason = reason;
  reachability_.detail = why;
}

// Tries UPnP and then NAT-PMP; the first grant that take() accepts ends the search. Failures of
// both are gathered, so that the detail tells what each one said. Runs without the lock and takes
// it only to store the outcome.
void PortMapping::map() {
  const Ask ask{options_, cancel_, log()};
  Failure why{NoMappingReason::NoRouter, {}};
  const auto add_why = [&](const Failure& failure) {
    if (!why.text.empty()) why.text += "; ";
    why.text += failure.text;
    // The texts are joined with "; ", but only one reason can be shown: the highest-ranked one.
    if (failure.reason > why.reason) why.reason = failure.reason;
  };
  // A grant whose record cannot be kept or whose port the token cannot carry is removed at once.
  const auto take = [&](const MappingRecord& record, std::array<std::uint8_t, 4> ip, std::chrono::seconds granted) {
    // Tested before the record is written, so an unusable port leaves no trace in the file.
    if (!qh_collab_protocol::protocol::SessionToken::carries(HostAddress::v4(ip, record.external_port))) {
      log().warn("The router granted public port {}, which no joiner can use; removing the mapping", record.external_port);
      remove_mapping(record, ask);
      add_why({NoMappingReason::BadAnswer, fmt::format("the router granted public port {}", record.external_port)});
      return false;
    }
    try {
      write_record(options_.record_file, record);
    } catch (const std::exception& e) {
      log().warn("Removing the port mapping it cannot remember: {}", e.what());
      // A mapping without a record would stay in the router if this process ended unexpectedly,
      // because no later run would know of it.
      remove_mapping(record, ask);
      forget_record(options_.record_file);
      add_why({NoMappingReason::BadAnswer, e.what()});
      return false;
    }
    // Published only after the record is on disk, so other threads do not see a mapping that may
    // still be withdrawn.
    keep(record, ip, granted);
    log().info("The router maps UDP port {} to {} ({}, {} s)", port_, HostAddress::v4(ip, record.external_port).to_string(),
               record.method == MappingMethod::Upnp ? "UPnP" : "NAT-PMP", granted.count());
    return true;
  };

  // UPnP first: most home routers speak it; NAT-PMP where no UPnP router answered.
  log().info("Asking the router to map UDP port {}", port_);
  if (auto found = find_igd(ask)) {
    auto external = upnp_external_address(*found, ask);
    if (external) log().info("UPnP: the router names {} as its public address", ipv4_text(*external));
    // Nothing is added when the public address failed: its error is handed on in place of a
    // mapping and reported below like any other.
    auto mapped = external ? upnp_add(*found, ask, port_, port_, options_.lease) : std::unexpected(external.error());
    if (mapped) {
      const MappingRecord record{MappingMethod::Upnp, found->service.control_url, found->service.service_type, {},
                                 port_, mapped->external_port};
      if (take(record, *external, mapped->lifetime)) return;
    } else {
      log().warn("UPnP port mapping failed: {}", mapped.error().text);
      add_why(mapped.error());
    }
  } else {
    log().info("No UPnP port mapping: {}", found.error().text);
    add_why(found.error());
  }
  // After a stop there is no point in asking by the second protocol.
  if (cancel_) return;

  // Without a set gateway, the default one: the device that routes this computer's traffic.
  std::string natpmp_gateway = options_.natpmp_gateway;
  if (natpmp_gateway.empty()) {
    if (const auto gateway = gateway_of(options_)) natpmp_gateway = ipv4_text(*gateway);
  }
  NatPmp client(natpmp_gateway);
  // Tested before open(): with an empty gateway, libnatpmp may have chosen one by itself, and that
  // choice is not used.
  if (natpmp_gateway.empty()) {
    add_why({NoMappingReason::NoRouter, std::string("no default gateway to ask by NAT-PMP")});
  } else if (!client.open()) {
    add_why({NoMappingReason::NoRouter, client.error()});
  } else if (!on_own_network(client.gateway(), options_.allow_loopback_router)) {
    add_why({NoMappingReason::RouterNotLocal,
             fmt::format("the NAT-PMP gateway {} is not a device on this computer's network", ipv4_text(client.gateway()))});
  } else {
    const bool on_loopback = client.gateway()[0] == 127;
    log().info("NAT-PMP: asking the gateway {}", ipv4_text(client.gateway()));
    auto address = client.public_address(ask);
    if (!address) {
      add_why(address.error());
    } else if (!public_ipv4_allowed(address->public_ip, on_loopback && options_.allow_loopback_router)) {
      add_why({NoMappingReason::AddressNotPublic,
               fmt::format("the NAT-PMP gateway's public address {} is not a public one", ipv4_text(address->public_ip))});
    } else if (auto mapped = client.map(port_, port_, static_cast<std::uint32_t>(options_.lease.count()), ask); !mapped) {
      add_why(mapped.error());
    } else {
      log().info("NAT-PMP: the gateway names {} as its public address", ipv4_text(address->public_ip));
      // Stores the gateway that was really asked, so the removal goes to the same device even if
      // the default gateway changes in between.
      const MappingRecord record{MappingMethod::NatPmp, {}, {}, ipv4_text(client.gateway()), port_, mapped->external_port};
      // A lifetime of 0 is not a lease, and renew_loop() would take it for a permanent mapping and
      // not renew it.
      if (mapped->lifetime == 0) {
        remove_mapping(record, ask);
        add_why({NoMappingReason::BadAnswer, std::string("the NAT-PMP gateway granted a lifetime of 0")});
      } else if (take(record, address->public_ip, std::chrono::seconds(mapped->lifetime))) {
        return;
      }
    }
  }
  log().info("No port mapping for UDP port {}: {}", port_, why.text);
  // Reached when neither protocol gave a mapping that could be kept.
  std::lock_guard lock(mutex_);
  reachability_.kind = Reachability::Kind::LocalOnly;
  reachability_.reason = why.reason;
  reachability_.detail = why.text;
}

// One renewal of `record`; false when it failed. A router that moves the mapping updates `record`.
bool PortMapping::renew_once(MappingRecord& record, std::chrono::seconds& granted) {
  // Works on the caller's copies and without the lock, so reachability() and stop() are not held
  // up while the router is asked.
  const Ask ask{options_, cancel_, log()};
  std::optional<Granted> renewed;
  if (record.method == MappingMethod::Upnp) {
    // The local address is looked up anew, since this machine may have been given another one
    // since the mapping was made.
    const UpnpFound found{{record.control_url, record.service_type},
                          local_address_towards(host_of(record.control_url)).value_or(std::string()), false};
    // Adding the same mapping again is how UPnP extends a lease. The public port asked for is the
    // one already held, not the internal one.
    auto answer = upnp_add(found, ask, port_, record.external_port, options_.lease);
    if (!answer) {
      log().warn("The router did not renew the mapping of UDP port {}: {}", port_, answer.error().text);
      return false;
    }
    renewed = *answer;
  } else if (record.method == MappingMethod::NatPmp) {
    NatPmp client(record.gateway);
    if (!client.open()) return false;
    auto answer = client.map(port_, record.external_port, static_cast<std::uint32_t>(options_.lease.count()), ask);
    if (!answer) {
      log().warn("The router did not renew the mapping of UDP port {}: {}", port_, answer.error().text);
      return false;
    }
    // NAT-PMP's lifetime 0 is a removal, never a lease for good.
    if (answer->lifetime == 0) {
      log().warn("The router did not renew the mapping of UDP port {}: the NAT-PMP gateway granted a lifetime of 0",
                 port_);
      return false;
    }
    renewed = Granted{answer->external_port, std::chrono::seconds(answer->lifetime)};
  }
  if (!renewed) return false;
  granted = renewed->lifetime;
  // The usual case: only the lifetime is new. For a changed port, renew_loop() compares the
  // numbers itself and then rewrites the file and the published address.
  if (renewed->external_port == record.external_port) {
    log().debug("Renewed the mapping of UDP port {} for {} s", port_, granted.count());
    return true;
  }
  MappingRecord moved = record;
  moved.external_port = renewed->external_port;
  log().warn("The router moved the mapping of UDP port {} from public port {} to {}", port_, record.external_port,
             moved.external_port);
  record = moved;
  return true;
}

void PortMapping::renew_loop() {
  // The lock is held while state is read and during the waits, which release it themselves. It is
  // given up around router requests and around on_change.
  std::unique_lock lock(mutex_);
  // A granted time of 0 is a permanent mapping: there is nothing to renew, and the worker ends.
  while (!stopping_ && record_ && granted_.count() != 0) {
    // Half of what the router granted, not of what was asked.
    auto every = std::max<std::chrono::seconds>(granted_ / 2, std::chrono::seconds(1));
    // Counted anew for each grant. The inner loop keeps this moment through failed attempts, and a
    // success goes back to the outer loop for a new one.
    auto expires = std::chrono::steady_clock::now() + granted_;
    bool renewed = true;
    for (;;) {
      // After a failure, the next attempt comes after RENEWAL_RETRY at the latest, or sooner for
      // short leases. The call returns true only for a stop; a timeout means that a renewal is
      // due.
      if (wake_.wait_for(lock, renewed ? every : std::min<std::chrono::seconds>(every, RENEWAL_RETRY),
                         [&] { return stopping_; })) {
        return;
      }
      // confirm_public_address() may have withdrawn the mapping during the wait.
      if (!record_) return;
      MappingRecord record = *record_;
      auto granted = granted_;
      const auto before = record.external_port;
      lock.unlock();
      renewed = renew_once(record, granted);
      std::optional<Reachability> changed;
      if (renewed && record.external_port != before) {
        const Ask ask{options_, cancel_, log()};
        const auto ip = [&] {
          // A second lock on the same mutex works only because the outer one was given up above;
          // std::mutex must not be locked twice by one thread.
          std::lock_guard inner(mutex_);
          // A lapsed mapping keeps its address aside.
          const auto& address = before_lapse_ ? before_lapse_->public_address : reachability_.public_address;
          return address ? std::array<std::uint8_t, 4>{address->ip[0], address->ip[1], address->ip[2], address->ip[3]}
                         : std::array<std::uint8_t, 4>{};
        }();
        // The same conditions as for a first grant in map(): the token must be able to carry the
        // port, and the record must be written. Otherwise the mapping is removed.
        bool kept = qh_collab_protocol::protocol::SessionToken::carries(HostAddress::v4(ip, record.external_port));
        if (kept) {
          try {
            write_record(options_.record_file, record);
          } catch (const std::exception& e) {
            log().warn("{}", e.what());
            kept = false;
          }
        }
        if (kept) {
          keep(record, ip, granted);
        } else {
          remove_mapping(record, ask);
          forget_record(options_.record_file);
          lose(NoMappingReason::Lost, fmt::format("the router moved the mapping to public port {}", record.external_port));
          log().warn("The port mapping is lost: the router moved it to public port {}", record.external_port);
        }
        changed = reachability();
      } else if (renewed) {
        std::lock_guard inner(mutex_);
        granted_ = granted;
      } else if (std::chrono::steady_clock::now() >= expires) {
        std::lock_guard inner(mutex_);
        // The lapse is reported once. record_ stays, so the attempts go on and can bring the
        // mapping back.
        if (!before_lapse_) {
          // The public port leads nowhere now: it leaves the token until a renewal takes again.
          before_lapse_ = reachability_;
          reachability_.kind = Reachability::Kind::LocalOnly;
          reachability_.reason = NoMappingReason::Lost;
          reachability_.detail = "the router did not renew the mapping";
          reachability_.public_address.reset();
          changed = reachability_;
          log().warn("The port mapping of UDP port {} has lapsed", port_);
        }
      }
      // Called without the lock, so the callback may itself call reachability() without blocking
      // for ever.
      if (changed && options_.on_change) options_.on_change(*changed);
      lock.lock();
      if (renewed) {
        // Empty if lose() ran above or if the mapping was withdrawn while the router was being
        // asked.
        if (!record_) return;
        // Still set only when the port stayed the same; for a moved one, keep() has already
        // cleared it.
        if (before_lapse_) {
          // Renewed after it had lapsed: as it was before.
          reachability_ = *std::exchange(before_lapse_, std::nullopt);
          const auto again = reachability_;
          lock.unlock();
          if (options_.on_change) options_.on_change(again);
          lock.lock();
        }
        break;
      }
    }
  }
}

// Returns a copy taken under the lock; it does not follow later changes.
Reachability PortMapping::reachability() const {
  std::lock_guard lock(mutex_);
  return reachability_;
}

// Compares the router's claim with the address a STUN server saw. No answer lowers the mapping to
// LocalOnly but keeps it, the same address leaves it as it is, and a different address removes it.
void PortMapping::confirm_public_address(const std::optional<std::array<std::uint8_t, 4>>& seen, const std::string& why) {
  std::optional<MappingRecord> dropped;
  {
    std::lock_guard lock(mutex_);
    // A lapsed mapping also ends here, because its public address has been set aside.
    if (!record_ || !reachability_.public_address) {
      if (seen) {
        log().info("The STUN server sees this host at {}; no port mapping to confirm", ipv4_text(*seen));
      } else {
        log().warn("No public address from the STUN server: {}", why);
      }
      return;
    }
    const auto& mapped = reachability_.public_address->ip;
    const std::array<std::uint8_t, 4> ip{mapped[0], mapped[1], mapped[2], mapped[3]};
    if (!seen) {
      // The address may be right, so it stays in the token; but nobody has confirmed it.
      unconfirmed_ = true;
      reachability_.kind = Reachability::Kind::LocalOnly;
      reachability_.reason = NoMappingReason::NotConfirmed;
      reachability_.detail = fmt::format("the STUN server did not confirm the public address {}: {}", ipv4_text(ip), why);
      log().warn("{}", reachability_.detail);
      return;
    }
    if (*seen == ip) {
      log().info("The STUN server confirms the public address {}", ipv4_text(ip));
      return;
    }
    // Taking the record out under the lock makes this call the one that removes the mapping:
    // renew_loop() and stop() find record_ empty.
    dropped = record_;
    record_.reset();
    reachability_.kind = Reachability::Kind::LocalOnly;
    reachability_.method = MappingMethod::None;
    reachability_.public_address.reset();
    reachability_.reason = NoMappingReason::NotConfirmed;
    reachability_.detail = fmt::format("the router names {} as its public address, the STUN server sees {}",
                                       ipv4_text(ip), ipv4_text(*seen));
    log().warn("{}; removing the mapping", reachability_.detail);
  }
  wake_.notify_all();
  const Ask ask{options_, cancel_, log()};
  // The router is asked only after the block has released the lock, since an answer can take as
  // long as step_timeout.
  remove_mapping(*dropped, ask);
  forget_record(options_.record_file);
}

void PortMapping::stop() {
  std::optional<MappingRecord> record;
  {
    std::lock_guard lock(mutex_);
    // Makes a second call harmless, such as the destructor's after an explicit stop().
    if (stopping_) return;
    // Set under the lock so that renew_loop() cannot check the flag and then fall asleep just
    // before the notification.
    stopping_ = true;
  }
  cancel_ = true;
  wake_.notify_all();
  // The record is read only after the join, because until then the worker may still add or move a
  // mapping. cancel_ keeps this wait short.
  if (worker_.joinable()) worker_.join();
  {
    std::lock_guard lock(mutex_);
    record = std::move(record_);
    record_.reset();
    ready_ = true;
  }
  if (record) {
    // The stop flag cut the asking short; the removal itself must still be sent.
    const std::atomic<bool> go_on{false};
    const Ask ask{options_, go_on, log()};
    remove_mapping(*record, ask);
    forget_record(options_.record_file);
  }
}

// The worker uses the members, so it has to be joined before they are destroyed; destroying a
// joinable std::thread would also end the process.
PortMapping::~PortMapping() { stop(); }

// Withdraws the mapping named in the record file, if there is one. run() calls it first of all. It
// does not report whether the router complied.
void remove_stale_mapping(const PortMappingOptions& options) {
  if (options.record_file.empty()) return;
  spdlog::logger& log = options.log ? *options.log : library_log();
  std::ifstream in(options.record_file, std::ios::binary);
  if (!in) return;
  // Reads at most 4096 bytes. A longer file is cut there, no longer parses and counts as
  // unreadable.
  std::string text(4096, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  in.close();
  if (const auto record = MappingRecord::from_json(text)) {
    log.info("Removing the port mapping of UDP port {} left by an earlier run", record->external_port);
    const std::atomic<bool> go_on{false};
    remove_mapping(*record, Ask{options, go_on, log});
  } else {
    log.warn("Ignoring the unreadable port mapping record {}", options.record_file.string());
  }
  // Deleted whether or not the removal worked, so a router that is gone does not cost every start
  // the same wait.
  forget_record(options.record_file);
}

// --- STUN ------------------------------------------------------------------------------------------------

std::array<std::uint8_t, STUN_HEADER_SIZE> stun_binding_request(const StunTransactionId& id) {
  std::array<std::uint8_t, STUN_HEADER_SIZE> message{0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42};
  // Fills the rest of the header from byte 8 on; the transaction id must be just as long as that
  // rest. parse_stun_binding_response() expects the same id at the same place.
  std::copy(id.begin(), id.end(), message.begin() + 8);
  return message;
}

bool looks_like_stun(std::span<const std::uint8_t> datagram) {
  // The two top bits of a STUN message are zero; a QUIC packet always has its fixed bit (0x40) set.
  return datagram.size() >= STUN_HEADER_SIZE && (datagram[0] & 0xC0) == 0 && datagram[4] == 0x21 &&
         datagram[5] == 0x12 && datagram[6] == 0xA4 && datagram[7] == 0x42;
}

std::expected<HostAddress, std::string> parse_stun_binding_response(std::span<const std::uint8_t> datagram,
                                                                    const StunTransactionId& id) {
  // Also guarantees a full header, so the reads of type, length and transaction id below stay
  // inside the datagram.
  if (!looks_like_stun(datagram)) return std::unexpected(std::string("not a STUN message"));
  const auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(datagram[at] << 8 | datagram[at + 1]); };
  const std::uint16_t type = u16(0);
  const std::size_t length = u16(2);
  // Compared before the type: an error meant for another request must not be taken as the answer
  // to this one.
  if (!std::equal(id.begin(), id.end(), datagram.begin() + 8)) {
    return std::unexpected(std::string("a STUN answer to another request"));
  }
  if (type == 0x0111) return std::unexpected(std::string("the STUN server answered with an error"));
  if (type != 0x0101) return std::unexpected(fmt::format("unexpected STUN message type 0x{:04x}", type));
  // The length counts the bytes after the header, and attributes are padded to 4 bytes, so another
  // remainder is malformed. Bytes beyond the announced length are ignored.
  if (length % 4 != 0 || STUN_HEADER_SIZE + length > datagram.size()) {
    return std::unexpected(std::string("a STUN answer cut short"));
  }
  std::optional<HostAddress> mapped;
  std::optional<HostAddress> xor_mapped;
  std::string refused;
  for (std::size_t at = STUN_HEADER_SIZE; at + 4 <= STUN_HEADER_SIZE + length;) {
    const std::uint16_t attribute = u16(at);
    const std::size_t size = u16(at + 2);
    const std::size_t value = at + 4;
    // With this test and the loop's condition, every read of a value stays inside the announced
    // length.
    if (value + size > STUN_HEADER_SIZE + length) return std::unexpected(std::string("a STUN attribute cut short"));
    if (attribute == 0x0001 || attribute == 0x0020) {
      if (size < 4) return std::unexpected(std::string("a STUN address cut short"));
      const std::uint8_t family = datagram[value + 1];
      if (family != 0x01) {
        // Not an error yet, since a later attribute may still give an IPv4 address. The text is
        // used only if none does.
        refused = "the STUN server named an address of another family than IPv4";
      } else if (size != 8) {
        return std::unexpected(std::string("a STUN IPv4 address of the wrong size"));
      } else {
        std::uint16_t port = u16(value + 2);
        std::array<std::uint8_t, 4> ip{datagram[value + 4], datagram[value + 5], datagram[value + 6],
                                       datagram[value + 7]};
        if (attribute == 0x0020) {
          // The port is XORed with the cookie's upper 16 bits, 0x2112: a field of 0x3E82 gives
          // 0x1F90, port 8080.
          port ^= static_cast<std::uint16_t>(STUN_MAGIC_COOKIE >> 16);
          // Takes the cookie's bytes from the highest down, one for each address byte: a first
          // byte of 0xE1 XORed with 0x21 gives 0xC0, which is 192.
          for (std::size_t i = 0; i < 4; ++i) ip[i] ^= static_cast<std::uint8_t>(STUN_MAGIC_COOKIE >> (24 - 8 * i));
          xor_mapped = HostAddress::v4(ip, port);
        } else {
          mapped = HostAddress::v4(ip, port);
        }
      }
    }
    // Rounds up to the next multiple of 4: a value of 5 bytes takes up 8. Even an empty value
    // moves on by its 4-byte header, so the loop ends.
    at = value + (size + 3) / 4 * 4;
  }
  // The XORed address is preferred, wherever it stood in the message, because some NATs rewrite
  // plain addresses they find inside packets.
  if (xor_mapped) return *xor_mapped;
  if (mapped) return *mapped;
  if (!refused.empty()) return std::unexpected(refused);
  return std::unexpected(std::string("the STUN answer names no address"));
}

}  // namespace qh_collab_client::transport
