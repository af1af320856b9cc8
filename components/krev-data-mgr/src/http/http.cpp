#include "krev_data_mgr/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <mutex>

namespace krev_data_mgr::http {
namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  CURL* curl = nullptr;
  std::string body;
  std::size_t max = 0;
  bool too_large = false;
  bool head_done = false;
  std::vector<std::pair<std::string, std::string>> headers;
  const std::function<void(std::uint64_t, std::uint64_t)>* on_body = nullptr;
  const std::function<bool(std::string_view)>* on_data = nullptr;
  std::uint64_t streamed = 0;  // bytes handed to on_data
};

std::uint64_t announced_length(CURL* curl) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) return 0;
  return static_cast<std::uint64_t>(length);
}

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  if (sink->on_data != nullptr && *sink->on_data) {
    long status = 0;
    curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status <= 299) {
      if (sink->streamed + n > sink->max) {
        sink->too_large = true;
        return 0;
      }
      sink->streamed += n;
      if (!(*sink->on_data)(std::string_view(data, n))) return 0;
      if (sink->on_body != nullptr && *sink->on_body) (*sink->on_body)(sink->streamed, announced_length(sink->curl));
      return n;
    }
  }
  if (sink->body.size() + n > sink->max) {
    sink->too_large = true;
    return 0;  // makes curl stop with a write error
  }
  if (sink->body.empty()) {
    // Grown by doubling, a large body would briefly need twice its size; the announced length is capped.
    const std::uint64_t length = announced_length(sink->curl);
    if (length > 0 && length <= sink->max) sink->body.reserve(static_cast<std::size_t>(length));
  }
  sink->body.append(data, n);
  if (sink->on_body != nullptr && *sink->on_body) {
    // An error page is no progress of what was asked for.
    long status = 0;
    curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status <= 299) (*sink->on_body)(sink->body.size(), announced_length(sink->curl));
  }
  return n;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::size_t write_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  // Every status line starts a new answer (a redirect, "100 Continue"): only the last one's headers count.
  if (line.starts_with("HTTP/")) {
    sink->headers.clear();
    sink->head_done = false;
  } else if (line == "\r\n" || line == "\n") {
    sink->head_done = true;
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    sink->headers.emplace_back(lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  }
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* stop = static_cast<const std::stop_token*>(user);
  return stop->stop_requested() ? 1 : 0;  // non-zero aborts the transfer
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

bool is_transient(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING: return true;
    default: return false;
  }
}

std::string_view header_name(std::string_view header) {
  return trim(header.substr(0, std::min(header.find(':'), header.size())));
}

bool same_name(std::string_view a, std::string_view b) { return lower(header_name(a)) == lower(header_name(b)); }

// The standing headers in their order, each replaced in its place by a request header of the same name, then
// the rest of those. Some servers read the order, so a caller's order is kept.
HeaderList merge_headers(const std::vector<std::string>& standing, const std::vector<std::string>& request) {
  curl_slist* list = nullptr;
  const auto append = [&list](const std::string& header) {
    if (auto* grown = curl_slist_append(list, header.c_str())) list = grown;
  };
  std::vector<bool> used(request.size(), false);
  for (const auto& header : standing) {
    const auto other =
        std::find_if(request.begin(), request.end(), [&](const auto& r) { return same_name(header, r); });
    if (other == request.end()) {
      append(header);
    } else {
      append(*other);
      used[static_cast<std::size_t>(other - request.begin())] = true;
    }
  }
  for (std::size_t i = 0; i < request.size(); ++i) {
    if (!used[i]) append(request[i]);
  }
  return HeaderList(list, &curl_slist_free_all);
}

struct Call {
  std::size_t max_body = 0;
  std::stop_token stop;
  CURLSH* share = nullptr;
  const std::function<void(std::uint64_t, std::uint64_t)>* on_body = nullptr;
  const std::function<bool(std::string_view)>* on_data = nullptr;
};

std::expected<HttpResponse, HttpError> perform(CURL* curl, const std::string& url, const HttpOptions& options,
                                               const Call& call, curl_slist* headers) {
  if (call.stop.stop_requested()) {
    return std::unexpected(HttpError{HttpError::Kind::Cancelled, "request cancelled", false});
  }
  // A malformed address fails before anything is sent, and libcurl guesses no scheme for it.
  bool secure = false;
  {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
      return std::unexpected(HttpError{HttpError::Kind::Transport, "malformed URL", false});
    }
    char* scheme = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme != nullptr) {
      secure = std::string_view(scheme) == "https";
      curl_free(scheme);
    }
  }
  Sink sink;
  sink.curl = curl;
  sink.max = call.max_body;
  sink.on_body = call.on_body;
  sink.on_data = call.on_data;
  char errors[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // No redirects at all hands a 3xx answer to the caller instead of failing on it.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.max_redirects > 0 ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.max_redirects);
  if (options.connect_timeout.count() > 0) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout.count()));
  }
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, options.https_only ? "https" : "http,https");
  // What came over https is not taken from plain http: an on-path attacker could answer that part.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, options.https_only || secure ? "https" : "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.ca_file.c_str());
  if (options.read_timeout.count() > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.read_timeout.count()));
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &write_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &write_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
  if (headers != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (call.share != nullptr) curl_easy_setopt(curl, CURLOPT_SHARE, call.share);
  if (call.stop.stop_possible()) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &call.stop);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }
  // Proxies come from the program's settings, never from the environment.
  curl_easy_setopt(curl, CURLOPT_PROXY, options.proxy.c_str());
  if (!options.no_proxy.empty()) curl_easy_setopt(curl, CURLOPT_NOPROXY, options.no_proxy.c_str());
  if (call.max_body > 0) {
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(call.max_body));
  }
  const CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    return std::unexpected(HttpError{HttpError::Kind::Cancelled, "request cancelled", false, 0, sink.head_done});
  }
  if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    HttpError error{HttpError::Kind::TooLarge, "response too large", false, 0, true};
    long head = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head);
    error.head_status = static_cast<std::uint16_t>(std::clamp(head, 0L, 65535L));
    return std::unexpected(std::move(error));
  }
  if (code != CURLE_OK) {
    std::string text = errors[0] != '\0' ? std::string(errors) : std::string(curl_easy_strerror(code));
    HttpError error{HttpError::Kind::Transport, redact_urls(text, false), is_transient(code), 0, sink.head_done};
    error.timed_out = code == CURLE_OPERATION_TIMEDOUT;
    error.connect_failed = code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
                           code == CURLE_COULDNT_RESOLVE_PROXY;
    if (sink.head_done) {
      long head = 0;
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head);
      error.head_status = static_cast<std::uint16_t>(std::clamp(head, 0L, 65535L));
      error.head_headers = std::move(sink.headers);
    }
    return std::unexpected(std::move(error));
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return HttpResponse{static_cast<std::uint16_t>(std::clamp(status, 0L, 65535L)), std::move(sink.body),
                      std::move(sink.headers)};
}

std::expected<HttpResponse, HttpError> perform(CURL* curl, const std::string& url, const HttpOptions& options,
                                               curl_slist* headers = nullptr) {
  return perform(curl, url, options, Call{options.max_body, {}, nullptr}, headers);
}

Easy make_easy() {
  global_init();
  return Easy(curl_easy_init(), &curl_easy_cleanup);
}

std::expected<HttpResponse, HttpError> no_handle() {
  return std::unexpected(HttpError{HttpError::Kind::Transport, "could not start an HTTP request", false});
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool ends_url(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' || c == '>' || c == ')' ||
         c == ']' || c == '}' || c == '`';
}

}  // namespace

std::expected<HttpResponse, HttpError> http_get(const std::string& url, const HttpOptions& options) {
  auto curl = make_easy();
  if (!curl) return no_handle();
  curl_easy_setopt(curl.get(), CURLOPT_HTTPGET, 1L);
  auto headers = merge_headers(options.headers, {});
  return perform(curl.get(), url, options, headers.get());
}

std::expected<HttpResponse, HttpError> http_post(const std::string& url, std::string_view content_type,
                                                 std::string_view body, const HttpOptions& options) {
  auto curl = make_easy();
  if (!curl) return no_handle();
  auto headers = merge_headers(options.headers, {"Content-Type: " + std::string(content_type)});
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  return perform(curl.get(), url, options, headers.get());
}

std::expected<HttpResponse, HttpError> http_post_multipart(const std::string& url,
                                                           const std::vector<MultipartPart>& parts,
                                                           const HttpOptions& options) {
  auto curl = make_easy();
  if (!curl) return no_handle();
  std::unique_ptr<curl_mime, decltype(&curl_mime_free)> mime(curl_mime_init(curl.get()), &curl_mime_free);
  for (const auto& part : parts) {
    curl_mimepart* p = curl_mime_addpart(mime.get());
    curl_mime_name(p, part.name.c_str());
    curl_mime_data(p, part.data.data(), part.data.size());
    if (!part.file_name.empty()) curl_mime_filename(p, part.file_name.c_str());
    if (!part.content_type.empty()) curl_mime_type(p, part.content_type.c_str());
  }
  curl_easy_setopt(curl.get(), CURLOPT_MIMEPOST, mime.get());
  auto headers = merge_headers(options.headers, {});
  return perform(curl.get(), url, options, headers.get());
}

std::optional<std::string_view> HttpResponse::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers) {
    if (name == lower_name) return std::string_view(value);
  }
  return std::nullopt;
}

// Connections, resolved names and TLS sessions shared by every request of one Client.
struct Client::Pool {
  std::unique_ptr<CURLSH, decltype(&curl_share_cleanup)> share{nullptr, &curl_share_cleanup};
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Pool*>(user)->locks.at(static_cast<std::size_t>(data)).lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Pool*>(user)->locks.at(static_cast<std::size_t>(data)).unlock();
  }
};

Client::Client(HttpOptions options) : options_(std::move(options)), pool_(std::make_unique<Pool>()) {
  global_init();
  pool_->share.reset(curl_share_init());
  if (auto* share = pool_->share.get()) {
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Pool::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Pool::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, pool_.get());
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
}

Client::~Client() = default;

const HttpOptions& Client::options() const { return options_; }

std::expected<HttpResponse, HttpError> Client::get(const std::string& url, const RequestOptions& request) const {
  auto curl = make_easy();
  if (!curl) return no_handle();
  curl_easy_setopt(curl.get(), CURLOPT_HTTPGET, 1L);
  auto headers = merge_headers(options_.headers, request.headers);
  const Call call{request.max_body.value_or(options_.max_body), request.stop, pool_->share.get(), &request.on_body,
                  &request.on_data};
  return perform(curl.get(), url, options_, call, headers.get());
}

std::string redact_urls(std::string_view text, bool keep_path) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto rest = text.substr(i);
    std::size_t scheme_len = 0;
    if (starts_with_nocase(rest, "https://"))
      scheme_len = 8;
    else if (starts_with_nocase(rest, "http://"))
      scheme_len = 7;
    if (scheme_len == 0) {
      out.push_back(text[i++]);
      continue;
    }
    std::size_t end = scheme_len;
    while (end < rest.size() && !ends_url(rest[end])) ++end;
    const auto url = rest.substr(0, end);
    auto authority_end = url.find_first_of("/?#", scheme_len);
    if (authority_end == std::string_view::npos) authority_end = url.size();
    auto authority = url.substr(scheme_len, authority_end - scheme_len);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    out.append(url.substr(0, scheme_len)).append(authority);
    auto path_end = url.find_first_of("?#", authority_end);
    if (path_end == std::string_view::npos) path_end = url.size();
    if (keep_path) {
      out.append(url.substr(authority_end, path_end - authority_end));
    } else if (path_end > authority_end) {
      out.append("/…");
    }
    i += end;
  }
  return out;
}

}  // namespace krev_data_mgr::http
