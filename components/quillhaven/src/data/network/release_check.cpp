/*
 * Asks for a repository's latest release and decides whether it is newer than the running program.
 * fetch_latest_release sends the request and hands the body to parse_release_record, which turns
 * the JSON into a ReleaseRecord. check_for_app_updates takes its record from a callable instead,
 * parses the tag and PROGRAM_VERSION with parse_semver and orders the two with compare_versions.
 * Malformed versions and records come back as error values in std::expected, and no state is kept
 * between calls.
 */
#include "quillhaven/data/network/release_check.hpp"

#include "krev_core/json_depth.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/percent_encode.hpp"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace quillhaven::data::network {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True for empty text, so identifiers() tests for an empty segment first.
bool identifier_chars(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Accepts plain decimal without sign or padding: "0" and "10" pass, "01" and "+1" do not. `what`
// only names the part in the error text.
std::expected<std::uint64_t, std::string> number(std::string_view text, std::string_view what) {
  if (text.empty()) return std::unexpected("empty " + std::string(what) + " version number");
  if (!all_digits(text)) return std::unexpected("unexpected character in " + std::string(what) + " version number");
  if (text.size() > 1 && text[0] == '0') {
    return std::unexpected("invalid leading zero in " + std::string(what) + " version number");
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // With only digits left by the checks above, overflow is the one way to fail here:
  // 18446744073709551615 fits, one more does not.
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::unexpected("value of " + std::string(what) + " version number exceeds u64::MAX");
  }
  return value;
}

// Splits on dots and checks each segment, stopping at the first bad one. The segments stay text,
// so digits of any length are accepted.
std::expected<std::vector<std::string>, std::string> identifiers(std::string_view text, bool pre) {
  std::vector<std::string> out;
  const std::string_view what = pre ? "pre-release" : "build metadata";
  std::size_t at = 0;
  while (true) {
    // Without a further dot, find gives npos and min turns it into the end of the text. After a
    // trailing dot, as in "rc.", `at` equals the size, the segment is empty and the text is
    // refused.
    const std::size_t dot = std::min(text.find('.', at), text.size());
    const std::string_view id = text.substr(at, dot - at);
    if (id.empty()) return std::unexpected("empty identifier segment in " + std::string(what));
    if (!identifier_chars(id)) return std::unexpected("unexpected character in " + std::string(what));
    // Applies to wholly numeric pre-release segments: "rc.01" is refused, while "0a" passes, and
    // so does "01" in build metadata.
    if (pre && all_digits(id) && id.size() > 1 && id[0] == '0') {
      return std::unexpected("invalid leading zero in pre-release identifier");
    }
    out.emplace_back(id);
    if (dot == text.size()) break;
    at = dot + 1;
  }
  return out;
}

// Numeric identifiers rank below alphanumeric ones and compare by value; others compare as ASCII text.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool na = all_digits(a), nb = all_digits(b);
  if (na && nb) {
    // Drops leading zeros but keeps the last digit, so "000" becomes "0". Without them, the longer
    // number is the larger, and equal lengths compare as text, so no conversion can overflow.
    const std::string_view ta = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size() - 1));
    const std::string_view tb = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size() - 1));
    if (ta.size() != tb.size()) return ta.size() <=> tb.size();
    if (auto c = ta <=> tb; c != 0) return c;
    // Equal values with different padding still get an order: "07" ranks above "7". Only build
    // metadata can reach this with parsed versions.
    return a.size() <=> b.size();
  }
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a <=> b;
}

// The first differing pair decides. If one list is the start of the other, the longer ranks
// higher: alpha is below alpha.1.
std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  return a.size() <=> b.size();
}

// A missing key and a value of another type, null included, both give an empty string. Testing the
// type first keeps get from throwing.
std::string string_member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string("empty string, expected a semver version"));
  SemVer version;
  // The plus is found first, so a hyphen inside build metadata doesn't start a pre-release.
  // "1.2.3-rc.1+b-7" splits into core "1.2.3", pre-release "rc.1" and build "b-7".
  const std::size_t plus = text.find('+');
  const std::string_view before_build = text.substr(0, plus);
  const std::size_t dash = before_build.find('-');
  const std::string_view core = before_build.substr(0, dash);
  const std::size_t first = core.find('.');
  if (first == std::string_view::npos)
    return std::unexpected(std::string("unexpected end of input while parsing minor version number"));
  const std::size_t second = core.find('.', first + 1);
  if (second == std::string_view::npos)
    return std::unexpected(std::string("unexpected end of input while parsing patch version number"));
  if (core.find('.', second + 1) != std::string_view::npos)
    return std::unexpected(std::string("unexpected character '.' after patch version number"));
  auto major = number(core.substr(0, first), "major");
  if (!major) return std::unexpected(major.error());
  auto minor = number(core.substr(first + 1, second - first - 1), "minor");
  if (!minor) return std::unexpected(minor.error());
  auto patch = number(core.substr(second + 1), "patch");
  if (!patch) return std::unexpected(patch.error());
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  // A dash or plus with nothing after it is an error, because identifiers() refuses empty text.
  if (dash != std::string_view::npos) {
    auto pre = identifiers(before_build.substr(dash + 1), true);
    if (!pre) return std::unexpected(pre.error());
    version.pre = std::move(*pre);
  }
  if (plus != std::string_view::npos) {
    auto build = identifiers(text.substr(plus + 1), false);
    if (!build) return std::unexpected(build.error());
    version.build = std::move(*build);
  }
  return version;
}

std::strong_ordering compare_versions(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A pre-release comes before its release: 1.2.0-rc.1 is below 1.2.0.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_lists(a.pre, b.pre); c != 0) return c;
  // Build metadata counts in the order, the opposite way round from a pre-release: 1.2.0 is below
  // 1.2.0+5.
  if (a.build.empty() != b.build.empty()) {
    return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return compare_lists(a.build, b.build);
}

std::expected<ReleaseRecord, std::string> parse_release_record(std::string_view body) {
  // Size and nesting are checked on the raw text, before a JSON tree is built from it.
  if (body.size() > kMaxReleaseRecordBytes) return std::unexpected(std::string("release record is too large"));
  if (!krev_core::json_nesting_within(body, kMaxReleaseJsonDepth)) {
    return std::unexpected(std::string("release record nests too deeply"));
  }
  // With exceptions turned off, bad input gives a discarded value, which has to be tested before
  // any other use.
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded()) return std::unexpected(std::string("release record is not valid JSON"));
  if (!json.is_object()) return std::unexpected(std::string("release record is not a JSON object"));
  const auto tag = json.find("tag_name");
  // The tag is the one required field. The others fall back to empty, and a missing or non-array
  // "assets" leaves the list empty.
  if (tag == json.end() || !tag->is_string()) return std::unexpected(std::string("missing field `tag_name`"));
  ReleaseRecord record;
  record.tag_name = tag->get<std::string>();
  record.name = string_member(json, "name");
  record.body = string_member(json, "body");
  record.html_url = string_member(json, "html_url");
  record.published_at = string_member(json, "published_at");
  if (const auto assets = json.find("assets"); assets != json.end() && assets->is_array()) {
    for (const auto& asset : *assets) {
      if (!asset.is_object()) continue;
      ReleaseAsset out;
      out.name = string_member(asset, "name");
      out.browser_download_url = string_member(asset, "browser_download_url");
      // A negative, fractional or non-numeric size is ignored, and the asset is still listed with
      // its default size.
      if (const auto size = asset.find("size"); size != asset.end() && size->is_number_unsigned()) {
        out.size = size->get<std::uint64_t>();
      }
      record.assets.push_back(std::move(out));
    }
  }
  return record;
}

std::expected<ReleaseRecord, krev_core::ErrorReport> fetch_latest_release(
    const krev_data_mgr::constants::RestApiClient& client, const ReleaseSource& source) {
  krev_data_mgr::constants::RestRequest request;
  // Owner and repository are encoded separately, so the slashes that separate the path's parts
  // stay as they are.
  request.path = "/repos/" + krev_core::percent_encode(source.owner) + "/" +
                 krev_core::percent_encode(source.repository) + "/releases/latest";
  request.headers.push_back("Accept: application/vnd.github+json");
  // The same limit that parse_release_record applies to the body.
  request.max_body = kMaxReleaseRecordBytes;
  auto answer = client.get(request);
  if (!answer) return std::unexpected(std::move(answer.error()).context("failed to get the latest release"));
  // An answer can arrive and still carry a body error. It is tested before the status, so it is
  // the one reported when both are bad.
  if (answer->body_error) {
    return std::unexpected(std::move(*answer->body_error).context("failed to read the latest release"));
  }
  if (answer->status < 200 || answer->status > 299) {
    return std::unexpected(krev_core::ErrorReport("HTTP status " + std::to_string(answer->status))
                               .context("failed to get the latest release"));
  }
  auto record = parse_release_record(answer->body);
  if (!record) {
    return std::unexpected(
        krev_core::ErrorReport(std::move(record.error())).context("failed to decode the latest release"));
  }
  return std::move(*record);
}

AppUpdateCheck check_for_app_updates(const std::function<std::expected<ReleaseRecord, std::string>()>& fetch) {
  // Calling an empty std::function would throw, so a missing source becomes an ordinary failure.
  auto release = fetch ? fetch() : std::unexpected(std::string("no release source"));
  if (!release) {
    std::string message = "failed to check GitHub releases: " + release.error();
    // The message is passed as an argument, so braces in it aren't read as format fields. It must
    // be logged before the move below.
    krev_core::logging::get("quillhaven::task::networking")->warn("{}", message);
    return {AppUpdateCheck::Failed{std::move(message)}};
  }
  // A reference into the record, so the record may be moved from only after the tag's last use.
  const std::string& tag = release->tag_name;
  // Drops the first character, whatever it is: "v1.4.0" is parsed as "1.4.0". substr(1) would
  // throw on an empty tag, so that goes to the parser as empty text and fails there.
  auto parsed = parse_semver(tag.empty() ? std::string_view() : std::string_view(tag).substr(1));
  if (!parsed) return {AppUpdateCheck::Failed{"failed to parse release version '" + tag + "': " + parsed.error()}};
  // PROGRAM_VERSION must be a full version without a prefix, such as 1.4.0, since value() throws
  // if it doesn't parse.
  const SemVer running = parse_semver(PROGRAM_VERSION).value();
  // Only a strictly newer release is offered; a running version equal to or ahead of it counts as
  // up to date.
  if (compare_versions(running, *parsed) < 0) return {AppUpdateCheck::UpdateAvailable{std::move(*release)}};
  return {AppUpdateCheck::UpToDate{}};
}

}  // namespace quillhaven::data::network
