#include "quillhaven_viewmodel/armor/export.hpp"

#include <algorithm>

namespace quillhaven_viewmodel::armor {
namespace {

bool is_default_word(std::string_view name) {
  constexpr std::string_view kWord = "default";
  return name.size() == kWord.size() && std::ranges::equal(name, kWord, [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

}  // namespace

std::optional<CamoSchemeId> find_named_default(const std::vector<CamoSchemeEntry>& schemes) {
  for (const auto& entry : schemes) {
    if (is_default_word(entry.name) || is_default_word(entry.other_name)) return entry.id;
  }
  return std::nullopt;
}

ExportSettings export_settings(const ExportChoices& choices) {
  ExportSettings settings;
  settings.hull = choices.hull;
  settings.lod = choices.lod;
  settings.contents = choices.contents;
  if (choices.contents != ExportContents::Armor) {
    if (choices.schemes.size() == 1) {
      settings.schemes = *choices.schemes.begin();
    } else if (choices.schemes.size() > 1) {
      settings.schemes = std::vector<CamoSchemeId>(choices.schemes.begin(), choices.schemes.end());
    }
  }
  switch (choices.texture_res) {
    case TextureResolution::Full: break;
    case TextureResolution::Px2048: settings.max_texture_size = 2048; break;
    case TextureResolution::Px1024: settings.max_texture_size = 1024; break;
    case TextureResolution::Px512: settings.max_texture_size = 512; break;
  }
  settings.with_textures = choices.contents != ExportContents::Armor;
  return settings;
}

}  // namespace quillhaven_viewmodel::armor
