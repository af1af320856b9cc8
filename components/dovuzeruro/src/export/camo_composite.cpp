/*
 * Lays camouflage images over a ship's base textures and puts the result into the texture set of
 * an export. composite_camo decodes the camo PNGs and decides per material whether to bake the
 * tiling at once or to hand back the image with its UV transform; bake_into_base then blends what
 * was not baked and encodes everything to PNG again. bake_camo_texture drives this for a single
 * scheme, while a list of schemes is stored as variants without touching the base textures. The
 * pixel loops share precomputed taps and run in bands of rows, each band writing just its own
 * rows.
 */
#include "dovuzeruro/export/camo_composite.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "data/le.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "export/parallel_jobs.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/saturating_cast.hpp"
#include "krev_core/stderr_line.hpp"

namespace dovuzeruro::model_export {
namespace {

// Every sampler relies on this check, as it reads the buffer without bounds tests. Width times
// height fits 64 bits, and dividing the buffer size by 4 avoids a further multiplication that
// might overflow. A buffer longer than needed is accepted.
bool has_pixels(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return false;
  const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
  return image.rgba.size() / 4 >= pixels;
}

// The two texels around a coordinate on one axis and the weight of the second. The bake and the blend
// build these once per column and per row; sampling through them is the same arithmetic as
// sample_bilinear, so every path gives the same bytes.
struct Tap {
  std::uint32_t i0 = 0;
  std::uint32_t i1 = 0;
  float f = 0.0F;
  float g = 1.0F;  // 1 - f
};

// Repeats the texture in both directions: for size 4, index -1 becomes 3 and 4 becomes 0. The size
// must not be 0. The remainder of a negative number is zero or negative in C++, hence the
// correction after it.
std::uint32_t wrap(std::int64_t i, std::uint32_t size) {
  const auto s = static_cast<std::int64_t>(size);
  if (i >= 0 && i < s) return static_cast<std::uint32_t>(i);
  i %= s;
  if (i < 0) i += s;
  return static_cast<std::uint32_t>(i);
}

// Keeps just the fraction of the coordinate, so the texture repeats, and subtracts half a texel
// because texel centres lie at (i + 0.5) / size. For size 4, coordinate 0.625 gives x = 2, which
// is texel 2 alone, while coordinate 0 gives x = -0.5, an even mix of texels 3 and 0 across the
// seam.
Tap axis_tap(float coord, std::uint32_t size) {
  const float x = (coord - std::floor(coord)) * static_cast<float>(size) - 0.5F;
  const auto x0 = krev_core::saturating_cast<std::int64_t>(std::floor(x));
  Tap tap;
  tap.f = x - static_cast<float>(x0);
  tap.g = 1.0F - tap.f;
  tap.i0 = wrap(x0, size);
  // x0 + 1 cannot overflow: the saturated value is far below the int64 limit for a float input.
  tap.i1 = wrap(x0 + 1, size);
  return tap;
}

template <typename T>
float lerp2d(T a, T b, T c, T d, const Tap& tx, const Tap& ty) {
  // a and b are the neighbours in the first row, c and d those in the second; each row is mixed
  // along x before the two are mixed along y.
  return (tx.g * static_cast<float>(a) + tx.f * static_cast<float>(b)) * ty.g +
         (tx.g * static_cast<float>(c) + tx.f * static_cast<float>(d)) * ty.f;
}

// The first `channels` channels of an image with pixels, sampled through taps.
void sample_rgba(const RgbaImage& image, const Tap& tx, const Tap& ty, unsigned channels, float* out) {
  // The caller must have checked has_pixels and built the taps for this image's width and height,
  // and out must hold `channels` floats.
  const std::size_t stride = std::size_t{image.width} * 4;
  const std::uint8_t* row0 = image.rgba.data() + std::size_t{ty.i0} * stride;
  const std::uint8_t* row1 = image.rgba.data() + std::size_t{ty.i1} * stride;
  const std::size_t c0 = std::size_t{tx.i0} * 4;
  const std::size_t c1 = std::size_t{tx.i1} * 4;
  for (unsigned c = 0; c < channels; ++c) {
    out[c] = lerp2d(row0[c0 + c], row0[c1 + c], row1[c0 + c], row1[c1 + c], tx, ty);
  }
}

// Needs no check for emptiness, since brightness_grid_on makes a grid of at least one cell.
float sample_grid(const BrightnessGrid& grid, const Tap& tx, const Tap& ty) {
  const float* row0 = grid.values.data() + std::size_t{ty.i0} * grid.width;
  const float* row1 = grid.values.data() + std::size_t{ty.i1} * grid.width;
  return lerp2d(row0[tx.i0], row0[tx.i1], row1[tx.i0], row1[tx.i1], tx, ty);
}

std::uint8_t to_byte(float v) { return krev_core::saturating_cast<std::uint8_t>(v); }

// Pixel centres of an output axis: (i + 0.5) / size.
float centre(std::uint32_t i, std::uint32_t size) { return (static_cast<float>(i) + 0.5F) / static_cast<float>(size); }

// Runs body(first, last) over bands of [0, count) on up to `threads` threads, the caller's thread taking the
// first band. A thread that cannot be started leaves its band to the caller.
void for_bands(std::uint32_t count, unsigned threads, const std::function<void(std::uint32_t, std::uint32_t)>& body) {
  // Zero threads still gives one band, and there are never more bands than rows, so no band is
  // empty unless count is 0.
  const std::uint32_t bands = std::max<std::uint32_t>(1, std::min<std::uint32_t>(threads, count));
  if (bands <= 1) {
    body(0, count);
    return;
  }
  std::vector<std::thread> workers;
  // With the room reserved, emplace_back does not reallocate, so an exception in the loop below
  // means that the thread did not start and its band can be run here without doing it twice.
  workers.reserve(bands - 1);
  // Ten rows in three bands start at 0, 3 and 6 and end at 10, without gap or overlap. The product
  // is taken in 64 bits so that it cannot wrap.
  const auto band_start = [&](std::uint32_t b) { return static_cast<std::uint32_t>(std::uint64_t{count} * b / bands); };
  for (std::uint32_t b = 1; b < bands; ++b) {
    const std::uint32_t first = band_start(b);
    const std::uint32_t last = band_start(b + 1);
    try {
      // The bounds are copied because they change with each turn of the loop; body can be held by
      // reference because all workers are joined before this function returns.
      workers.emplace_back([&body, first, last] { body(first, last); });
    } catch (...) {
      body(first, last);
    }
  }
  body(0, band_start(1));
  for (std::thread& t : workers) t.join();
}

// Averages the luminance of the base over cells of roughly 32 by 32 pixels, which bake_tiled_camo
// uses as the local brightness. A base below 32 pixels on an axis gets one cell there, and a base
// without pixels gives a single cell of 0.
BrightnessGrid brightness_grid_on(const RgbaImage& base, unsigned threads) {
  BrightnessGrid grid;
  const std::uint32_t wb = has_pixels(base) ? base.width : 0;
  const std::uint32_t hb = has_pixels(base) ? base.height : 0;
  grid.width = std::max<std::uint32_t>(1, wb / 32);
  grid.height = std::max<std::uint32_t>(1, hb / 32);
  grid.values.assign(std::size_t{grid.width} * grid.height, 0.0F);
  if (wb == 0) return grid;

  std::vector<std::uint32_t> column_cell(wb);
  for (std::uint32_t x = 0; x < wb; ++x) {
    // Spreads the remainder over the cells instead of leaving a rest at the edge: 100 columns make
    // 3 cells, which get columns 0 to 33, 34 to 66 and 67 to 99.
    column_cell[x] =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{x} * grid.width / wb, grid.width - 1));
  }
  // Base rows of each grid row: the mapping is monotonic, so each grid row owns one band of base rows and
  // bands of grid rows can be summed apart without changing the order of any cell's sum.
  std::vector<std::uint32_t> first_row(grid.height + 1, hb);
  // Going downwards, the last write for a grid row comes from its smallest y, which is its first
  // base row. The extra entry at the end stays hb and closes the last range.
  for (std::uint32_t y = hb; y-- > 0;) {
    const auto cell_row =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{y} * grid.height / hb, grid.height - 1));
    first_row[cell_row] = y;
  }
  // Keeps the starts in rising order: a grid row that owned no base row would take the start of
  // the next one and so an empty range.
  for (std::uint32_t r = grid.height; r-- > 0;) first_row[r] = std::min(first_row[r], first_row[r + 1]);

  for_bands(grid.height, threads, [&](std::uint32_t r0, std::uint32_t r1) {
    // Each band has its own sums and counts, cleared for every grid row, so threads share nothing
    // but the base they read and the separate grid rows they write.
    std::vector<double> sums(grid.width);
    std::vector<std::uint64_t> counts(grid.width);
    for (std::uint32_t r = r0; r < r1; ++r) {
      std::fill(sums.begin(), sums.end(), 0.0);
      std::fill(counts.begin(), counts.end(), 0);
      for (std::uint32_t y = first_row[r]; y < first_row[r + 1]; ++y) {
        const std::uint8_t* px = base.rgba.data() + std::size_t{y} * wb * 4;
        for (std::uint32_t x = 0; x < wb; ++x, px += 4) {
          sums[column_cell[x]] += luminance(px[0], px[1], px[2]);
          ++counts[column_cell[x]];
        }
      }
      for (std::uint32_t c = 0; c < grid.width; ++c) {
        // A cell without pixels would keep its initial 0 instead of dividing by zero.
        if (counts[c] != 0) {
          grid.values[std::size_t{r} * grid.width + c] = static_cast<float>(sums[c] / static_cast<double>(counts[c]));
        }
      }
    }
  });
  return grid;
}

}  // namespace

// An image without pixels gives four zeros. Coordinates outside 0 to 1 repeat the image.
std::array<float, 4> sample_bilinear(const RgbaImage& image, float u, float v) {
  std::array<float, 4> out{};
  if (!has_pixels(image)) return out;
  sample_rgba(image, axis_tap(u, image.width), axis_tap(v, image.height), 4, out.data());
  return out;
}

// The weights are those of Rec. 709 and add up to 1, so the result stays on the scale of the
// inputs: white at 255 gives about 255.
float luminance(float r, float g, float b) { return 0.2126F * r + 0.7152F * g + 0.0722F * b; }

BrightnessGrid brightness_grid(const RgbaImage& base) { return brightness_grid_on(base, 1); }

// One texel below the threshold is enough. An image without texels counts as opaque.
bool has_passthrough_texels(const RgbaImage& image) {
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) {
    if (image.rgba[i] < kCamoOpaqueAlpha) return true;
  }
  return false;
}

void make_opaque(RgbaImage& image) {
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
}

// Tiles the camo over the base but lets details that stand out brighter than their surroundings
// show through. Only the colour of the camo is read and the result is opaque, so an image whose
// alpha matters must not come here. The output has the size of the base, or of the camo if the
// base has no pixels; without camo pixels the result is an empty image.
RgbaImage bake_tiled_camo(const RgbaImage& camo, const CamoUvTransform& transform, const RgbaImage& base,
                          unsigned threads) {
  if (!has_pixels(camo)) return {};
  const bool base_pixels = has_pixels(base);
  // The part keeps its albedo's resolution: a small repeating tile must not shrink the whole texture.
  const std::uint32_t wo = base_pixels ? base.width : camo.width;
  const std::uint32_t ho = base_pixels ? base.height : camo.height;
  RgbaImage out{wo, ho, std::vector<std::uint8_t>(std::size_t{wo} * ho * 4)};
  const BrightnessGrid grid = brightness_grid_on(base, threads);

  std::vector<Tap> base_x(wo), camo_x(wo), grid_x(wo);
  for (std::uint32_t x = 0; x < wo; ++x) {
    const float u = centre(x, wo);
    if (base_pixels) base_x[x] = axis_tap(u, base.width);
    // A scale of 4 runs the coordinate from 0 to 4, and axis_tap folds that into four repeats of
    // the tile.
    camo_x[x] = axis_tap(u * transform.scale_u + transform.offset_u, camo.width);
    grid_x[x] = axis_tap(u, grid.width);
  }

  for_bands(ho, threads, [&](std::uint32_t y0, std::uint32_t y1) {
    for (std::uint32_t y = y0; y < y1; ++y) {
      const float v = centre(y, ho);
      const Tap base_y = base_pixels ? axis_tap(v, base.height) : Tap{};
      const Tap camo_y = axis_tap(v * transform.scale_v + transform.offset_v, camo.height);
      const Tap grid_y = axis_tap(v, grid.height);
      std::uint8_t* px = out.rgba.data() + std::size_t{y} * wo * 4;
      for (std::uint32_t x = 0; x < wo; ++x, px += 4) {
        float b[3] = {0.0F, 0.0F, 0.0F};
        if (base_pixels) sample_rgba(base, base_x[x], base_y, 3, b);
        float c[3];
        sample_rgba(camo, camo_x[x], camo_y, 3, c);
        // The floor of 1 keeps the division below defined for black areas. Without a base, b and
        // the grid are both 0, so s becomes 0 and the pure camo remains.
        const float m = std::max(sample_grid(grid, grid_x[x], grid_y), 1.0F);
        // d is how far the pixel lies above the local mean, relative to it. With m = 100, a
        // luminance of 110 or less gives pure camo, 120 gives t = 0.5 and s = 0.5, an even mix,
        // and 130 or more gives the pure base. The cubic curve for s avoids visible edges at both
        // ends.
        const float d = std::clamp((luminance(b[0], b[1], b[2]) - m) / m, 0.0F, 1.0F);
        const float t = std::clamp((d - 0.1F) / 0.2F, 0.0F, 1.0F);
        const float s = t * t * (3.0F - 2.0F * t);
        for (int k = 0; k < 3; ++k) px[k] = to_byte(c[k] * (1.0F - s) + b[k] * s);
        px[3] = 255;
      }
    }
  });
  return out;
}

// Mixes by the camo's alpha at the size of the base: alpha 0 keeps the base, 255 replaces it, and
// 51 over a base of 100 with a camo of 200 gives about 120. A camo without pixels counts as fully
// transparent, and a base without pixels gives an empty image.
RgbaImage blend_camo_over_base(const RgbaImage& camo, const CamoUvTransform& transform, const RgbaImage& base,
                               unsigned threads) {
  if (!has_pixels(base)) return {};
  const std::uint32_t wb = base.width;
  const std::uint32_t hb = base.height;
  RgbaImage out{wb, hb, std::vector<std::uint8_t>(std::size_t{wb} * hb * 4)};
  const bool camo_pixels = has_pixels(camo);

  std::vector<Tap> base_x(wb), camo_x(wb);
  for (std::uint32_t x = 0; x < wb; ++x) {
    const float u = centre(x, wb);
    base_x[x] = axis_tap(u, wb);
    if (camo_pixels) camo_x[x] = axis_tap(u * transform.scale_u + transform.offset_u, camo.width);
  }

  for_bands(hb, threads, [&](std::uint32_t y0, std::uint32_t y1) {
    for (std::uint32_t y = y0; y < y1; ++y) {
      const float v = centre(y, hb);
      const Tap base_y = axis_tap(v, hb);
      const Tap camo_y = camo_pixels ? axis_tap(v * transform.scale_v + transform.offset_v, camo.height) : Tap{};
      std::uint8_t* px = out.rgba.data() + std::size_t{y} * wb * 4;
      for (std::uint32_t x = 0; x < wb; ++x, px += 4) {
        float b[3];
        sample_rgba(base, base_x[x], base_y, 3, b);
        float c[4] = {0.0F, 0.0F, 0.0F, 0.0F};
        if (camo_pixels) sample_rgba(camo, camo_x[x], camo_y, 4, c);
        const float a = c[3] / 255.0F;
        for (int k = 0; k < 3; ++k) px[k] = to_byte(b[k] * (1.0F - a) + c[k] * a);
        px[3] = 255;
      }
    }
  });
  return out;
}

// Chooses how one decoded camo leaves the compositor. The flag in the result says whether the base
// is already mixed in; if it is not, the caller still has to apply the returned transform.
CompositedCamo composite_camo_image(RgbaImage image, const CamoUvTransform& transform, bool bake_tiled,
                                    const RgbaImage* base, unsigned threads) {
  // This test comes first because baking would drop the alpha. With a base the alpha is kept for a
  // later blend_camo_over_base; without one there is nothing to show through, so the image becomes
  // opaque.
  if (has_passthrough_texels(image)) {
    if (base == nullptr) make_opaque(image);
    return {false, transform, std::move(image)};
  }
  if (base != nullptr && bake_tiled && !transform.is_identity()) {
    // The tiling is now part of the pixels, so the default transform is returned; handing on the
    // old one would tile the image twice.
    return {true, CamoUvTransform{}, bake_tiled_camo(image, transform, *base, threads)};
  }
  make_opaque(image);
  return {false, transform, std::move(image)};
}

// The kernels put together for one scheme and for one export.
namespace {

constexpr std::string_view kLogTarget = "dovuzeruro::model_export";

// The view copies nothing, so the vector must outlive it and stay unchanged while it serves as a
// key.
std::string_view bytes_key(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::expected<CamoSchemeInfo, krev_core::ErrorReport> scheme_info(const std::vector<CamoSchemeInfo>& infos,
                                                                  CamoSchemeId id) {
  // The id is used as an index into the list, and one past its end is reported as unknown. The
  // entry is returned as a copy, independent of the list.
  if (id.value < infos.size()) return infos[static_cast<std::size_t>(id.value)];
  const auto error = CamoDecodeError::unknown_id(id);
  return std::unexpected(krev_core::ErrorReport::from(error, error.to_string()));
}

std::expected<CamoTextureSet, krev_core::ErrorReport> decode_scheme(const CamoSource& source, CamoSchemeId id) {
  auto decoded = decode_camo_textures(source, id);
  if (!decoded) return std::unexpected(krev_core::ErrorReport::from(decoded.error(), decoded.error().to_string()));
  return std::move(*decoded);
}

// Replaces base textures in the set with versions that carry the scheme. A failure may leave some
// of them already replaced; bake_camo_texture then discards the whole set.
std::expected<void, krev_core::ErrorReport> bake_into_base(const CamoSource& source, CamoSchemeId id,
                                                           GlbTextureSet& set) {
  auto info = scheme_info(camo_scheme_infos(source), id);
  if (!info) return std::unexpected(std::move(info.error()));
  auto camo = decode_scheme(source, id);
  if (!camo) return std::unexpected(std::move(camo.error()));

  // The base textures decode on several threads; the warnings come in the textures' order.
  std::vector<const CamoTextureSet::value_type*> textures;
  // These pointers into the set stay good because its textures are not changed until all of them
  // are decoded.
  for (const auto& texture : set.textures) textures.push_back(&texture);
  std::vector<std::optional<std::expected<RgbaImage, std::string>>> decoded(textures.size());
  // Each job writes its own slot, so no lock is needed. The outer optional just gives the slot an
  // empty state until its job has run.
  detail::run_jobs(textures.size(),
                   [&](std::size_t k) { decoded[k] = decode_png(textures[k]->second, kCamoPngLimits); });
  RgbaImageMap bases;
  for (std::size_t k = 0; k < textures.size(); ++k) {
    if (!*decoded[k]) {
      krev_core::write_stderr_line(fmt::format("  Warning: failed to decode base albedo for {}", textures[k]->first));
      // A base that fails to decode is missing from bases, so its camo is skipped below and the
      // texture in the set stays as it was.
      continue;
    }
    bases.emplace(textures[k]->first, std::move(**decoded[k]));
  }

  // The composited images in the map's order, up to the first whose size does not fit its pixels; they are
  // encoded all at once and stored in that order, and the first failure in that order is the result.
  std::vector<std::pair<std::string, RgbaImage>> baked;
  std::optional<krev_core::ErrorReport> bad_size;
  for (auto& [name, entry] : composite_camo(*camo, info->part_uv, info->use_color_scheme, bases)) {
    RgbaImage image;
    if (entry.baked) {
      image = std::move(entry.image);
    } else {
      const auto base = bases.find(name);
      if (base == bases.end()) continue;
      // An opaque camo ends up here too when it was not baked; with alpha 255 it covers the base
      // completely, tiled by its transform.
      image = blend_camo_over_base(entry.image, entry.uv_transform, base->second);
    }
    const std::uint64_t w = image.width, h = image.height;
    // Saturating products keep huge dimensions from wrapping to a small number and passing the
    // test, after which the encoder would be given fewer pixels than the size promises.
    if (data::le::mul_sat(data::le::mul_sat(w, h), 4) > image.rgba.size()) {
      auto error = ExportError::baked_camo_dimensions(image.width, image.height, image.rgba.size());
      // The text is made in its own statement because the order in which arguments are evaluated
      // is not fixed, and error is moved from in the next one.
      std::string text = error.to_string();
      bad_size = krev_core::ErrorReport::from(std::move(error), std::move(text));
      break;
    }
    baked.emplace_back(name, std::move(image));
  }
  // Pointers are taken only once baked has stopped growing, as a reallocation would leave them
  // dangling.
  std::vector<const RgbaImage*> images;
  images.reserve(baked.size());
  for (const auto& entry : baked) images.push_back(&entry.second);
  auto pngs = encode_pngs(images);
  for (std::size_t k = 0; k < baked.size(); ++k) {
    if (!pngs[k]) return std::unexpected(std::move(pngs[k].error()).context("Failed to encode baked camo"));
    // Each name here was found in bases, which was filled from this same set, so this replaces an
    // existing texture and adds no new one.
    set.textures.insert_or_assign(baked[k].first, std::move(*pngs[k]));
  }
  if (bad_size) return std::unexpected(std::move(*bad_size));
  return {};
}

}  // namespace

// Textures that do not decode are left out of the result without an error. The image map may lack
// a base for a name, which composite_camo_image handles through a null pointer.
CompositedCamoMap composite_camo(const CamoTextureSet& camo_textures, const CamoUvMap& part_uv, bool bake_tiled,
                                 const RgbaImageMap& base_images, unsigned threads) {
  // Materials often share one texture: decode each distinct byte string once.
  std::unordered_map<std::string_view, std::optional<RgbaImage>> decoded;
  CompositedCamoMap out;
  for (const auto& [name, png] : camo_textures) {
    // The keys are views into camo_textures, which outlives this map. A failed decode leaves an
    // empty optional behind, so the same bytes are not tried again.
    auto [slot, fresh] = decoded.try_emplace(bytes_key(png));
    if (fresh) {
      auto image = decode_png(png, kCamoPngLimits);
      if (image) slot->second = std::move(*image);
    }
    if (!slot->second) continue;
    const auto uv = part_uv.find(name);
    // A material without an entry gets the default transform.
    const CamoUvTransform transform = uv != part_uv.end() ? uv->second : CamoUvTransform{};
    const auto base = base_images.find(name);
    const RgbaImage* base_image = base != base_images.end() ? &base->second : nullptr;
    if (base_image == nullptr && has_passthrough_texels(*slot->second)) {
      krev_core::logging::get(kLogTarget)
          ->warn("camo stem {} has passthrough texels but no base albedo; passthrough dropped", name);
    }
    // The decoded image is passed as a copy, because another material with the same bytes may need
    // it unchanged.
    out.insert_or_assign(name, composite_camo_image(*slot->second, transform, bake_tiled, base_image, threads));
  }
  return out;
}

// Without any scheme selected the set holds just the base textures. An unknown id or a failed
// decode ends the whole export with an error, even if other schemes in the list are good.
std::expected<GlbTextureSet, krev_core::ErrorReport> bake_camo_texture(const ShipModel& model,
                                                                       const data::AssetsBin& assets) {
  const CamoSource source = build_camo_source(model, assets);
  GlbTextureSet set;
  set.textures = decode_base_textures(source);

  if (const auto* ids = std::get_if<std::vector<CamoSchemeId>>(&model.camo)) {
    const auto infos = camo_scheme_infos(source);
    // Each turn either appends one variant or returns, so this index equals the position in
    // set.variants, and the keys of variant_uv_transforms depend on that. The transforms are
    // stored beside the textures instead of being baked into them.
    for (std::size_t variant = 0; variant < ids->size(); ++variant) {
      auto info = scheme_info(infos, (*ids)[variant]);
      if (!info) return std::unexpected(std::move(info.error()));
      auto textures = decode_scheme(source, (*ids)[variant]);
      if (!textures) return std::unexpected(std::move(textures.error()));
      set.variants.push_back({info->display_name, std::move(*textures)});
      for (const auto& [material, transform] : info->part_uv) {
        set.variant_uv_transforms.insert_or_assign({variant, material}, transform);
      }
    }
  } else if (const auto* id = std::get_if<CamoSchemeId>(&model.camo)) {
    if (auto baked = bake_into_base(source, *id, set); !baked) return std::unexpected(std::move(baked.error()));
  }
  return set;
}

}  // namespace dovuzeruro::model_export
