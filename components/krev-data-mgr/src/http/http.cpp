#include "krev_data_mgr/http.hpp"

#include <curl/curl.h>

#include <algorithm>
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
  std::string body;
  std::size_t max = 0;
  bool too_large = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  if (sink->body.size() + n > sink->max) {
    sink->too_large = true;
    return 0;  // makes curl stop with a write error
  }
  sink->body.append(data, n);
  return n;
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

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
    case CURLE_PARTIAL_FILE: return true;
    default: return false;
  }
}

std::expected<HttpResponse, HttpError> perform(CURL* curl, const std::string& url, const HttpOptions& options) {
  Sink sink;
  sink.max = options.max_body;
  char errors[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.max_redirects);
  if (options.connect_timeout.count() > 0) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout.count()));
  }
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &write_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
  // Proxies come from the program's settings, never from the environment.
  curl_easy_setopt(curl, CURLOPT_PROXY, options.proxy.c_str());
  if (!options.no_proxy.empty()) curl_easy_setopt(curl, CURLOPT_NOPROXY, options.no_proxy.c_str());
  if (options.max_body > 0) {
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body));
  }
  const CURLcode code = curl_easy_perform(curl);
  if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected(HttpError{HttpError::Kind::TooLarge, "response too large", false});
  }
  if (code != CURLE_OK) {
    std::string text = errors[0] != '\0' ? std::string(errors) : std::string(curl_easy_strerror(code));
    return std::unexpected(HttpError{HttpError::Kind::Transport, redact_urls(text, false), is_transient(code)});
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return HttpResponse{static_cast<std::uint16_t>(std::clamp(status, 0L, 65535L)), std::move(sink.body)};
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
  return perform(curl.get(), url, options);
}

std::expected<HttpResponse, HttpError> http_post(const std::string& url, std::string_view content_type,
                                                 std::string_view body, const HttpOptions& options) {
  auto curl = make_easy();
  if (!curl) return no_handle();
  const std::string header = "Content-Type: " + std::string(content_type);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(curl_slist_append(nullptr, header.c_str()),
                                                                      &curl_slist_free_all);
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  return perform(curl.get(), url, options);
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
  return perform(curl.get(), url, options);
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
