/*
 * Turns a dump's version text into a GameVersion and writes a list of params to disk as a built
 * cache archive. The two report trouble differently: an unusable version gives an empty result,
 * while a failed write is only logged, so the writer's caller cannot tell from the call whether
 * the file exists.
 */
#include "quillhaven/data/game_data/dump_support.hpp"

#include "dovuzeruro/game_params/cache.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/replace_file.hpp"
#include "krev_core/unicode.hpp"

#include <spdlog/spdlog.h>

#include <charconv>

namespace quillhaven::data::game_data {
namespace {

constexpr std::string_view kTarget = "quillhaven::data::krev_data";

// An unsigned 32-bit decimal number, an optional leading "+" allowed; the whole part must be digits.
std::optional<std::uint32_t> version_part(std::string_view part) {
  part = krev_core::trim_unicode(part);
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint32_t value = 0;
  // from_chars stops at the first character that is not a digit, so "12a" would pass as 12 without
  // the end check. A number too large for 32 bits comes back as an error.
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

}  // namespace

// Only the first part must be a number; later ones fall back to 0. With build 900, "15.2" gives
// 15.2.0, "15.x.3" gives 15.0.3 and "x.2" gives none. Parts after the third are ignored.
std::optional<krev_core::GameVersion> parse_dump_version(std::string_view text, std::uint32_t build) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    // At least one part is pushed even for empty text, which is why parts[0] may be read unchecked
    // below.
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  const auto major = version_part(parts[0]);
  if (!major) return std::nullopt;
  const auto nth = [&](std::size_t i) { return i < parts.size() ? version_part(parts[i]).value_or(0) : 0U; };
  return krev_core::GameVersion{*major, nth(1), nth(2), build};
}

void write_game_params_override(const DumpOverridePath& dump,
                                const std::vector<dovuzeruro::game_params::Param>& params) {
  if (!dump) return;
  const auto path = dump(GAME_PARAMS_OVERRIDE_FILE);
  if (!path) return;
  auto logger = krev_core::logging::get(kTarget);
  auto archive = dovuzeruro::game_params::GameParamsCache::build(params);
  if (!archive) {
    logger->warn("failed to write GameParams override to {}: {}", path->string(), archive.error().to_string());
    return;
  }
  if (auto written = krev_core::replace_file(*path, *archive); !written) {
    logger->warn("failed to write GameParams override to {}: {}", path->string(), written.error().to_string());
    return;
  }
  logger->debug("wrote GameParams override to {}", path->string());
}

}  // namespace quillhaven::data::game_data
