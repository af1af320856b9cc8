#include "krev_data_mgr/download_repo/client.hpp"

#include "krev_core/json_depth.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

namespace krev_data_mgr::download_repo {
namespace {

using krev_core::ErrorReport;

auto logger() { return krev_core::logging::get("krev_data_mgr::download_repo"); }

bool is_retried_status(std::uint16_t status) { return status == 429 || (status >= 500 && status <= 599); }

// 404 is no failure here: the caller learns that the file is not published.
const http::RetryRule& repository_rule() {
  static const http::RetryRule rule{
      MAX_ATTEMPTS,
      FIRST_RETRY_DELAY,
      logger(),
      {},
      [](const http::HttpError& error) {
        return error.status != 0 && !error.after_head ? is_retried_status(error.status) : error.transient;
      },
  };
  return rule;
}

ErrorReport report_on(http::HttpError error, std::string note) {
  auto text = error.text;
  return ErrorReport::from(std::move(error), std::move(text)).context(std::move(note));
}

std::unexpected<ErrorReport> no_client() { return std::unexpected(ErrorReport("no HTTP client")); }

// The first line of a TOML error: the line of the document it shows is outside text.
std::string toml_error_text(const TomlError& error) {
  auto text = error.to_string();
  if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
  return text;
}

}  // namespace

std::string DataRepository::tip_url() const {
  return fmt::format("{}/repos/{}/{}/commits/main", api_base, percent_encode(owner), percent_encode(repository));
}

std::string DataRepository::raw_base() const {
  if (raw_base_address) {
    std::string_view base = *raw_base_address;
    while (base.ends_with('/')) base.remove_suffix(1);
    return std::string(base);
  }
  return fmt::format("{}/{}/{}/main", raw_host, percent_encode(owner), percent_encode(repository));
}

std::expected<std::string, ErrorReport> build_file_url(std::string_view raw_base, std::string_view dir,
                                                       std::string_view file) {
  if (!is_plain_dir_name(dir)) {
    return std::unexpected(
        ErrorReport(fmt::format("build folder name \"{}\" is not a plain folder name", percent_encode(dir))));
  }
  return fmt::format("{}/{}/{}", raw_base, percent_encode(dir), file);
}

std::expected<std::optional<std::string>, ErrorReport> get_with_retry(const http::ClientHandle& client,
                                                                      const std::string& url,
                                                                      const GetOptions& options) {
  if (!client) return no_client();
  http::RequestOptions request{{}, options.stop, options.max_body};
  if (options.sink != nullptr)
    request.on_data = [sink = options.sink](std::string_view piece) { return sink->write(piece); };
  auto got = http::retry_get(
      [&] {
        if (options.sink != nullptr) options.sink->restart();
        auto response = client->get(url, request);
        // The status decides before the body counts: a 404 is an answer, other error statuses failures.
        if (!response && response.error().after_head && response.error().head_status == 404) {
          return std::expected<http::HttpResponse, http::HttpError>(
              http::HttpResponse{404, {}, std::move(response.error().head_headers)});
        }
        if (response && response->status >= 400 && response->status <= 599 && response->status != 404) {
          return std::expected<http::HttpResponse, http::HttpError>(
              std::unexpected(http::status_error(response->status, url)));
        }
        return response;
      },
      url, repository_rule(), options.sleeper != nullptr ? *options.sleeper : http::real_sleeper(), options.stop);
  if (!got) return std::unexpected(report_on(std::move(got.error()), "failed to GET " + http::redact_urls(url)));
  if (got->status == 404) return std::optional<std::string>();
  return std::optional<std::string>(std::move(got->body));
}

std::expected<std::optional<std::string>, ErrorReport> fetch_repo_file(const http::ClientHandle& client,
                                                                       const std::string& url,
                                                                       const GetOptions& options) {
  auto capped = options;
  if (!capped.max_body) capped.max_body = MAX_REPO_FILE_BYTES;
  auto bytes = get_with_retry(client, url, capped);
  if (!bytes || !*bytes) return bytes;
  const auto valid = krev_core::valid_utf8_prefix(**bytes);
  if (valid != (*bytes)->size()) {
    return std::unexpected(ErrorReport(fmt::format("invalid UTF-8 sequence at byte {}", valid))
                               .context(http::redact_urls(url) + " is not valid UTF-8"));
  }
  return bytes;
}

std::expected<BuildsIndex, ErrorReport> fetch_remote_builds_index(const http::ClientHandle& client,
                                                                  std::string_view raw_base,
                                                                  const GetOptions& options) {
  auto capped = options;
  if (!capped.max_body) capped.max_body = MAX_BUILDS_INDEX_BYTES;
  auto text = fetch_repo_file(client, std::string(raw_base) + "/builds.toml", capped);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return std::unexpected(ErrorReport("remote builds.toml not found"));
  auto index = BuildsIndex::parse(**text);
  if (!index) {
    auto message = index.error().to_string();
    return std::unexpected(
        ErrorReport::from(std::move(index.error()), std::move(message)).context("failed to parse remote builds.toml"));
  }
  return std::move(*index);
}

RemoteMetadata fetch_remote_metadata(const http::ClientHandle& client, std::string_view raw_base, std::string_view dir,
                                     const GetOptions& options) {
  auto url = build_file_url(raw_base, dir, "metadata.toml");
  if (!url) {
    logger()->warn("failed to fetch remote metadata.toml for {}: {}", percent_encode(dir), url.error().to_string());
    return {RemoteMetadata::Unavailable{}};
  }
  auto capped = options;
  if (!capped.max_body) capped.max_body = MAX_METADATA_BYTES;
  auto text = fetch_repo_file(client, *url, capped);
  if (!text) {
    logger()->warn("failed to fetch remote metadata.toml for {}: {}", dir, text.error().to_string());
    return {RemoteMetadata::Unavailable{}};
  }
  if (!*text) {
    logger()->warn("remote metadata.toml missing for {}", dir);
    return {RemoteMetadata::Missing{}};
  }
  auto metadata = BuildMetadata::parse(**text);
  if (!metadata) {
    logger()->warn("could not parse remote metadata.toml for {}: {}", dir, toml_error_text(metadata.error()));
    return {RemoteMetadata::Unavailable{}};
  }
  const auto hashes = metadata->referenced_hashes();
  return {RemoteMetadata::Objects{std::set<std::string>(hashes.begin(), hashes.end())}};
}

std::expected<std::string, ErrorReport> parse_repository_tip(std::string_view body) {
  constexpr std::string_view kParseNote = "failed to parse repository tip response";
  if (!krev_core::json_nesting_within(body, MAX_TIP_JSON_DEPTH)) {
    return std::unexpected(ErrorReport(fmt::format("JSON nested deeper than {} levels", MAX_TIP_JSON_DEPTH))
                               .context(std::string(kParseNote)));
  }
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(ErrorReport(error.what()).context(std::string(kParseNote)));
  }
  if (!value.is_object()) return std::unexpected(ErrorReport("repository tip response missing 'sha'"));
  const auto sha = value.find("sha");
  if (sha == value.end() || !sha->is_string()) {
    return std::unexpected(ErrorReport("repository tip response missing 'sha'"));
  }
  return sha->get<std::string>();
}

std::expected<std::string, ErrorReport> fetch_repository_tip(const http::ClientHandle& client,
                                                             const std::string& tip_url, std::stop_token stop) {
  if (!client) return no_client();
  auto response = client->get(tip_url, {{"Accept: application/vnd.github+json"}, stop, MAX_TIP_BYTES});
  if (!response) {
    const bool reading = response.error().after_head;
    return std::unexpected(report_on(std::move(response.error()), reading ? "failed to read repository tip response"
                                                                          : "failed to request repository tip"));
  }
  if (response->status >= 400 && response->status <= 599) {
    return std::unexpected(
        report_on(http::status_error(response->status, tip_url), "error status fetching repository tip"));
  }
  return parse_repository_tip(response->body);
}

}  // namespace krev_data_mgr::download_repo
