/*
 * Finds, decodes and re-encodes the camouflage textures of a CamoSource, giving PNG bytes per
 * material name. A scheme id is a position in `scheme_list`, whose entry leads either to a
 * camouflage known only by its texture files or to a catalogue scheme. Both routes, and the base
 * textures, read files in turn, decode on several threads and encode together, keeping results in
 * input order by index. Catalogue textures that look like colour masks are painted with the
 * scheme's four colours on the way. Textures that fail to decode are reported on stderr and left
 * out of the result.
 */
#include "dovuzeruro/export/camo_textures.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "dovuzeruro/export/material_texture.hpp"
#include "export/parallel_jobs.hpp"
#include "krev_core/saturating_cast.hpp"
#include "krev_core/stderr_line.hpp"

namespace dovuzeruro::model_export {
namespace {

using krev_core::write_stderr_line;

// The suffix carries its own underscore: stem "S", scheme "Foo" and suffix "_a" give "S_Foo_a.dds"
// in the camouflage folder.
std::string camo_path(std::string_view stem, std::string_view scheme, std::string_view suffix) {
  return fmt::format("{}/{}_{}{}.dds", kCamoTextureFolder, stem, scheme, suffix);
}

// "_a", "_mg" and "_mgn" mark the variants of one texture-only scheme.
std::string_view strip_scheme_suffix(std::string_view rest) {
  // One suffix at most is removed, and never the whole text: "Foo_mgn" gives "Foo", while "_a"
  // stays "_a". The order of the list does not matter, since no entry is the ending of another.
  for (const std::string_view suffix : {"_a", "_mg", "_mgn"}) {
    if (rest.size() > suffix.size() && rest.ends_with(suffix)) return rest.substr(0, rest.size() - suffix.size());
  }
  return rest;
}

// The values index the `paint` table in colorize_camo_mask_image, so Rest must stay 0 and the
// order must match that of the scheme's colours.
enum class MaskColour : std::uint8_t { Rest, Red, Green, Blue };

// A channel wins when it is above 30 and strictly greater than both others. So (40, 10, 10) is
// Red, while (200, 200, 0) is Rest because of the tie and (30, 0, 0) is Rest because 30 is not
// enough.
MaskColour classify_mask_pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  if (r > 30 && g < r && b < r) return MaskColour::Red;
  if (g > 30 && r < g && b < g) return MaskColour::Green;
  if (b > 30 && g < b && r < b) return MaskColour::Blue;
  return MaskColour::Rest;
}

// Checks the id before use; an entry's `index` then counts within `texture_only_camos` or
// `schemes`, depending on its kind.
std::expected<CamoSchemeEntry, CamoDecodeError> entry_of(const CamoSource& source, CamoSchemeId id) {
  if (id.value >= source.scheme_list.size()) return std::unexpected(CamoDecodeError::unknown_id(id));
  return source.scheme_list[static_cast<std::size_t>(id.value)];
}

const std::string* catalogue_texture(const CamoScheme& scheme, std::string_view part_name) {
  return camo_texture_for_part(scheme.textures, classify_camo_part(part_name), scheme.tiled);
}

using DecodedImage = std::expected<RgbaImage, krev_core::ErrorReport>;
using EncodedPng = std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport>;

// The images that decoded, encoded all at once; each place holds the PNG, the decoding or encoding error,
// or nothing where there was no image.
std::vector<std::optional<EncodedPng>> encode_decoded(std::vector<std::optional<DecodedImage>>& images) {
  // These point into `images`, which therefore must not be resized or reset before encoding is
  // done.
  std::vector<const RgbaImage*> decoded;
  for (const auto& image : images) {
    if (image && *image) decoded.push_back(&**image);
  }
  auto pngs = encode_pngs(decoded);
  std::vector<std::optional<EncodedPng>> out(images.size());
  // `next` moves on only past decoded images. For the places image, empty, error, image, the PNGs
  // 0 and 1 land in places 0 and 3, and place 2 takes the error.
  for (std::size_t k = 0, next = 0; k < images.size(); ++k) {
    if (!images[k]) continue;
    if (*images[k]) {
      out[k] = std::move(pngs[next++]);
    } else {
      out[k] = std::unexpected(std::move(images[k]->error()));
    }
    // Frees the pixels as soon as their place is settled; the caller's vector ends up with empty
    // places only.
    images[k].reset();
  }
  return out;
}

// Defined in the unnamed namespace further down, which is the same namespace as this one within a
// source file.
std::expected<RgbaImage, krev_core::ErrorReport> colorize_camo_mask_image(std::span<const std::uint8_t> dds,
                                                                          const std::array<CamoColor, 4>& colors,
                                                                          bool transparent_rest,
                                                                          TextureRequest request);

// The game files are read here, one after the other (a file system need not serve several threads); the
// decoding and encoding run on several threads. The results go in, and the warnings out, in the items' order.
void decode_texture_only(const CamoSource& source, std::string_view scheme, CamoTextureSet& out) {
  // Place k belongs to `source.items[k]` here and in the vectors below.
  std::vector<std::optional<std::pair<std::string, std::vector<std::uint8_t>>>> found;
  found.reserve(source.items.size());
  for (const auto& item : source.items)
    found.push_back(find_camo_texture(source.fs, item.name, scheme, source.request));
  std::vector<std::optional<DecodedImage>> images(found.size());
  // Each job writes only its own place in `images`, which was sized beforehand, so no lock is
  // needed.
  detail::run_jobs(found.size(), [&](std::size_t k) {
    if (found[k]) images[k] = decode_dds_to_rgba(found[k]->second, source.request);
  });
  auto pngs = encode_decoded(images);
  for (std::size_t k = 0; k < pngs.size(); ++k) {
    // A material without a texture for this scheme is skipped without a warning; only a failed
    // decode or encode is reported.
    if (!pngs[k]) continue;
    const auto& item = source.items[k];
    if (!*pngs[k]) {
      write_stderr_line(fmt::format("  Warning: failed to decode camo texture {}_{}: {}", item.name, scheme,
                                    pngs[k]->error().to_string()));
      continue;
    }
    out.insert_or_assign(item.name, std::move(**pngs[k]));
  }
}

void decode_catalogue(const CamoSource& source, const CamoScheme& scheme, CamoTextureSet& out) {
  // Several parts often share one texture: each path is read and decoded once.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // Pointers to strings owned by `scheme.textures`, valid because the scheme is not changed during
  // the call.
  std::vector<const std::string*> paths;
  krev_core::StringMap<std::size_t> index_of;
  std::vector<std::size_t> part_path;
  part_path.reserve(source.part_names.size());
  for (const auto& part : source.part_names) {
    const std::string* path = catalogue_texture(scheme, part);
    if (path == nullptr) {
      part_path.push_back(kNone);
      continue;
    }
    // Gives each distinct path a number. Parts using X, Y, X lead to `paths` {X, Y} and
    // `part_path` {0, 1, 0}.
    const auto [at, added] = index_of.try_emplace(*path, paths.size());
    if (added) paths.push_back(path);
    part_path.push_back(at->second);
  }
  std::vector<std::optional<std::vector<std::uint8_t>>> bytes;
  bytes.reserve(paths.size());
  for (const std::string* path : paths) bytes.push_back(read_texture_bytes(source.fs, *path, source.request));

  std::vector<std::optional<DecodedImage>> images(paths.size());
  // Holds char and not bool: std::vector<bool> packs its elements into shared words, so jobs
  // writing neighbouring flags would race.
  std::vector<char> masks(paths.size(), 0);
  detail::run_jobs(paths.size(), [&](std::size_t p) {
    if (!bytes[p]) return;
    // With colours present, a texture counts as a mask when at least 90% of its pixels look like
    // one. One that cannot be decoded counts as 0 and goes the plain way, where the decode error
    // is recorded.
    masks[p] = scheme.colors.has_value() && camo_mask_coverage(*bytes[p]).value_or(0.0F) >= 0.9F;
    if (masks[p] != 0) {
      // For a scheme that is not tiled, pixels outside the three mask colours become transparent.
      images[p] = colorize_camo_mask_image(*bytes[p], *scheme.colors, !scheme.tiled, source.request);
      return;
    }
    images[p] = decode_dds_to_rgba(*bytes[p], source.request);
    if (*images[p]) {
      auto& rgba = (*images[p])->rgba;
      // Makes a plain texture fully opaque by overwriting the alpha bytes at 3, 7, 11 and so on.
      // Masks have already returned, so their transparency survives.
      for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    }
  });
  const auto pngs = encode_decoded(images);

  for (std::size_t k = 0; k < part_path.size(); ++k) {
    const std::size_t p = part_path[k];
    if (p == kNone || !pngs[p]) continue;
    if (!*pngs[p]) {
      // A texture that fails is reported for every part that asks for it.
      const std::string text = pngs[p]->error().to_string();
      write_stderr_line(masks[p] != 0
                            ? fmt::format("  Warning: failed to bake camo {}: {}", *paths[p], text)
                            : fmt::format("  Warning: failed to decode camo texture {}: {}", *paths[p], text));
      continue;
    }
    // Copied, not moved, since other parts may still need the same PNG.
    out.insert_or_assign(source.part_names[k], **pngs[p]);
  }
}

}  // namespace

std::string CamoDecodeError::to_string() const {
  if (kind == Kind::UnknownName) return "no camo scheme named " + name;
  return "no camo scheme with id " + id.debug_string();
}

std::string CamoDecodeError::debug_string() const {
  // Doubled braces are fmt's escape for literal ones, giving UnknownName { name: "Foo" }.
  if (kind == Kind::UnknownName) return fmt::format("UnknownName {{ name: \"{}\" }}", name);
  return "UnknownId(" + id.debug_string() + ")";
}

// Fixes the meaning of scheme ids: texture-only camouflages come first, then the catalogue
// schemes. With two of the former and three of the latter, ids 0 and 1 are texture-only and 2 to 4
// are catalogue schemes.
CamoSource CamoSource::create(data::GamePath fs, std::vector<CamoMaterial> items,
                              std::vector<std::string> texture_only_camos, std::vector<CamoScheme> schemes,
                              TextureRequest request) {
  std::vector<std::string> part_names;
  part_names.reserve(items.size());
  // The names, like the list below, are built while `items` is still intact; the return statement
  // moves the arguments away.
  for (const auto& item : items) part_names.push_back(item.name);
  std::vector<CamoSchemeEntry> list;
  list.reserve(texture_only_camos.size() + schemes.size());
  for (std::size_t i = 0; i < texture_only_camos.size(); ++i) list.push_back({CamoSchemeKind::TextureOnly, i});
  for (std::size_t i = 0; i < schemes.size(); ++i) list.push_back({CamoSchemeKind::Catalogue, i});
  return CamoSource{.items = std::move(items),
                    .part_names = std::move(part_names),
                    .texture_only_camos = std::move(texture_only_camos),
                    .schemes = std::move(schemes),
                    .scheme_list = std::move(list),
                    .request = request,
                    .fs = std::move(fs)};
}

// Lists the files a scheme would use for the given materials without decoding them. Parts that
// have no texture add nothing, so the result may be empty without being an error.
std::expected<std::vector<std::string>, CamoDecodeError> CamoSource::scheme_texture_paths(
    CamoSchemeId id, const TexturePathSet& materials) const {
  const auto entry = entry_of(*this, id);
  if (!entry) return std::unexpected(entry.error());
  std::vector<std::string> paths;
  if (entry->kind == CamoSchemeKind::Catalogue) {
    const CamoScheme& scheme = schemes[entry->index];
    for (const auto& part : part_names) {
      if (!materials.contains(part)) continue;
      if (const std::string* path = catalogue_texture(scheme, part)) paths.push_back(*path);
    }
  } else {
    const std::string& scheme = texture_only_camos[entry->index];
    for (const auto& item : items) {
      if (!materials.contains(item.name)) continue;
      if (auto path = find_camo_texture_path(fs, item.name, scheme)) paths.push_back(std::move(*path));
    }
  }
  // std::unique removes only neighbouring duplicates, so the sort must come first.
  std::ranges::sort(paths);
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

// Derives scheme names from the file names in the camouflage folder by matching them against the
// stems of each material. A folder that is missing or cannot be read gives an empty list.
std::vector<std::string> list_texture_only_camos(const data::GamePath& fs, std::span<const std::string> material_names,
                                                 const TexturePathSet& known_paths) {
  const auto folder = fs.join(kCamoTextureFolder);
  if (!folder) return {};
  const auto entries = folder->read_dir();
  if (!entries) return {};
  std::vector<std::string> files;
  for (const auto& entry : *entries) {
    const std::string_view name = entry.file_name();
    if (name.ends_with(".dds")) files.emplace_back(name);
  }

  // The set makes names unique and the result sorted; std::less<> lets it be searched with a
  // string_view.
  std::set<std::string, std::less<>> names;
  for (const auto& material : material_names) {
    for (const auto& stem : texture_stem_candidates(material)) {
      for (const std::string_view file : files) {
        // stem + "_" + rest + ".dds" with a rest that is not empty
        if (file.size() <= stem.size() + 1 + 4 || !file.starts_with(stem) || file[stem.size()] != '_') continue;
        // The length test above keeps this subtraction from wrapping. With stem "S",
        // "S_Foo_mg.dds" gives the rest "Foo_mg" and then the scheme "Foo"; the 4 is the length of
        // ".dds".
        const std::string_view rest = file.substr(stem.size() + 1, file.size() - stem.size() - 1 - 4);
        const std::string_view scheme = strip_scheme_suffix(rest);
        // A scheme is dropped when the catalogue already names its plain or "_a" file. The
        // comparison is exact, so the known paths must be spelled as camo_path builds them.
        if (!known_paths.empty() && (known_paths.contains(camo_path(stem, scheme, "")) ||
                                     known_paths.contains(camo_path(stem, scheme, "_a")))) {
          continue;
        }
        if (!names.contains(scheme)) names.emplace(scheme);
      }
    }
  }
  return {names.begin(), names.end()};
}

std::vector<std::pair<std::string, std::string>> camo_texture_candidates(std::string_view material_name,
                                                                         std::string_view scheme_name) {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& stem : texture_stem_candidates(material_name)) {
    // For each stem "_a" goes before the plain name. Both lookups below take the first hit, so
    // this order is the preference.
    out.emplace_back(stem, camo_path(stem, scheme_name, "_a"));
    out.emplace_back(stem, camo_path(stem, scheme_name, ""));
  }
  return out;
}

std::optional<std::pair<std::string, std::vector<std::uint8_t>>> find_camo_texture(const data::GamePath& fs,
                                                                                   std::string_view material_name,
                                                                                   std::string_view scheme_name,
                                                                                   TextureRequest request) {
  for (auto& [stem, path] : camo_texture_candidates(material_name, scheme_name)) {
    // Moving out of the candidate is fine, because the loop ends here.
    if (auto bytes = read_texture_bytes(fs, path, request)) return std::pair{std::move(stem), std::move(*bytes)};
  }
  return std::nullopt;
}

// Walks the candidates in the same order as find_camo_texture, but asks only whether each file
// exists.
std::optional<std::string> find_camo_texture_path(const data::GamePath& fs, std::string_view material_name,
                                                  std::string_view scheme_name) {
  for (auto& candidate : camo_texture_candidates(material_name, scheme_name)) {
    if (vfs_file_exists(fs, candidate.second)) return std::move(candidate.second);
  }
  return std::nullopt;
}

// An unknown id is the only error returned. Textures that fail are missing from the set, so a
// successful result may be partial or empty.
std::expected<CamoTextureSet, CamoDecodeError> decode_camo_textures(const CamoSource& source, CamoSchemeId id) {
  const auto entry = entry_of(source, id);
  if (!entry) return std::unexpected(entry.error());
  CamoTextureSet out;
  if (entry->kind == CamoSchemeKind::TextureOnly) {
    decode_texture_only(source, source.texture_only_camos[entry->index], out);
  } else {
    decode_catalogue(source, source.schemes[entry->index], out);
  }
  return out;
}

CamoTextureSet decode_base_textures(const CamoSource& source) {
  // Read in turn; decoded and encoded on several threads, all images at once. A large texture decodes in
  // strips on the pool by itself, one after the other; the small ones share one run of it.
  constexpr std::size_t kLargeTexture = 64 << 10;
  std::vector<std::optional<std::vector<std::uint8_t>>> bytes;
  bytes.reserve(source.items.size());
  for (const auto& item : source.items) {
    bytes.push_back(load_material_textures(source.fs, item.material_path, source.request));
  }
  std::vector<std::optional<DecodedImage>> images(bytes.size());
  std::vector<std::size_t> small;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    if (!bytes[k]) continue;
    // The size is that of the loaded bytes, not of the pixels: from 65536 bytes on, a texture is
    // decoded right here on the calling thread, outside any job.
    if (bytes[k]->size() >= kLargeTexture) {
      images[k] = decode_dds_to_rgba(*bytes[k], source.request);
    } else {
      small.push_back(k);
    }
  }
  detail::run_jobs(small.size(), [&](std::size_t j) {
    // `j` counts the small textures; `k` is the place shared with `source.items`.
    const std::size_t k = small[j];
    images[k] = decode_dds_to_rgba(*bytes[k], source.request);
  });
  auto pngs = encode_decoded(images);
  CamoTextureSet out;
  for (std::size_t k = 0; k < pngs.size(); ++k) {
    if (!pngs[k]) continue;
    const auto& item = source.items[k];
    if (!*pngs[k]) {
      write_stderr_line(
          fmt::format("  Warning: failed to decode base texture for {}: {}", item.name, pngs[k]->error().to_string()));
      continue;
    }
    out.insert_or_assign(item.name, std::move(**pngs[k]));
  }
  return out;
}

// Describes the schemes in `scheme_list` order, so the place in the result equals the id that
// decode_camo_textures takes.
std::vector<CamoSchemeInfo> camo_scheme_infos(const CamoSource& source) {
  std::vector<CamoSchemeInfo> out;
  out.reserve(source.scheme_list.size());
  for (std::size_t i = 0; i < source.scheme_list.size(); ++i) {
    const auto& entry = source.scheme_list[i];
    const CamoSchemeId id{i};
    if (entry.kind == CamoSchemeKind::Catalogue) {
      const CamoScheme& scheme = source.schemes[entry.index];
      out.push_back({scheme.display_name, scheme.camo_name, camo_part_uv_transforms(source, scheme), id,
                     scheme.use_color_scheme, scheme.group});
    } else {
      const std::string& name = source.texture_only_camos[entry.index];
      // With no catalogue entry the name serves as both display name and identifier, there are no
      // UV transforms, and group 3 follows the groups 0 to 2 set by assemble_camo_schemes.
      out.push_back({name, name, {}, id, false, 3});
    }
  }
  return out;
}

CamoUvMap camo_part_uv_transforms(const CamoSource& source, const CamoScheme& scheme) {
  CamoUvMap out;
  for (const auto& part : source.part_names) {
    // Here the part kind is the key as it stands, whereas camo_texture_for_part looks up "hull"
    // for the kind "tile".
    auto found = scheme.uv.find(classify_camo_part(part));
    if (found == scheme.uv.end() && scheme.tiled && !scheme.uv.empty())
      found = scheme.uv.find(std::string_view{"tile"});
    // Identity transforms are left out, so a part missing from the map needs no change to its UVs.
    if (found != scheme.uv.end() && !found->second.is_identity()) out.insert_or_assign(part, found->second);
  }
  return out;
}

// Gives the share of pixels, from 0 to 1, that are dark or clearly red, green or blue. It decodes
// with its own highest request, so the answer does not depend on the request of the source.
std::optional<float> camo_mask_coverage(std::span<const std::uint8_t> dds) {
  const auto image = decode_dds_to_rgba(dds, TextureRequest::highest());
  if (!image) return std::nullopt;
  const std::size_t pixels = image->rgba.size() / 4;
  // Avoids a division by zero for an image without pixels.
  if (pixels == 0) return 0.0F;
  std::size_t counted = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t r = image->rgba[i * 4], g = image->rgba[i * 4 + 1], b = image->rgba[i * 4 + 2];
    // Below 31 is the counterpart of the "above 30" in classify_mask_pixel. So (10, 10, 10) counts
    // as mask background, while a mid grey such as (120, 120, 120) does not count.
    const bool dark = r < 31 && g < 31 && b < 31;
    counted += (dark || classify_mask_pixel(r, g, b) != MaskColour::Rest) ? 1 : 0;
  }
  return static_cast<float>(static_cast<double>(counted) / static_cast<double>(pixels));
}

std::uint8_t linear_to_srgb_byte(float linear) {
  // A colour part comes from the catalogue file and may be "nan", which clamping keeps: it counts as 0.
  const float c = std::isnan(linear) ? 0.0F : std::clamp(linear, 0.0F, 1.0F);
  // The sRGB transfer curve: a straight line near black, a power of 1/2.4 above it. For 0.5 it
  // gives about 0.735, or about 187.5 on the byte scale.
  const float srgb = c <= 0.0031308F ? 12.92F * c : 1.055F * std::pow(c, 0.41666666F) - 0.055F;
  return krev_core::saturating_cast<std::uint8_t>(std::clamp(srgb * 255.0F, 0.0F, 255.0F));
}

namespace {

std::expected<RgbaImage, krev_core::ErrorReport> colorize_camo_mask_image(std::span<const std::uint8_t> dds,
                                                                          const std::array<CamoColor, 4>& colors,
                                                                          bool transparent_rest,
                                                                          TextureRequest request) {
  auto image = decode_dds_to_rgba(dds, request);
  if (!image) return std::unexpected(std::move(image.error()));
  // The four colours are converted once, up front, so the pixel loop only classifies and copies.
  // The slots follow MaskColour: 0 is Rest, 1 Red, 2 Green, 3 Blue.
  std::array<std::array<std::uint8_t, 4>, 4> paint{};
  for (std::size_t i = 0; i < 4; ++i) {
    paint[i] = {linear_to_srgb_byte(colors[i][0]), linear_to_srgb_byte(colors[i][1]), linear_to_srgb_byte(colors[i][2]),
                255};
  }
  // Only slot 0 loses its opacity. Dark background pixels are classified as Rest too, so they
  // become transparent with it.
  if (transparent_rest) paint[0][3] = 0;
  auto& px = image->rgba;
  for (std::size_t i = 0; i + 4 <= px.size(); i += 4) {
    const auto& colour = paint[static_cast<std::size_t>(classify_mask_pixel(px[i], px[i + 1], px[i + 2]))];
    // All four bytes are replaced, so neither the shade nor the alpha of the mask pixel carries
    // over.
    std::copy(colour.begin(), colour.end(), px.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return image;
}

}  // namespace

// Paints and encodes a single mask; decode_catalogue uses the image form instead, so that it can
// encode many at once.
std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> colorize_camo_mask(
    std::span<const std::uint8_t> dds, const std::array<CamoColor, 4>& colors, bool transparent_rest,
    TextureRequest request) {
  auto image = colorize_camo_mask_image(dds, colors, transparent_rest, request);
  if (!image) return std::unexpected(std::move(image.error()));
  return encode_png(*image);
}

}  // namespace dovuzeruro::model_export
