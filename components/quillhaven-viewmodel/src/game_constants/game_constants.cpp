/*
 * Chooses one constants document out of up to three candidates and reports whether its own version
 * disagrees with the wanted build and game version. The chosen JSON is checked through its nested
 * "VERSION" object, from which the version text, patch and build are read separately and merged
 * into one version value. A document whose version can't be read counts as a mismatch.
 */
#include "quillhaven_viewmodel/game_constants/game_constants.hpp"

#include "krev_core/saturating_cast.hpp"

namespace quillhaven_viewmodel::game_constants {
namespace {

// Out-of-range numbers are clamped, so -1 gives 0 and 5000000000 gives 0xFFFFFFFF; a missing or
// non-numeric entry gives 0.
std::uint32_t patch_of(const JsonValue& version) {
  auto it = version.find("PATCH");
  if (it == version.end()) return 0;
  // Tested before the signed case because is_number_integer also holds for unsigned values, and
  // one above the int64 maximum would turn negative there and give 0.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>() > 0xFFFFFFFFu ? 0xFFFFFFFFu : it->get<std::uint32_t>();
  if (it->is_number_integer()) {
    const auto value = it->get<std::int64_t>();
    return value < 0 ? 0 : value > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
  }
  if (it->is_number_float()) return krev_core::saturating_cast<std::uint32_t>(it->get<double>());
  return 0;
}

// Unlike the patch, an out-of-range build is dropped, not clamped, so it can't equal a real build
// by accident.
std::optional<std::uint32_t> build_of(const JsonValue& version) {
  auto it = version.find("BUILD");
  if (it == version.end()) return std::nullopt;
  if (it->is_number_unsigned() && it->get<std::uint64_t>() <= 0xFFFFFFFFu) return it->get<std::uint32_t>();
  if (it->is_number_integer() && !it->is_number_unsigned()) {
    const auto value = it->get<std::int64_t>();
    if (value >= 0 && value <= 0xFFFFFFFF) return static_cast<std::uint32_t>(value);
  }
  return std::nullopt;
}

}  // namespace

bool constants_version_mismatch(const JsonValue& document, std::uint32_t build,
                                const std::optional<krev_core::GameVersion>& version) {
  if (!document.is_object()) return true;
  auto outer = document.find("VERSION");
  if (outer == document.end() || !outer->is_object()) return true;
  auto text = outer->find("VERSION");
  if (text == outer->end() || !text->is_string()) return true;
  const auto own = krev_core::GameVersion::from_version_object(text->get_ref<const std::string&>(), patch_of(*outer),
                                                               build_of(*outer));
  if (!own) return true;
  // An equal non-zero build settles the match even without a version. Otherwise major, minor and
  // patch must all agree, whatever the builds are.
  if (own->build != 0 && own->build == build) return false;
  if (!version || version->major != own->major) return true;
  return !(version->minor == own->minor && version->patch == own->patch);
}

ChosenConstants pick_constants_document(std::optional<JsonValue> preferred, std::optional<JsonValue> kept,
                                        const JsonValue& builtin, std::uint32_t build,
                                        const std::optional<krev_core::GameVersion>& version) {
  // Presence alone decides: a preferred document wins even when it mismatches and the kept one
  // would match.
  JsonValue chosen = preferred ? std::move(*preferred) : kept ? std::move(*kept) : builtin;
  const bool mismatch = constants_version_mismatch(chosen, build, version);
  return {std::move(chosen), mismatch};
}

}  // namespace quillhaven_viewmodel::game_constants
