#pragma once
// The fire-section positions resolved for one game build, saved as "fire_sections.json" in a folder the
// caller chooses, so that a later run need not parse assets.bin again for the hulls it holds.

#include "krev_core/replace_file.hpp"
#include "krev_core/string_map.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace dovuzeruro::models {

// Why fresh positions were not stored.
struct FireSectionInsertError {
  enum class Kind { CountMismatch, NotFinite };
  Kind kind = Kind::CountMismatch;
  std::size_t expected = 0;
  std::size_t found = 0;

  std::string to_string() const;
};

// Why the cache could not be saved: the folder could not be made, or the file could not be replaced.
struct FireSectionSaveError {
  std::filesystem::path folder;
  std::error_code create_folder;  // set when making the folder failed
  std::optional<krev_core::ReplaceFileError> write;

  std::string to_string() const;
};

struct FireSectionCache {
  static constexpr std::uint32_t kCurrentVersion = 1;
  static constexpr std::string_view kFileName = "fire_sections.json";

  std::uint32_t version = kCurrentVersion;
  std::uint32_t build = 0;
  // Hull .model path -> positions in section order.
  krev_core::StringMap<std::vector<float>> sections;

  // The saved cache of `build` in `folder`. Never fails: a missing, damaged, other-build or other-version
  // file is logged at debug level and gives an empty cache of the current version for `build`.
  static FireSectionCache load(const std::filesystem::path& folder, std::uint32_t build);

  // A copy of the hull's positions when it holds exactly `expected_count` (1 to 4) of them.
  std::optional<std::vector<float>> get(std::string_view hull, std::size_t expected_count) const;
  // Stores a copy under the hull, replacing an earlier entry, when there are `expected_count` finite positions.
  [[nodiscard]] std::expected<void, FireSectionInsertError> insert(std::string_view hull, std::size_t expected_count,
                                                                   std::span<const float> positions);
  // Writes "fire_sections.json" in `folder`, making the folder when missing; the old file stays until the
  // new one replaces it whole.
  [[nodiscard]] std::expected<void, FireSectionSaveError> save(const std::filesystem::path& folder) const;
};

}  // namespace dovuzeruro::models
