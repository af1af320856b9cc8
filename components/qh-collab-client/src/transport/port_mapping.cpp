#include "qh_collab_client/transport/port_mapping.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpreplyparse.h>
#define ENABLE_STRNATPMPERR 1
#include <natpmp.h>
#include <netdb.h>
#include <netinet/in.h>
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
#include <sstream>
#include <system_error>
#include <vector>

#include "krev_core/logging.hpp"

namespace qh_collab_client::transport {
namespace {

spdlog::logger& mapping_log() {
  static const std::shared_ptr<spdlog::logger> logger = krev_core::logging::get("qh_collab_client::port_mapping");
  return *logger;
}

constexpr std::string_view MAPPING_DESCRIPTION = "Quillhaven session";
constexpr int UPNP_CONFLICT_IN_MAPPING = 718;
constexpr int UPNP_ONLY_PERMANENT_LEASES = 725;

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

std::optional<std::array<std::uint8_t, 4>> parse_ipv4(std::string_view text) {
  in_addr address{};
  const std::string copy(text);
  if (::inet_pton(AF_INET, copy.c_str(), &address) != 1) return std::nullopt;
  std::array<std::uint8_t, 4> ip{};
  std::memcpy(ip.data(), &address.s_addr, 4);
  return ip;
}

// --- HTTP with a cap on what an answer may hold -------------------------------------------------------

struct HttpAnswer {
  long status = 0;
  std::string body;
};

struct Capped {
  std::string* body;
  std::size_t limit;
  bool too_large = false;
};

std::size_t append_capped(char* data, std::size_t size, std::size_t count, void* user) {
  auto& capped = *static_cast<Capped*>(user);
  const std::size_t length = size * count;
  if (capped.body->size() + length > capped.limit) {
    capped.too_large = true;
    return 0;
  }
  capped.body->append(data, length);
  return length;
}

std::expected<HttpAnswer, std::string> http_exchange(const std::string& url, const std::string* soap_action,
                                                     const std::string& body, std::size_t limit,
                                                     std::chrono::milliseconds timeout) {
  if (!url.starts_with("http://")) return std::unexpected(fmt::format("not an http address: {}", url));
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return std::unexpected(std::string("the HTTP library could not start"));
  HttpAnswer answer;
  Capped capped{&answer.body, limit};
  curl_slist* headers = nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append_capped);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &capped);
  if (soap_action != nullptr) {
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=\"utf-8\"");
    headers = curl_slist_append(headers, fmt::format("SOAPAction: \"{}\"", *soap_action).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (capped.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected(fmt::format("the answer from {} is longer than {} bytes", url, limit));
  }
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
  to.sin_port = htons(1900);
  std::memcpy(&to.sin_addr.s_addr, ip->data(), 4);
  std::optional<std::string> result;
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

// "http://192.168.1.1:5000/rootDesc.xml" -> "192.168.1.1"
std::string host_of(std::string_view url) {
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  if (const auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  return std::string(url.substr(0, url.rfind(':')));
}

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

std::expected<SoapReply, std::string> soap_call(const IgdService& service, std::string_view action,
                                                const SoapArguments& arguments, std::chrono::milliseconds timeout) {
  std::string body = fmt::format(
      "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:{} xmlns:u=\"{}\">",
      action, xml_escaped(service.service_type));
  for (const auto& [name, value] : arguments) body += fmt::format("<{0}>{1}</{0}>", name, xml_escaped(value));
  body += fmt::format("</u:{}></s:Body></s:Envelope>\r\n", action);
  const std::string soap_action = fmt::format("{}#{}", service.service_type, action);
  auto answer = http_exchange(service.control_url, &soap_action, body, IGD_SOAP_REPLY_LIMIT, timeout);
  if (!answer) return std::unexpected(answer.error());
  auto reply = parse_soap_reply(answer->body);
  if (!reply) return std::unexpected(reply.error());
  if (answer->status != 200 && !reply->error_code) {
    return std::unexpected(fmt::format("{} answered HTTP {}", action, answer->status));
  }
  return reply;
}

// --- UPnP ----------------------------------------------------------------------------------------------

struct UpnpFound {
  IgdService service;
  std::string internal_client;
  bool on_loopback = false;
};

std::expected<UpnpFound, std::string> find_igd(const PortMappingOptions& options) {
  std::vector<std::string> descriptions;
  if (!options.igd_description_url.empty()) {
    descriptions.push_back(options.igd_description_url);
  } else {
    int error = 0;
    UPNPDev* devices = upnpDiscover(static_cast<int>(options.discovery_wait.count()), nullptr, nullptr,
                                    UPNP_LOCAL_PORT_ANY, 0, 2, &error);
    for (const UPNPDev* device = devices; device != nullptr && descriptions.size() < 8; device = device->pNext) {
      if (device->descURL != nullptr && device->st != nullptr &&
          std::string_view(device->st).find("InternetGatewayDevice") != std::string_view::npos) {
        descriptions.emplace_back(device->descURL);
      }
    }
    freeUPNPDevlist(devices);
    if (descriptions.empty()) return std::unexpected(std::string("no UPnP router answered on the local network"));
  }
  std::string last_error;
  for (const auto& url : descriptions) {
    auto answer = http_exchange(url, nullptr, {}, IGD_DESCRIPTION_LIMIT, options.step_timeout);
    if (!answer) {
      last_error = answer.error();
      continue;
    }
    if (answer->status != 200) {
      last_error = fmt::format("{} answered HTTP {}", url, answer->status);
      continue;
    }
    auto service = parse_igd_description(answer->body, url);
    if (!service) {
      last_error = fmt::format("{}: {}", url, service.error());
      continue;
    }
    const std::string host = host_of(service->control_url);
    auto client = local_address_towards(host);
    if (!client) {
      last_error = fmt::format("no local address reaches the router at {}", host);
      continue;
    }
    const auto ip = parse_ipv4(host);
    return UpnpFound{*service, *client, ip && (*ip)[0] == 127};
  }
  return std::unexpected(last_error);
}

std::expected<std::array<std::uint8_t, 4>, std::string> upnp_external_address(const UpnpFound& found,
                                                                               const PortMappingOptions& options) {
  auto reply = soap_call(found.service, "GetExternalIPAddress", {}, options.step_timeout);
  if (!reply) return std::unexpected(reply.error());
  if (reply->error_code) return std::unexpected(fmt::format("GetExternalIPAddress failed with UPnP error {}", *reply->error_code));
  const auto text = reply->values.find("NewExternalIPAddress");
  if (text == reply->values.end()) return std::unexpected(std::string("GetExternalIPAddress named no address"));
  const auto ip = parse_ipv4(text->second);
  if (!ip) return std::unexpected(fmt::format("the router's public address \"{}\" is not an IPv4 address", text->second));
  if (!public_ipv4_allowed(*ip, found.on_loopback)) {
    return std::unexpected(fmt::format("the router's public address {} is not a public one", text->second));
  }
  return *ip;
}

std::expected<std::uint16_t, std::string> upnp_add(const UpnpFound& found, const PortMappingOptions& options,
                                                   std::uint16_t port, std::uint16_t wanted_external) {
  const auto lease = std::to_string(options.lease.count());
  const SoapArguments arguments{{"NewRemoteHost", ""},
                                {"NewExternalPort", std::to_string(wanted_external)},
                                {"NewProtocol", "UDP"},
                                {"NewInternalPort", std::to_string(port)},
                                {"NewInternalClient", found.internal_client},
                                {"NewEnabled", "1"},
                                {"NewPortMappingDescription", std::string(MAPPING_DESCRIPTION)},
                                {"NewLeaseDuration", lease}};
  auto reply = soap_call(found.service, "AddPortMapping", arguments, options.step_timeout);
  if (!reply) return std::unexpected(reply.error());
  if (!reply->error_code) return wanted_external;
  if (*reply->error_code == UPNP_ONLY_PERMANENT_LEASES && options.lease.count() != 0) {
    auto permanent = options;
    permanent.lease = std::chrono::seconds(0);
    return upnp_add(found, permanent, port, wanted_external);
  }
  if (*reply->error_code == UPNP_CONFLICT_IN_MAPPING) {
    // Another machine holds that public port: a router of the second version picks a free one.
    auto any = soap_call(found.service, "AddAnyPortMapping", arguments, options.step_timeout);
    if (!any) return std::unexpected(any.error());
    if (any->error_code) return std::unexpected(fmt::format("the router refused the mapping (UPnP error {})", *any->error_code));
    const auto reserved = any->values.find("NewReservedPort");
    int value = 0;
    if (reserved == any->values.end() ||
        std::from_chars(reserved->second.data(), reserved->second.data() + reserved->second.size(), value).ec !=
            std::errc{} ||
        value <= 0 || value > 65535) {
      return std::unexpected(std::string("AddAnyPortMapping named no valid port"));
    }
    return static_cast<std::uint16_t>(value);
  }
  return std::unexpected(fmt::format("the router refused the mapping (UPnP error {})", *reply->error_code));
}

void upnp_delete(const MappingRecord& record, std::chrono::milliseconds timeout) {
  const IgdService service{record.control_url, record.service_type};
  const SoapArguments arguments{
      {"NewRemoteHost", ""}, {"NewExternalPort", std::to_string(record.external_port)}, {"NewProtocol", "UDP"}};
  auto reply = soap_call(service, "DeletePortMapping", arguments, timeout);
  if (!reply) {
    mapping_log().warn("Could not remove the port mapping of UDP port {}: {}", record.external_port, reply.error());
  } else if (reply->error_code) {
    mapping_log().warn("The router did not remove the port mapping of UDP port {} (UPnP error {})",
                       record.external_port, *reply->error_code);
  } else {
    mapping_log().info("Removed the port mapping of UDP port {}", record.external_port);
  }
}

// --- NAT-PMP -------------------------------------------------------------------------------------------

class NatPmp {
 public:
  explicit NatPmp(const std::string& gateway) {
    in_addr_t forced = 0;
    int force = 0;
    if (!gateway.empty()) {
      in_addr address{};
      if (::inet_pton(AF_INET, gateway.c_str(), &address) != 1) {
        error_ = fmt::format("the NAT-PMP gateway \"{}\" is not an IPv4 address", gateway);
        return;
      }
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
  NatPmp(const NatPmp&) = delete;
  NatPmp& operator=(const NatPmp&) = delete;

  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] bool open() const { return open_; }
  [[nodiscard]] std::array<std::uint8_t, 4> gateway() const {
    std::array<std::uint8_t, 4> ip{};
    std::memcpy(ip.data(), &handle_.gateway, 4);
    return ip;
  }

  std::expected<natpmpresp_t, std::string> public_address(std::chrono::milliseconds timeout) {
    if (sendpublicaddressrequest(&handle_) < 0) return std::unexpected(std::string("NAT-PMP request not sent"));
    return wait(timeout, NATPMP_RESPTYPE_PUBLICADDRESS);
  }
  std::expected<natpmpresp_t, std::string> map(std::uint16_t port, std::uint16_t external, std::uint32_t lifetime,
                                               std::chrono::milliseconds timeout) {
    if (sendnewportmappingrequest(&handle_, NATPMP_PROTOCOL_UDP, port, external, lifetime) < 0) {
      return std::unexpected(std::string("NAT-PMP request not sent"));
    }
    return wait(timeout, NATPMP_RESPTYPE_UDPPORTMAPPING);
  }

 private:
  // libnatpmp would retry for about a minute; the session waits only `timeout`.
  std::expected<natpmpresp_t, std::string> wait(std::chrono::milliseconds timeout, std::uint16_t type) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::unexpected(std::string("no NAT-PMP gateway answered"));
      timeval retry{};
      getnatpmprequesttimeout(&handle_, &retry);
      const long long retry_us = static_cast<long long>(retry.tv_sec) * 1000000 + retry.tv_usec;
      const long long wait_us = std::max<long long>(0, std::min<long long>(retry_us, left.count()));
      timeval tv{static_cast<time_t>(wait_us / 1000000), static_cast<suseconds_t>(wait_us % 1000000)};
      fd_set fds;
      FD_ZERO(&fds);
      FD_SET(handle_.s, &fds);
      ::select(handle_.s + 1, &fds, nullptr, nullptr, &tv);
      natpmpresp_t response{};
      const int result = readnatpmpresponseorretry(&handle_, &response);
      if (result == NATPMP_TRYAGAIN) continue;
      // Nothing listens there: the port is closed, as on a machine without a NAT-PMP router.
      if (result == NATPMP_ERR_RECVFROM) return std::unexpected(std::string("no NAT-PMP gateway answered"));
      if (result < 0) {
        return std::unexpected(fmt::format("the NAT-PMP gateway refused: {}", strnatpmperr(result)));
      }
      if (response.type != type) continue;
      return response;
    }
  }

  natpmp_t handle_{};
  bool open_ = false;
  std::string error_;
};

void natpmp_delete(const MappingRecord& record, std::chrono::milliseconds timeout) {
  NatPmp client(record.gateway);
  if (!client.open()) {
    mapping_log().warn("Could not remove the port mapping of UDP port {}: {}", record.external_port, client.error());
    return;
  }
  if (auto done = client.map(record.internal_port, 0, 0, timeout); !done) {
    mapping_log().warn("Could not remove the port mapping of UDP port {}: {}", record.external_port, done.error());
  } else {
    mapping_log().info("Removed the port mapping of UDP port {}", record.external_port);
  }
}

void remove_mapping(const MappingRecord& record, std::chrono::milliseconds timeout) {
  if (record.method == MappingMethod::Upnp) upnp_delete(record, timeout);
  if (record.method == MappingMethod::NatPmp) natpmp_delete(record, timeout);
}

void write_record(const std::filesystem::path& file, const MappingRecord& record) {
  if (file.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  const auto partial = std::filesystem::path(file.string() + ".partial");
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << record.to_json();
    if (!out.flush()) {
      mapping_log().warn("Could not remember the port mapping in {}", file.string());
      return;
    }
  }
  std::filesystem::rename(partial, file, ignored);
  if (ignored) mapping_log().warn("Could not remember the port mapping in {}: {}", file.string(), ignored.message());
}

void forget_record(const std::filesystem::path& file) {
  if (file.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

}  // namespace

// --- Parsers ---------------------------------------------------------------------------------------------

std::expected<IgdService, std::string> parse_igd_description(std::string_view xml, std::string_view base_url) {
  pugi::xml_document document;
  if (!document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) {
    return std::unexpected(std::string("the router's description is not XML"));
  }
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
    int this_rank = 99;
    if (type.starts_with("urn:schemas-upnp-org:service:WANIPConnection:")) this_rank = 0;
    else if (type.starts_with("urn:schemas-upnp-org:service:WANPPPConnection:")) this_rank = 1;
    if (this_rank < rank) {
      rank = this_rank;
      found = IgdService{absolute(control), type};
    }
  }
  if (!found) return std::unexpected(std::string("the router offers no port mapping service"));
  if (!found->control_url.starts_with("http://")) {
    return std::unexpected(fmt::format("the router's control address \"{}\" is not an http address", found->control_url));
  }
  return *found;
}

std::expected<SoapReply, std::string> parse_soap_reply(std::string_view body) {
  if (body.size() > IGD_SOAP_REPLY_LIMIT) return std::unexpected(std::string("the router's answer is too long"));
  NameValueParserData data{};
  ParseNameValue(body.data(), static_cast<int>(body.size()), &data);
  SoapReply reply;
  for (const NameValue* item = data.l_head; item != nullptr; item = item->l_next) {
    reply.values.emplace(item->name, item->value);
  }
  ClearNameValueList(&data);
  if (const auto code = reply.values.find("errorCode"); code != reply.values.end()) {
    int value = 0;
    if (std::from_chars(code->second.data(), code->second.data() + code->second.size(), value).ec != std::errc{}) {
      return std::unexpected(fmt::format("the router's fault code \"{}\" is not a number", code->second));
    }
    reply.error_code = value;
  }
  return reply;
}

bool public_ipv4_allowed(std::array<std::uint8_t, 4> ip, bool router_on_loopback) {
  const auto [a, b, c, d] = ip;
  (void)c;
  (void)d;
  if (a == 127) return router_on_loopback;
  if (a == 0 || a == 10 || a >= 224) return false;           // unspecified, private, multicast and reserved
  if (a == 100 && (b & 0xC0) == 64) return false;            // shared address space (carrier NAT)
  if (a == 169 && b == 254) return false;                    // link-local
  if (a == 172 && (b & 0xF0) == 16) return false;            // private
  if (a == 192 && b == 168) return false;                    // private
  if (a == 192 && b == 0 && c == 0) return false;            // protocol assignments
  if (a == 198 && (b & 0xFE) == 18) return false;            // benchmarking
  return true;
}

std::string MappingRecord::to_json() const {
  return nlohmann::json{{"method", method_name(method)},
                        {"control_url", control_url},
                        {"service_type", service_type},
                        {"gateway", gateway},
                        {"internal_port", internal_port},
                        {"external_port", external_port}}
      .dump();
}

std::optional<MappingRecord> MappingRecord::from_json(std::string_view text) {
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
    if (it == json.end() || !it->is_number_unsigned() || it->get<std::uint64_t>() > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(it->get<std::uint64_t>());
  };
  const auto internal = port("internal_port");
  const auto external = port("external_port");
  if (!internal || !external) return std::nullopt;
  record.internal_port = *internal;
  record.external_port = *external;
  const auto text_of = [&](const char* key) {
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  record.control_url = text_of("control_url");
  record.service_type = text_of("service_type");
  record.gateway = text_of("gateway");
  if (record.method == MappingMethod::Upnp && !record.control_url.starts_with("http://")) return std::nullopt;
  return record;
}

// --- The mapping -----------------------------------------------------------------------------------------

PortMapping::PortMapping(PortMappingOptions options, std::uint16_t port) : options_(std::move(options)), port_(port) {
  reachability_.port = port;
}

std::unique_ptr<PortMapping> PortMapping::start(const PortMappingOptions& options, std::uint16_t port) {
  std::unique_ptr<PortMapping> mapping(new PortMapping(options, port));
  if (!options.enabled) {
    mapping->reachability_.kind = Reachability::Kind::LoopbackOnly;
    return mapping;
  }
  try {
    mapping->map();
  } catch (const std::exception& e) {
    mapping->reachability_.kind = Reachability::Kind::LocalOnly;
    mapping->reachability_.detail = e.what();
  }
  if (mapping->record_ && mapping->options_.lease.count() != 0) {
    auto* raw = mapping.get();
    try {
      mapping->renewal_ = std::thread([raw] { raw->renew_loop(); });
    } catch (const std::system_error& e) {
      mapping_log().warn("The port mapping will not be renewed: {}", e.what());
    }
  }
  return mapping;
}

void PortMapping::map() {
  std::string why;
  // UPnP first: most home routers speak it; NAT-PMP where no UPnP router answered.
  if (auto found = find_igd(options_)) {
    auto external = upnp_external_address(*found, options_);
    auto mapped = external ? upnp_add(*found, options_, port_, port_) : std::unexpected(external.error());
    if (mapped) {
      MappingRecord record{MappingMethod::Upnp, found->service.control_url, found->service.service_type, {},
                           port_, *mapped};
      write_record(options_.record_file, record);
      std::lock_guard lock(mutex_);
      record_ = record;
      reachability_.kind = Reachability::Kind::Internet;
      reachability_.method = MappingMethod::Upnp;
      reachability_.public_address = HostAddress::v4(*external, *mapped);
      mapping_log().info("The router maps UDP port {} to {} (UPnP)", port_, reachability_.public_address->to_string());
      return;
    }
    why = mapped.error();
    mapping_log().warn("UPnP port mapping failed: {}", why);
  } else {
    why = found.error();
    mapping_log().info("No UPnP port mapping: {}", why);
  }

  NatPmp client(options_.natpmp_gateway);
  if (!client.open()) {
    why += "; " + client.error();
  } else {
    const bool on_loopback = client.gateway()[0] == 127;
    auto address = client.public_address(options_.step_timeout);
    if (!address) {
      why += "; " + address.error();
    } else {
      std::array<std::uint8_t, 4> ip{};
      std::memcpy(ip.data(), &address->pnu.publicaddress.addr.s_addr, 4);
      char text[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, ip.data(), text, sizeof text);
      if (!public_ipv4_allowed(ip, on_loopback)) {
        why += fmt::format("; the NAT-PMP gateway's public address {} is not a public one", text);
        mapping_log().warn("NAT-PMP: the gateway's public address {} is not a public one", text);
      } else if (auto mapped = client.map(port_, port_, static_cast<std::uint32_t>(options_.lease.count()),
                                          options_.step_timeout);
                 !mapped) {
        why += "; " + mapped.error();
      } else {
        const std::uint16_t external = mapped->pnu.newportmapping.mappedpublicport;
        char gateway[INET_ADDRSTRLEN] = {};
        const auto gw = client.gateway();
        ::inet_ntop(AF_INET, gw.data(), gateway, sizeof gateway);
        MappingRecord record{MappingMethod::NatPmp, {}, {}, gateway, port_, external};
        write_record(options_.record_file, record);
        std::lock_guard lock(mutex_);
        record_ = record;
        reachability_.kind = Reachability::Kind::Internet;
        reachability_.method = MappingMethod::NatPmp;
        reachability_.public_address = HostAddress::v4(ip, external);
        mapping_log().info("The router maps UDP port {} to {} (NAT-PMP)", port_,
                           reachability_.public_address->to_string());
        return;
      }
    }
  }
  mapping_log().info("No port mapping for UDP port {}: {}", port_, why);
  std::lock_guard lock(mutex_);
  reachability_.kind = Reachability::Kind::LocalOnly;
  reachability_.detail = why;
}

void PortMapping::renew_loop() {
  const auto every = std::max<std::chrono::seconds>(options_.lease / 2, std::chrono::seconds(1));
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, every, [&] { return stopping_; })) {
    const auto record = record_;
    lock.unlock();
    if (record) {
      bool renewed = false;
      if (record->method == MappingMethod::Upnp) {
        UpnpFound found{{record->control_url, record->service_type},
                        local_address_towards(host_of(record->control_url)).value_or(std::string()),
                        false};
        renewed = upnp_add(found, options_, port_, record->external_port).has_value();
      } else if (record->method == MappingMethod::NatPmp) {
        NatPmp client(record->gateway);
        renewed = client.open() && client.map(port_, record->external_port,
                                               static_cast<std::uint32_t>(options_.lease.count()),
                                               options_.step_timeout)
                                       .has_value();
      }
      if (!renewed) mapping_log().warn("The router did not renew the mapping of UDP port {}", port_);
    }
    lock.lock();
  }
}

Reachability PortMapping::reachability() const {
  std::lock_guard lock(mutex_);
  return reachability_;
}

void PortMapping::stop() {
  std::optional<MappingRecord> record;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    record = std::move(record_);
    record_.reset();
  }
  wake_.notify_all();
  if (renewal_.joinable()) renewal_.join();
  if (record) {
    remove_mapping(*record, options_.step_timeout);
    forget_record(options_.record_file);
  }
}

PortMapping::~PortMapping() { stop(); }

void remove_stale_mapping(const PortMappingOptions& options) {
  if (options.record_file.empty()) return;
  std::ifstream in(options.record_file, std::ios::binary);
  if (!in) return;
  std::string text(4096, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  in.close();
  if (const auto record = MappingRecord::from_json(text)) {
    mapping_log().info("Removing the port mapping of UDP port {} left by an earlier run", record->external_port);
    remove_mapping(*record, options.step_timeout);
  } else {
    mapping_log().warn("Ignoring the unreadable port mapping record {}", options.record_file.string());
  }
  forget_record(options.record_file);
}

// --- STUN ------------------------------------------------------------------------------------------------

std::array<std::uint8_t, STUN_HEADER_SIZE> stun_binding_request(const StunTransactionId& id) {
  std::array<std::uint8_t, STUN_HEADER_SIZE> message{0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42};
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
  if (!looks_like_stun(datagram)) return std::unexpected(std::string("not a STUN message"));
  const auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(datagram[at] << 8 | datagram[at + 1]); };
  const std::uint16_t type = u16(0);
  const std::size_t length = u16(2);
  if (!std::equal(id.begin(), id.end(), datagram.begin() + 8)) {
    return std::unexpected(std::string("a STUN answer to another request"));
  }
  if (type == 0x0111) return std::unexpected(std::string("the STUN server answered with an error"));
  if (type != 0x0101) return std::unexpected(fmt::format("unexpected STUN message type 0x{:04x}", type));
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
    if (value + size > STUN_HEADER_SIZE + length) return std::unexpected(std::string("a STUN attribute cut short"));
    if (attribute == 0x0001 || attribute == 0x0020) {
      if (size < 4) return std::unexpected(std::string("a STUN address cut short"));
      const std::uint8_t family = datagram[value + 1];
      if (family != 0x01) {
        refused = "the STUN server named an address of another family than IPv4";
      } else if (size != 8) {
        return std::unexpected(std::string("a STUN IPv4 address of the wrong size"));
      } else {
        std::uint16_t port = u16(value + 2);
        std::array<std::uint8_t, 4> ip{datagram[value + 4], datagram[value + 5], datagram[value + 6],
                                       datagram[value + 7]};
        if (attribute == 0x0020) {
          port ^= static_cast<std::uint16_t>(STUN_MAGIC_COOKIE >> 16);
          for (std::size_t i = 0; i < 4; ++i) ip[i] ^= static_cast<std::uint8_t>(STUN_MAGIC_COOKIE >> (24 - 8 * i));
          xor_mapped = HostAddress::v4(ip, port);
        } else {
          mapped = HostAddress::v4(ip, port);
        }
      }
    }
    at = value + (size + 3) / 4 * 4;
  }
  if (xor_mapped) return *xor_mapped;
  if (mapped) return *mapped;
  if (!refused.empty()) return std::unexpected(refused);
  return std::unexpected(std::string("the STUN answer names no address"));
}

}  // namespace qh_collab_client::transport
