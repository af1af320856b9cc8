/*
 * Keeps fire-section positions by hull in one JSON file that counts for a single build number and
 * derivation version. Loading reads the file, checks its encoding, parses it strictly and compares
 * both numbers; a failure in one of these steps is logged at debug level and yields an empty cache
 * for the requested build, not an error. Lookups and inserts then work on the map in memory, where
 * a wrong position count is a miss or a refusal. Nothing reaches the disk until the cache is
 * saved, and that step does report its errors.
 */
#include "dovuzeruro/models/fire_nodes_cache.hpp"

#include "dovuzeruro/models/prototype_json.hpp"

#include "krev_core/file_bytes.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

namespace dovuzeruro::models {
namespace {

constexpr std::string_view kLogTarget = "dovuzeruro::models::fire_nodes_cache";
constexpr std::array<std::string_view, 3> kMembers = {"version", "build", "sections"};

using Json = nlohmann::json;

// Takes integers only: the parser stores 7 as unsigned, but -7 as signed and 7.0 as a float, and
// both of those are refused. 4294967295 passes and 4294967296 does not. at() throws on an absent
// member, so parse_cache checks presence first.
std::expected<std::uint32_t, std::string> u32_member(const Json& doc, std::string_view name) {
  const auto& value = doc.at(std::string(name));
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(fmt::format("\"{}\" is not an unsigned 32-bit number", name));
  }
  return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

// The cache in `text`: one object with exactly one each of "version", "build" and "sections"; other
// members are ignored.
std::expected<FireSectionCache, std::string> parse_cache(std::string_view text) {
  std::array<int, kMembers.size()> seen{};
  std::string repeated;
  // The parser keeps only the last of several equal keys, so repeats have to be counted while it
  // reads. A key of the outermost object arrives at depth 1; keys inside "sections" arrive deeper
  // and are not counted.
  auto count_members = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1) {
      const auto& key = parsed.get_ref<const std::string&>();
      for (std::size_t i = 0; i < kMembers.size(); ++i) {
        if (key == kMembers[i] && ++seen[i] > 1 && repeated.empty()) repeated = key;
      }
    }
    return true;
  };
  Json doc;
  try {
    doc = Json::parse(text, count_members);
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  // Tested before the counts, so that an input such as [] is reported by its type and not as a
  // missing member.
  if (!doc.is_object()) return std::unexpected(std::string("not a JSON object"));
  if (!repeated.empty()) return std::unexpected(fmt::format("repeated member \"{}\"", repeated));
  for (std::size_t i = 0; i < kMembers.size(); ++i) {
    if (seen[i] == 0) return std::unexpected(fmt::format("missing member \"{}\"", kMembers[i]));
  }

  FireSectionCache cache;
  auto version = u32_member(doc, "version");
  if (!version) return std::unexpected(version.error());
  auto build = u32_member(doc, "build");
  if (!build) return std::unexpected(build.error());
  cache.version = *version;
  cache.build = *build;
  const auto& sections = doc.at("sections");
  if (!sections.is_object()) return std::unexpected(std::string("\"sections\" is not an object"));
  for (const auto& [hull, list] : sections.items()) {
    if (!list.is_array()) return std::unexpected(fmt::format("sections of {} are not an array", hull));
    std::vector<float> positions;
    positions.reserve(std::min<std::size_t>(list.size(), 64));
    for (const auto& value : list) {
      // Non-numbers turn into NAN here, so that one finite test refuses both them and numbers too
      // large for a float, such as 1e39.
      const auto position = value.is_number() ? static_cast<float>(value.get<double>()) : NAN;
      if (!std::isfinite(position)) {
        return std::unexpected(fmt::format("a section of {} is not a finite 32-bit number", hull));
      }
      positions.push_back(position);
    }
    cache.sections.insert_or_assign(hull, std::move(positions));
  }
  return cache;
}

}  // namespace

std::string FireSectionInsertError::to_string() const {
  switch (kind) {
    case Kind::CountMismatch: return fmt::format("hull has {} fire sections, geometry has {}", expected, found);
    case Kind::NotFinite: return "fire-section geometry holds a position that is not a finite number";
  }
  return "fire-section insert error";
}

std::string FireSectionSaveError::to_string() const {
  // save fills write only after the folder step succeeded, so without it the failure is the one
  // held in create_folder.
  if (write) return write->to_string();
  return fmt::format("could not create folder {}: {}", folder.string(), create_folder.message());
}

FireSectionCache FireSectionCache::load(const std::filesystem::path& folder, std::uint32_t build) {
  const auto log = krev_core::logging::get(kLogTarget);
  FireSectionCache empty;
  empty.build = build;
  const auto path = folder / kFileName;

  // Cleared so that a leftover code from an earlier call is not logged as the reason for this
  // failure.
  errno = 0;
  const auto bytes = krev_core::read_file_bytes(path);
  if (!bytes) {
    const auto why = errno != 0 ? std::generic_category().message(errno) : std::string("read failed");
    log->debug("fire-section cache miss: unreadable path={} error={}", path.string(), why);
    return empty;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!krev_core::is_valid_utf8(text)) {
    log->debug("fire-section cache miss: unreadable path={} error={}", path.string(), "not valid UTF-8");
    return empty;
  }
  auto cache = parse_cache(text);
  if (!cache) {
    log->debug("fire-section cache miss: unparseable path={} error={}", path.string(), cache.error());
    return empty;
  }
  // An intact file for another build is a miss too. If build and version both differ, the log
  // names the build.
  if (cache->build != build) {
    log->debug("fire-section cache miss: build changed cached_build={} requested_build={}", cache->build, build);
    return empty;
  }
  if (cache->version != kCurrentVersion) {
    log->debug("fire-section cache miss: derivation changed cached_version={} current_version={}", cache->version,
               kCurrentVersion);
    return empty;
  }
  return std::move(*cache);
}

std::optional<std::vector<float>> FireSectionCache::get(std::string_view hull, std::size_t expected_count) const {
  const auto found = sections.find(hull);
  if (found == sections.end()) return std::nullopt;
  if (found->second.size() != expected_count) {
    krev_core::logging::get(kLogTarget)
        ->debug("fire-section cache miss: node count changed hull={} expected_nodes={} cached_nodes={}", hull,
                expected_count, found->second.size());
    return std::nullopt;
  }
  // Lists of 0 or of more than 4 positions count as a miss even when the stored length matches.
  if (expected_count < 1 || expected_count > 4) return std::nullopt;
  return found->second;
}

std::expected<void, FireSectionInsertError> FireSectionCache::insert(std::string_view hull, std::size_t expected_count,
                                                                     std::span<const float> positions) {
  if (positions.size() != expected_count) {
    return std::unexpected(
        FireSectionInsertError{FireSectionInsertError::Kind::CountMismatch, expected_count, positions.size()});
  }
  // A non-finite value would be saved as null, which makes the whole file unreadable for good.
  if (!std::ranges::all_of(positions, [](float p) { return std::isfinite(p); })) {
    return std::unexpected(
        FireSectionInsertError{FireSectionInsertError::Kind::NotFinite, expected_count, positions.size()});
  }
  // Reached only after both tests passed, so a refused call leaves an earlier entry for the hull
  // as it was.
  sections.insert_or_assign(std::string(hull), std::vector<float>(positions.begin(), positions.end()));
  return {};
}

std::expected<void, FireSectionSaveError> FireSectionCache::save(const std::filesystem::path& folder) const {
  FireSectionSaveError error;
  error.folder = folder;
  std::filesystem::create_directories(folder, error.create_folder);
  if (error.create_folder) return std::unexpected(error);

  nlohmann::ordered_json doc;
  doc["version"] = version;
  doc["build"] = build;
  // by_hull refers into doc, which holds its members in a growing array, so adding another member
  // to doc after this point could leave the reference dangling.
  auto& by_hull = doc["sections"] = nlohmann::ordered_json::object();
  std::vector<const decltype(sections)::value_type*> hulls;
  for (const auto& entry : sections) hulls.push_back(&entry);
  // Sorted by name, so that equal caches give the same text whatever order the map yields. The
  // pointers stay good because sections does not change during the save.
  std::ranges::sort(hulls, {}, [](const auto* entry) { return std::string_view(entry->first); });
  for (const auto* entry : hulls) {
    auto& list = by_hull[entry->first] = nlohmann::ordered_json::array();
    for (const float position : entry->second) list.push_back(json_f32(position));
  }
  // With the replace handler, a hull name that is not valid UTF-8 gets replacement characters; the
  // default handler would throw.
  const auto text = doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  auto written = krev_core::replace_file(folder / kFileName, std::string_view(text));
  if (!written) {
    error.write = std::move(written.error());
    return std::unexpected(error);
  }
  return {};
}

}  // namespace dovuzeruro::models
