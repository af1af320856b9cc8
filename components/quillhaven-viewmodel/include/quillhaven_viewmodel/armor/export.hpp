#pragma once
// The model export dialog's choices turned into the settings of one export, and its default camouflage.

#include "quillhaven_config/tables/records.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace quillhaven_viewmodel::armor {

// The stored export choices' own enumerations.
using quillhaven_config::tables::ExportContents;
using quillhaven_config::tables::TextureResolution;
using CamoSchemeId = std::uint64_t;

struct CamoSchemeEntry {
  std::string name;
  std::string other_name;
  CamoSchemeId id = 0;
};

struct ExportChoices {
  std::optional<std::string> hull;  // none: the first hull option
  std::uint64_t lod = 0;            // 0 is the most detailed
  std::set<CamoSchemeId> schemes;
  ExportContents contents = ExportContents::MeshAndArmor;
  TextureResolution texture_res = TextureResolution::Full;
};

// None, one scheme, or several in ascending order.
using SchemeSelection = std::variant<std::monostate, CamoSchemeId, std::vector<CamoSchemeId>>;

struct ExportSettings {
  std::optional<std::string> hull;
  SchemeSelection schemes;
  std::optional<std::uint32_t> max_texture_size;           // pixels; none for full size
  std::unordered_map<std::string, std::string> overrides;  // filled by the export itself
  std::uint64_t lod = 0;
  bool with_textures = false;
  bool preview = false;  // set by the export itself
  ExportContents contents = ExportContents::MeshAndArmor;
};

// The first entry either of whose names is "default" in any ASCII case.
std::optional<CamoSchemeId> find_named_default(const std::vector<CamoSchemeEntry>& schemes);

ExportSettings export_settings(const ExportChoices& choices);

}  // namespace quillhaven_viewmodel::armor
