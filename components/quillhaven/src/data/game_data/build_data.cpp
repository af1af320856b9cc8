/*
 * Loads everything the program needs of one game build: constants, icons, game parameters and
 * translations. from_live_install reads an installed game and from_dump a dumped build, and both
 * fill a BuildData in the same way: open the file system, choose a constants document, merge it
 * into the constants of the game files and then set the consumable ids for the version. They
 * differ on failure: an install without readable game parameters still gives a build, while a dump
 * without them is an error. The remaining functions find catalogues by locale and read version
 * details from text.
 */
#include "quillhaven/data/game_data/build_data.hpp"

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/game_params/cache.hpp"
#include "dovuzeruro/rpc/consumable_tables.hpp"
#include "krev_core/file_bytes.hpp"
#include "krev_core/json_depth.hpp"
#include "krev_core/log_span.hpp"
#include "krev_core/logging.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/cas_vfs.hpp"
#include "quillhaven/data/game_data/dump_support.hpp"
#include "quillhaven_viewmodel/game_constants/game_constants.hpp"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace quillhaven::data::game_data {
namespace {

constexpr std::string_view kTarget = "quillhaven::data::krev_data";
// A dump's constants.json is downloaded: bounded before it is parsed.
constexpr std::uintmax_t kMaxDumpConstantsBytes = 16U << 20U;
constexpr std::size_t kMaxJsonNesting = 64;

// Empty text never matches, which is how empty subtags and version parts are refused. The cast to
// unsigned char is needed because the character functions are undefined for negative values.
bool all_of_class(std::string_view text, auto predicate) {
  return !text.empty() && std::ranges::all_of(text, [&](char c) { return predicate(static_cast<unsigned char>(c)); });
}

// The primary language subtag of a well-formed BCP 47 tag ("pt-br" gives "pt"); none otherwise.
std::optional<std::string> primary_language(std::string tag) {
  std::vector<std::string_view> subtags;
  std::string_view rest(tag);
  // Splits at each dash: "pt-br" gives "pt" and "br", and "en-" gives "en" and an empty part that
  // is refused below. The parts are views into tag, so tag must not change while they are in use.
  while (true) {
    const auto dash = rest.find('-');
    subtags.push_back(rest.substr(0, dash));
    if (dash == std::string_view::npos) break;
    rest.remove_prefix(dash + 1);
  }
  const std::string_view first = subtags.front();
  // Two to three or five to eight letters are accepted, so a first part of four letters gives no
  // language.
  const bool language = (first.size() >= 2 && first.size() <= 3) || (first.size() >= 5 && first.size() <= 8);
  if (!language || !all_of_class(first, [](unsigned char c) { return std::isalpha(c) != 0; })) return std::nullopt;
  for (std::size_t i = 1; i < subtags.size(); ++i) {
    if (subtags[i].size() > 8 || !all_of_class(subtags[i], [](unsigned char c) { return std::isalnum(c) != 0; }))
      return std::nullopt;
  }
  std::string primary(first);
  std::ranges::transform(primary, primary.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return primary;
}

// A file that cannot be read is passed over silently and one that does not parse is logged; both
// give no value, so dump_catalogue goes on to its next candidate.
std::optional<dovuzeruro::gettext::MessageCatalog> read_dump_catalogue(const std::filesystem::path& file) {
  const auto bytes = krev_core::read_file_bytes(file);
  if (!bytes) return std::nullopt;
  auto catalogue = dovuzeruro::gettext::MessageCatalog::from_mo_bytes(*bytes);
  if (!catalogue) {
    krev_core::logging::get(kTarget)->debug("skipping dump catalogue {}: {}", file.string(), catalogue.error());
    return std::nullopt;
  }
  return std::move(*catalogue);
}

// The first candidate catalogue of the dump that reads and parses.
std::optional<dovuzeruro::gettext::MessageCatalog> dump_catalogue(const krev_data_mgr::DumpedBuild& dump,
                                                                  std::string_view locale) {
  for (const std::string& candidate : catalogue_candidates(locale)) {
    const auto file = dump.lookup("translations/" + candidate + "/LC_MESSAGES/global.mo");
    if (!file) continue;
    if (auto catalogue = read_dump_catalogue(*file)) return catalogue;
  }
  return std::nullopt;
}

std::optional<quillhaven_viewmodel::game_constants::JsonValue> parse_document(std::string_view text) {
  // The depth is checked on the raw text, before the parser builds anything from it.
  if (!krev_core::json_nesting_within(text, kMaxJsonNesting)) return std::nullopt;
  // With exceptions turned off, a syntax error comes back as a discarded value. The text "null" is
  // valid and gives a document that holds null.
  auto json = quillhaven_viewmodel::game_constants::JsonValue::parse(text, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

std::optional<quillhaven_viewmodel::game_constants::JsonValue> dump_constants(const std::filesystem::path& dump_dir) {
  const auto file = dump_dir / "constants.json";
  std::error_code error;
  // A missing file sets the error code instead of throwing and counts as no constants. The limit
  // is 16 * 1,048,576 = 16,777,216 bytes, and a file of exactly that size is still read.
  const auto size = std::filesystem::file_size(file, error);
  if (error || size > kMaxDumpConstantsBytes) return std::nullopt;
  auto text = krev_core::read_file_text(file);
  if (!text) return std::nullopt;
  return parse_document(*text);
}

}  // namespace

// Tries the locale exactly as given and then English, without the primary language that
// catalogue_candidates adds.
std::optional<dovuzeruro::gettext::MessageCatalog> installed_catalogue(const std::filesystem::path& krev_directory,
                                                                       std::uint32_t build, std::string_view locale) {
  const std::array<std::string_view, 2> candidates{locale, "en"};
  for (const std::string_view candidate : candidates) {
    const auto file = krev_directory / "bin" / std::to_string(build) / "res" / "texts" / std::string(candidate) /
                      "LC_MESSAGES" / "global.mo";
    std::error_code error;
    // Just a missing file leads on to English. Once a file exists its result is final: if it
    // cannot be read or parsed, there is no catalogue.
    if (!std::filesystem::exists(file, error)) continue;
    const auto bytes = krev_core::read_file_bytes(file);
    if (!bytes) return std::nullopt;
    auto catalogue = dovuzeruro::gettext::MessageCatalog::from_mo_bytes(*bytes);
    if (!catalogue) {
      krev_core::logging::get(kTarget)->warn("Failed to load translations build={} path={} error={}", build,
                                             file.string(), catalogue.error());
      return std::nullopt;
    }
    return std::move(*catalogue);
  }
  return std::nullopt;
}

// Candidates in order of preference: "pt_BR" gives "pt_BR", "pt" and "en". A locale that is not a
// well-formed tag takes the second place again, and "en" fills all three, so callers may look up
// the same name more than once.
std::array<std::string, 3> catalogue_candidates(std::string_view locale) {
  std::string tag(locale);
  // The underscore is replaced just for the parsing; the first candidate keeps the spelling of the
  // locale.
  std::ranges::replace(tag, '_', '-');
  return {std::string(locale), primary_language(std::move(tag)).value_or(std::string(locale)), "en"};
}

// Finds the catalogue without reading it, and returns its path with the candidate that matched.
// For each candidate the install is asked before the dump, but a better language in the dump still
// wins over English in the install.
std::optional<ChosenCatalogue> choose_reload_catalogue(
    const std::filesystem::path& krev_directory, std::uint32_t build, std::string_view locale,
    const std::function<std::optional<std::filesystem::path>(std::string_view)>& dump_lookup) {
  for (std::string& candidate : catalogue_candidates(locale)) {
    auto installed =
        krev_directory / "bin" / std::to_string(build) / "res" / "texts" / candidate / "LC_MESSAGES" / "global.mo";
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::status(installed, error)))
      return ChosenCatalogue{std::move(installed), std::move(candidate)};
    // The dump lookup is optional; an empty function limits the search to the install.
    if (dump_lookup) {
      if (auto dumped = dump_lookup("translations/" + candidate + "/LC_MESSAGES/global.mo"))
        return ChosenCatalogue{std::move(*dumped), std::move(candidate)};
    }
  }
  return std::nullopt;
}

// Accepts a version text only if its second part is made of digits, and then leaves the parsing to
// parse_dump_version. "1.2.3" and "1.2" pass with "2", while "1" has no dot and "1." has an empty
// part.
std::optional<krev_core::GameVersion> dump_own_version(std::string_view text, std::uint32_t build) {
  const auto first_dot = text.find('.');
  if (first_dot == std::string_view::npos) return std::nullopt;
  // If there is no second dot the computed length is far too large, and substr cuts it off at the
  // end of the text.
  const std::string_view minor = text.substr(first_dot + 1, text.find('.', first_dot + 1) - first_dot - 1);
  if (!all_of_class(minor, [](unsigned char c) { return std::isdigit(c) != 0; })) return std::nullopt;
  return parse_dump_version(text, build);
}

std::optional<std::uint32_t> constants_document_build(std::string_view document) {
  const auto json = nlohmann::json::parse(document, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto version = json.find("VERSION");
  if (version == json.end() || !version->is_object()) return std::nullopt;
  const auto build = version->find("BUILD");
  // The unsigned test refuses negative numbers, fractions and strings, so the value can be read as
  // 64 bits and checked against the 32-bit range: 4294967295 passes and 4294967296 does not.
  if (build == version->end() || !build->is_number_unsigned()) return std::nullopt;
  const auto value = build->get<std::uint64_t>();
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::expected<BuildData, krev_core::ErrorReport> from_live_install(const std::filesystem::path& krev_directory,
                                                                   std::uint32_t build, std::string_view locale,
                                                                   std::shared_ptr<const std::string> fallback,
                                                                   std::optional<krev_core::GameVersion> version,
                                                                   std::optional<std::string> stored) {
  krev_core::logging::log_span(kTarget, "from_live_install",
                               {{"krev_directory", krev_directory.string()},
                                {"build", build},
                                {"locale", std::string(locale)},
                                {"version", version ? version->debug_string() : "None"}});
  auto logger = krev_core::logging::get(kTarget);
  auto vfs = dovuzeruro::data::build_game_vfs(krev_directory, build, false);
  // A file system that cannot be built is the one failure that ends the load; later problems leave
  // parts of the build unset.
  if (!vfs) return std::unexpected(std::move(vfs.error()));

  BuildData data(build, *vfs);
  data.version = version;
  // Without a fallback the JSON text "null" stands in, so there is a parseable document to merge
  // and compare.
  if (!fallback) fallback = std::make_shared<const std::string>("null");
  logger->debug("Loading versioned constants for build {}", build);
  // The document stored for this very build stands before the fallback.
  auto document = stored ? parse_document(*stored) : std::nullopt;
  if (document) {
    // The stored text can be moved because the parsed document is a value of its own and does not
    // refer to it.
    data.versioned_constants = std::make_shared<const std::string>(std::move(*stored));
  } else {
    data.versioned_constants = fallback;
    document = parse_document(*fallback);
  }
  // A document that does not parse fits no build.
  data.constants_mismatch =
      !document || quillhaven_viewmodel::game_constants::constants_version_mismatch(*document, build, version);

  auto constants = dovuzeruro::rpc::GameConstants::from_vfs(data.vfs);
  // Without a known version the merge still gets the build number, as version 0.0.0 with this
  // build.
  constants.merge_versioned_json(*data.versioned_constants, version.value_or(krev_core::GameVersion{0, 0, 0, build}));
  // The numbering of consumables changed between versions; the merged document may carry another one's.
  if (version) dovuzeruro::rpc::set_consumable_ids_for_version(constants, *version);
  data.constants = std::make_shared<const dovuzeruro::rpc::GameConstants>(std::move(constants));

  data.ship_icons = load_ship_icons(data.vfs, std::nullopt);
  data.ribbon_icons = load_ribbon_icons(data.vfs, AssetIconKind::Ribbons, std::nullopt);
  data.subribbon_icons = load_ribbon_icons(data.vfs, AssetIconKind::SubRibbons, std::nullopt);

  auto provider = dovuzeruro::game_params::GameMetadataProvider::from_vfs(data.vfs);
  if (provider) {
    // The provider is moved into the build first, since the flags and silhouettes below are looked
    // up through it.
    data.game_metadata = std::move(*provider);
    data.nation_flags = load_nation_flags(data.vfs, *data.game_metadata);
    data.silhouettes = load_silhouette_icons(data.vfs, *data.game_metadata);
    if (auto catalogue = installed_catalogue(krev_directory, build, locale)) {
      data.game_metadata->set_translations(std::move(*catalogue));
    }
  } else {
    // The build is returned without game_metadata; code that uses it must check for that, as the
    // asset bundle's port does.
    logger->warn("game parameters of build {} did not load: {}", build, provider.error().to_string());
  }
  return data;
}

std::expected<BuildData, krev_core::ErrorReport> from_dump(const std::filesystem::path& dump_dir, std::uint32_t build,
                                                           std::string_view locale,
                                                           std::shared_ptr<const std::string> fallback,
                                                           std::optional<krev_core::GameVersion> version,
                                                           std::optional<std::string> stored) {
  using dovuzeruro::game_params::GameMetadataProvider;
  namespace constants_doc = quillhaven_viewmodel::game_constants;
  auto logger = krev_core::logging::get(kTarget);
  logger->debug("Loading game data from dump: {}", dump_dir.string());
  auto dump = krev_data_mgr::open_dumped_build(dump_dir);
  // The dump is required to open; there is no attempt to load the build from elsewhere.
  if (!dump) return std::unexpected(krev_core::ErrorReport("metadata.toml not found in dump: " + dump_dir.string()));
  const std::uint32_t dump_build = dump->metadata.build;
  if (dump_build != build) {
    logger->info("serving build from a different dump of the same version requested_build={} dump_build={} version={}",
                 build, dump_build, dump->metadata.version);
  }
  // Uses the build the dump was made from, not the requested one, so overrides follow the dump's
  // contents. It is set before the file system is opened and before the lookups, which work from
  // this dump object.
  dump->override_dir = krev_data_mgr::build_override_dir(dump_build);
  BuildData data(build, krev_data_mgr::CasVfs::open(*dump));
  // Takes the version from the dump's metadata but the build number from the request.
  const auto own_version = dump_own_version(dump->metadata.version, build);
  auto catalogue = dump_catalogue(*dump, locale);

  std::shared_ptr<GameMetadataProvider> provider;
  const auto archive = dump->lookup(GAME_PARAMS_OVERRIDE_FILE);
  // Both a missing archive and one that read_file does not accept lead to the other branch, which
  // reads the parameters from the dump's files.
  if (auto params = archive ? dovuzeruro::game_params::GameParamsCache::read_file(*archive) : std::nullopt) {
    logger->debug("GameParams of dump {} come from its archive", dump_dir.string());
    auto made = GameMetadataProvider::from_pickled(std::move(*params), data.vfs);
    // An archive that was read but yields no provider ends the load; the dump's files are not
    // tried after that.
    if (!made) {
      return std::unexpected(
          krev_core::ErrorReport("Failed to build GameMetadataProvider from dump: " + made.error().to_string()));
    }
    provider = std::move(*made);
  } else {
    logger->debug("GameParams archive of dump {} missing or stale, falling back to content/GameParams.data",
                  dump_dir.string());
    auto made = GameMetadataProvider::from_vfs(data.vfs);
    if (!made) {
      return std::unexpected(
          krev_core::ErrorReport("Failed to load GameParams from dump VFS: " + made.error().to_string()));
    }
    provider = std::move(*made);
    // An empty list from a file that held entries would be cached as an empty build.
    if (provider->params_cacheable()) {
      // The parameters are copied out of their pointers because the writer takes a plain list of
      // values.
      std::vector<dovuzeruro::game_params::Param> list;
      list.reserve(provider->params().size());
      for (const auto& param : provider->params()) list.push_back(*param);
      write_game_params_override([&](std::string_view name) { return dump->override_output_path(name); }, list);
    }
  }
  // Applied after the branches, so both sources of parameters get the same translations. Without a
  // catalogue the provider stays as it was made.
  if (catalogue) provider->set_translations(std::move(*catalogue));
  data.game_metadata = std::move(provider);

  // The icons follow the version the dump states for itself, even when the caller passed a
  // different one.
  data.ship_icons = load_ship_icons(data.vfs, own_version);
  data.ribbon_icons = load_ribbon_icons(data.vfs, AssetIconKind::Ribbons, own_version);
  data.subribbon_icons = load_ribbon_icons(data.vfs, AssetIconKind::SubRibbons, own_version);
  data.nation_flags = load_nation_flags(data.vfs, *data.game_metadata);
  data.silhouettes = load_silhouette_icons(data.vfs, *data.game_metadata);

  // The caller's version comes first and the dump's own is used if there is none. Both may be
  // missing, in which case the consumable ids are not adjusted below.
  data.version = version ? version : own_version;
  if (!fallback) fallback = std::make_shared<const std::string>("null");
  // A fallback that does not parse becomes a null document here, so the choice below has something
  // to compare with.
  const auto builtin = parse_document(*fallback).value_or(constants_doc::JsonValue());
  auto own_document = dump_constants(dump_dir);
  auto stored_document = stored ? parse_document(*stored) : std::nullopt;
  // Noted before the documents are handed over. It is true when neither the dump's own file nor
  // the stored text gave a document.
  const bool uses_fallback = !own_document && !stored_document;
  auto chosen = constants_doc::pick_constants_document(std::move(own_document), std::move(stored_document), builtin,
                                                       build, data.version);
  // The fallback is shared as the text it already is. A chosen document is written out on one
  // line, and invalid UTF-8 is replaced, since the strict mode would throw.
  data.versioned_constants = uses_fallback ? fallback
                                           : std::make_shared<const std::string>(chosen.document.dump(
                                                 -1, ' ', false, nlohmann::json::error_handler_t::replace));
  data.constants_mismatch = chosen.mismatch;

  auto constants = dovuzeruro::rpc::GameConstants::from_vfs(data.vfs);
  // An unknown version is passed as all zeros, without the build number that from_live_install
  // puts in.
  constants.merge_versioned_json(*data.versioned_constants, data.version.value_or(krev_core::GameVersion{0, 0, 0, 0}));
  // Must follow the merge, which may bring in consumable ids that belong to another version.
  if (data.version) dovuzeruro::rpc::set_consumable_ids_for_version(constants, *data.version);
  data.constants = std::make_shared<const dovuzeruro::rpc::GameConstants>(std::move(constants));
  data.dump_dir = dump_dir;
  return data;
}

}  // namespace quillhaven::data::game_data
