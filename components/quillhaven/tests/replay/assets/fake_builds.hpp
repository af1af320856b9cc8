/*
 * Stands in for real game files: each build is a small in-memory file system whose "tag" file
 * names it, and fake loaders turn that tag into icons, images and fonts that can be traced back to
 * their source. The loaders for icons, map images and fonts note each call in a shared
 * LoaderCalls, so a test can tell a cache hit from a load. Dumps are opened by folder name from a
 * map given beforehand, but only when the folder is also on disk.
 */
#pragma once
// Game builds held in memory, told apart by a tag file, and loaders that record what they were asked.

#include "quillhaven/replay/assets/asset_cache.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace renderer_assets_test {

namespace ra = quillhaven::replay::assets;

// The file that makes a build count as having GUI icons of its own in these tests.
inline constexpr const char* kProbeIcon = "gui/fla/minimap/ship_icons/minimap_destroyer.svg";

// Without `with_gui_icons` the build holds nothing but its tag, which forces the code under test
// to look for a donor.
inline ra::BuildVfs build_vfs(const std::string& tag, bool with_gui_icons) {
  std::map<std::string, std::vector<std::uint8_t>> files{{"tag", {tag.begin(), tag.end()}}};
  if (with_gui_icons) files[kProbeIcon] = {'<', 's', 'v', 'g', '/', '>'};
  return ra::BuildVfs(std::make_shared<dovuzeruro::data::MemoryFs>(files));
}

// A failed read gives "?", so a wrong file system shows up as a wrong tag in the comparison.
inline std::string tag_of(const ra::BuildVfs& fs) {
  auto bytes = fs.join("tag").value().read_bytes();
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("?");
}

struct LoaderCalls {
  std::vector<std::string> icons;  // "kind:tag"
  std::vector<std::string> maps;   // "map:tag"
  std::vector<std::string> fonts;  // "tag<-fallback,fallback"
  // Builds whose icons come out equal although their tags differ.
  std::map<std::string, std::string> same_icons_as;
};

// Every icon set holds one 1x1 icon whose pixel spells the source build's tag and kind.
inline ra::AssetLoaders fake_loaders(std::shared_ptr<LoaderCalls> calls,
                                     std::map<std::string, ra::BuildVfs> dumps = {}) {
  ra::AssetLoaders loaders;
  // The lambda owns a share of `calls`, so the record lives as long as the loaders do.
  loaders.icons = [calls](ra::IconKind kind, const ra::BuildVfs& fs) {
    std::string tag = tag_of(fs);
    // Noted before the alias is applied, so the record names the build that was really asked.
    calls->icons.push_back(std::to_string(static_cast<int>(kind)) + ":" + tag);
    if (auto same = calls->same_icons_as.find(tag); same != calls->same_icons_as.end()) tag = same->second;
    ra::IconSet set;
    // For ships (kind 0) of build "dump" the pixel is 0, 4, 112, 255: kind, tag length, the last
    // letter 'p' and full alpha.
    set["icon"] = {1,
                   1,
                   {static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(tag.size()),
                    static_cast<std::uint8_t>(tag.empty() ? 0 : tag.back()), 255}};
    // Length and last letter are the same for "b300" and "b400"; this second icon, named after the
    // tag, keeps such sets apart.
    set[tag] = {1, 1, {1, 2, 3, 4}};
    return set;
  };
  loaders.minimap_image = [calls](std::string_view map, const ra::BuildVfs& fs) {
    calls->maps.push_back(std::string(map) + ":" + tag_of(fs));
    // Three bytes for one pixel, without alpha.
    return std::optional<ra::RgbImage>(ra::RgbImage{1, 1, {10, 20, 30}});
  };
  loaders.map_metadata = [](std::string_view map, const ra::BuildVfs&) {
    return std::optional<std::int32_t>(static_cast<std::int32_t>(map.size()) * 100);
  };
  loaders.fonts = [calls](const ra::BuildVfs& fs, std::span<const ra::BuildVfs> fallbacks) {
    std::string call = tag_of(fs) + "<-";
    for (std::size_t i = 0; i < fallbacks.size(); ++i) call += (i ? "," : "") + tag_of(fallbacks[i]);
    calls->fonts.push_back(call);
    ra::GameFonts fonts;
    const std::string tag = tag_of(fs);
    // Each load allocates anew, so equal pointers in a test prove that the fonts were not loaded
    // twice.
    fonts.primary_data = std::make_shared<const std::vector<std::uint8_t>>(tag.begin(), tag.end());
    return fonts;
  };
  loaders.open_dump = [dumps = std::move(dumps)](const std::filesystem::path& folder) -> std::optional<ra::BuildVfs> {
    if (!std::filesystem::is_directory(folder)) return std::nullopt;
    // Only the last part of the path is looked up; where the store lies does not matter.
    const auto found = dumps.find(folder.filename().string());
    if (found == dumps.end()) return std::nullopt;
    return found->second;
  };
  return loaders;
}

}  // namespace renderer_assets_test
