// encode_png on libdeflate with our own row filters; decode_png and force_png_opaque on libpng. libpng
// reports errors by longjmp: the functions that call it keep every object with a destructor outside the
// jumped-over frames.
#include <emmintrin.h>
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "dovuzeruro/export/texture.hpp"
#include "export/deflate_join.hpp"
#include "export/parallel_jobs.hpp"
#include "krev_core/default_init_allocator.hpp"

namespace dovuzeruro::model_export {
namespace {

struct PngState {
  char message[256] = "libpng error";
};

void on_error(png_structp png, png_const_charp text) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", text != nullptr ? text : "libpng error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}  // warnings change nothing in the result

struct ReadSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at;
};

void read_bytes(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<ReadSource*>(png_get_io_ptr(png));
  if (source->size - source->at < length) png_error(png, "PNG data cut short");
  std::memcpy(out, source->data + source->at, length);
  source->at += length;
}

// The sum of a run's bytes taken as signed magnitudes: the smaller of v and -v as unsigned bytes is |v|, which
// psadbw adds up sixteen at a time.
std::uint64_t magnitude_sum(const std::uint8_t* bytes, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
  }
  std::uint64_t total = static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
                        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  for (; i < n; ++i) {
    const auto v = static_cast<std::int8_t>(bytes[i]);
    total += static_cast<std::uint64_t>(v < 0 ? -v : v);
  }
  return total;
}

// Bytes begin to end of each filter of a row; the first pixel (4 bytes) has no left neighbour. Plain loops over
// restrict pointers that the compiler vectorises.
void sub_filter(const std::uint8_t* __restrict row, std::uint8_t* __restrict out, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < std::min<std::size_t>(end, 4); ++i) out[i] = row[i];
  for (std::size_t i = std::max<std::size_t>(begin, 4); i < end; ++i) {
    out[i] = static_cast<std::uint8_t>(row[i] - row[i - 4]);
  }
}

void up_filter(const std::uint8_t* __restrict row, const std::uint8_t* __restrict prev, std::uint8_t* __restrict out,
               std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) out[i] = static_cast<std::uint8_t>(row[i] - prev[i]);
}

void average_filter(const std::uint8_t* __restrict row, const std::uint8_t* __restrict prev,
                    std::uint8_t* __restrict out, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < std::min<std::size_t>(end, 4); ++i) {
    out[i] = static_cast<std::uint8_t>(row[i] - (prev[i] >> 1));
  }
  for (std::size_t i = std::max<std::size_t>(begin, 4); i < end; ++i) {
    out[i] = static_cast<std::uint8_t>(row[i] - ((static_cast<unsigned>(row[i - 4]) + prev[i]) >> 1));
  }
}

void paeth_filter(const std::uint8_t* __restrict row, const std::uint8_t* __restrict prev, std::uint8_t* __restrict out,
                  std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < std::min<std::size_t>(end, 4); ++i) {
    out[i] = static_cast<std::uint8_t>(row[i] - prev[i]);
  }
  for (std::size_t i = std::max<std::size_t>(begin, 4); i < end; ++i) {
    const std::int16_t a = row[i - 4], b = prev[i], c = prev[i - 4];
    const std::int16_t p = static_cast<std::int16_t>(b - c), q = static_cast<std::int16_t>(a - c);
    const std::int16_t pa = static_cast<std::int16_t>(p < 0 ? -p : p);
    const std::int16_t pb = static_cast<std::int16_t>(q < 0 ? -q : q);
    const std::int16_t r = static_cast<std::int16_t>(p + q);
    const std::int16_t pc = static_cast<std::int16_t>(r < 0 ? -r : r);
    const std::int16_t predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    out[i] = static_cast<std::uint8_t>(row[i] - predicted);
  }
}

// The adaptive row filter of the usual heuristic, libpng's as well: the one whose output bytes, taken as
// signed, have the smallest sum of magnitudes (ties go to the lower filter type). `prev` is the row above, zeros
// for the first row; `out` gets the filter type byte and the filtered row. Up goes first, straight into `out`,
// as it is the usual choice on smooth pictures; every other candidate is made and summed a block at a time
// and given up as soon as it can no longer win, which on flat rows is after its first block or before it.
class RowFilter {
 public:
  explicit RowFilter(std::size_t stride) : stride_(stride), rows_(3 * stride) {}

  // Gives the chosen filter's sum.
  std::uint64_t filter(const std::uint8_t* row, const std::uint8_t* prev, std::uint8_t* out) {
    const std::size_t n = stride_;
    std::uint8_t* const direct = out + 1;
    up_filter(row, prev, direct, 0, n);
    std::uint64_t best_sum = magnitude_sum(direct, n);
    std::uint8_t best = 2;
    const std::uint8_t* best_bytes = direct;
    for (const std::uint8_t type : {1, 0, 3, 4}) {
      std::uint8_t* const scratch = rows_.data() + (type == 1 ? 0 : type == 3 ? n : 2 * n);
      const std::uint8_t* const bytes = type == 0 ? row : scratch;
      // The best so far is the lowest type of the smallest sum: a lower type wins with an equal sum, a higher
      // one only with a smaller.
      const std::uint64_t limit = type < best ? best_sum + 1 : best_sum;
      std::uint64_t sum = 0;
      for (std::size_t begin = 0; begin < n && sum < limit; begin += kBlock) {
        const std::size_t end = std::min(n, begin + kBlock);
        if (type == 1) sub_filter(row, scratch, begin, end);
        if (type == 3) average_filter(row, prev, scratch, begin, end);
        if (type == 4) paeth_filter(row, prev, scratch, begin, end);
        sum += magnitude_sum(bytes + begin, end - begin);
      }
      // One given up has a partial sum at the limit or beyond, so only whole ones get here.
      if (sum < limit) {
        best_sum = sum;
        best = type;
        best_bytes = bytes;
      }
    }
    out[0] = best;
    if (best_bytes != direct) std::memcpy(direct, best_bytes, n);
    return best_sum;
  }

 private:
  static constexpr std::size_t kBlock = 256;

  std::size_t stride_;
  std::vector<std::uint8_t> rows_;  // sub, average and paeth
};

void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
  put_u32_be(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size > 0) out.insert(out.end(), data, data + size);
  put_u32_be(out, static_cast<std::uint32_t>(libdeflate_crc32(0, out.data() + start, out.size() - start)));
}

// libdeflate's last greedy level: on texture-like pictures (flat areas with one step of noise, 4x4 blocks of few
// colours, smooth shading) its files are within about one and a half percent of its default level 6, and
// smaller on some, in a quarter to half of the time: the lazy levels search long hash chains at every byte
// where small noise leaves many short matches.
constexpr int kDeflateLevel = 4;
// IDAT data per chunk: readers that stream take it in pieces of this size.
constexpr std::size_t kIdatChunk = 1 << 16;
// Filtered bytes per band. Bands are filtered and compressed apart, on several threads, and joined into
// the image's one deflate stream; the size is fixed so that the file does not depend on the machine.
constexpr std::size_t kBandBytes = 128 << 10;

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One per thread, kept: making one costs about as much as compressing a small texture. Null when it cannot
// be made; the next call tries again.
libdeflate_compressor* thread_compressor() {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor;
  if (compressor == nullptr) compressor.reset(libdeflate_alloc_compressor(kDeflateLevel));
  return compressor.get();
}

struct RunLengthStream {
  z_stream stream{};
  bool ready = false;
  RunLengthStream() {
    // Raw deflate (no zlib header), 32 KiB window.
    ready = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_RLE) == Z_OK;
  }
  ~RunLengthStream() {
    if (ready) deflateEnd(&stream);
  }
  RunLengthStream(const RunLengthStream&) = delete;
  RunLengthStream& operator=(const RunLengthStream&) = delete;
};

// Bytes that are written in full before they are read: zeroing them first costs several percent of an
// image's encoding.
using Scratch = std::vector<std::uint8_t, krev_core::DefaultInitAllocator<std::uint8_t>>;

// Rows first_row to first_row + rows - 1 of one image, filtered and compressed as a raw deflate stream.
struct Band {
  Band(std::uint32_t first, std::uint32_t count) : first_row(first), rows(count) {}
  std::uint32_t first_row = 0;
  std::uint32_t rows = 0;
  Scratch deflated;
  std::size_t filtered_size = 0;
  std::uint32_t adler = 1;  // of the filtered bytes
  std::optional<detail::DeflateEnds> ends;
  bool failed = false;  // out of memory, or a stream that does not walk; the image is then encoded whole
};

std::uint32_t rows_per_band(const RgbaImage& image) {
  const std::size_t row_bytes = std::size_t{image.width} * 4 + 1;
  return static_cast<std::uint32_t>(std::clamp<std::size_t>(kBandBytes / row_bytes, 1, image.height));
}

// A band that filtering left as runs of zeros (a flat area, an empty mask) goes through zlib's run-length
// strategy: the hash chains find the same matches there, but pay for every byte of them. Its stream is kept
// when it is as small as runs make it; anything else is compressed as every other band.
bool deflate_runs(const Scratch& filtered, std::uint64_t magnitudes, Scratch& out) {
  if (magnitudes > filtered.size() / 16 || filtered.size() > std::numeric_limits<uInt>::max() / 2) return false;
  thread_local RunLengthStream runs;
  if (!runs.ready || deflateReset(&runs.stream) != Z_OK) return false;
  out.resize(deflateBound(&runs.stream, static_cast<uLong>(filtered.size())));
  runs.stream.next_in = const_cast<Bytef*>(filtered.data());
  runs.stream.avail_in = static_cast<uInt>(filtered.size());
  runs.stream.next_out = out.data();
  runs.stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&runs.stream, Z_FINISH) != Z_STREAM_END || runs.stream.total_out > filtered.size() / 256) return false;
  out.resize(runs.stream.total_out);
  return true;
}

void compress_band(const RgbaImage& image, Band& band, bool joined) {
  const std::size_t stride = std::size_t{image.width} * 4;
  libdeflate_compressor* compressor = thread_compressor();
  if (compressor == nullptr) {
    band.failed = true;
    return;
  }
  try {
    Scratch filtered(std::size_t{band.rows} * (stride + 1));
    RowFilter filter(stride);
    const std::vector<std::uint8_t> zero_row(band.first_row == 0 ? stride : 0);
    std::uint64_t magnitudes = 0;
    for (std::uint32_t k = 0; k < band.rows; ++k) {
      const std::uint8_t* row = image.rgba.data() + (std::size_t{band.first_row} + k) * stride;
      magnitudes += filter.filter(row, band.first_row + k == 0 ? zero_row.data() : row - stride,
                                  filtered.data() + k * (stride + 1));
    }
    band.filtered_size = filtered.size();
    band.adler = libdeflate_adler32(1, filtered.data(), filtered.size());
    if (!deflate_runs(filtered, magnitudes, band.deflated)) {
      band.deflated.resize(libdeflate_deflate_compress_bound(compressor, filtered.size()));
      const std::size_t packed = libdeflate_deflate_compress(compressor, filtered.data(), filtered.size(),
                                                             band.deflated.data(), band.deflated.size());
      band.deflated.resize(packed);
      if (packed == 0) band.failed = true;
    }
    if (joined && !band.failed) {
      band.ends = detail::find_deflate_ends(band.deflated);
      if (!band.ends) band.failed = true;
    }
  } catch (const std::bad_alloc&) {
    band.failed = true;
  }
}

// The zlib stream of the image from its bands in order.
std::vector<std::uint8_t> zlib_stream(std::span<const Band> bands) {
  std::size_t size = 6;
  for (const Band& band : bands) size += band.deflated.size() + 5;
  std::vector<std::uint8_t> out;
  out.reserve(size);
  // Deflate with a 32 KiB window, no dictionary.
  out.push_back(0x78);
  out.push_back(0x9C);
  std::uint32_t adler = bands.front().adler;
  for (std::size_t b = 0; b < bands.size(); ++b) {
    const Band& band = bands[b];
    if (b + 1 < bands.size()) {
      detail::append_joinable(out, band.deflated, *band.ends);
    } else {
      out.insert(out.end(), band.deflated.begin(), band.deflated.end());
    }
    if (b > 0) {
      adler = static_cast<std::uint32_t>(
          adler32_combine64(adler, band.adler, static_cast<z_off64_t>(band.filtered_size)));
    }
  }
  put_u32_be(out, adler);
  return out;
}

void put_png(const RgbaImage& image, std::span<const std::uint8_t> zlib, std::vector<std::uint8_t>& out) {
  out.reserve(8 + 25 + zlib.size() + (zlib.size() / kIdatChunk + 1) * 12 + 12);
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), kSignature, kSignature + 8);
  std::vector<std::uint8_t> header;
  put_u32_be(header, image.width);
  put_u32_be(header, image.height);
  // 8-bit RGBA, deflate, adaptive filtering, not interlaced.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  put_chunk(out, "IHDR", header.data(), header.size());
  for (std::size_t at = 0; at < zlib.size(); at += kIdatChunk) {
    put_chunk(out, "IDAT", zlib.data() + at, std::min(kIdatChunk, zlib.size() - at));
  }
  put_chunk(out, "IEND", nullptr, 0);
}

krev_core::ErrorReport encode_error(std::string text) {
  TextureError error{TextureError::Kind::PngEncode, std::move(text)};
  std::string message = error.to_string();
  return krev_core::ErrorReport::from(std::move(error), std::move(message));
}

std::optional<krev_core::ErrorReport> check_encodable(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return encode_error("image has no pixels");
  if (image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    return encode_error("pixel buffer does not match the image size");
  }
  if (image.width > 0x7FFFFFFFU || image.height > 0x7FFFFFFFU) return encode_error("image exceeds the PNG size limits");
  return std::nullopt;
}

// Decodes into `image`, whose buffer is sized only after the header passed the limits.
bool decode(std::span<const std::uint8_t> bytes, const PngLimits& limits, RgbaImage& image, PngState& state) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    std::snprintf(state.message, sizeof state.message, "not a PNG signature");
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  ReadSource source{bytes.data(), bytes.size(), 0};
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_user_limits(png, limits.max_width, limits.max_height);
  png_set_chunk_malloc_max(png, static_cast<png_alloc_size_t>(std::min<std::uint64_t>(limits.max_bytes, 64 << 20)));
  png_set_read_fn(png, &source, read_bytes);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  const int bit_depth = png_get_bit_depth(png, info), colour = png_get_color_type(png, info);
  if (std::uint64_t{width} * height * 4 > limits.max_bytes) png_error(png, "image exceeds the memory limit");
  if (bit_depth == 16) png_set_strip_16(png);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if ((colour & PNG_COLOR_MASK_ALPHA) == 0) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t{width} * 4) png_error(png, "unexpected row layout");
  image.width = width;
  image.height = height;
  // The one allocation of the decode, bounded by the limits checked above. No jump may leave a
  // catch block, so the failure is noted first.
  bool allocated = true;
  try {
    image.rgba.resize(std::size_t{width} * height * 4);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) png_error(png, "out of memory");
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, image.rgba.data() + std::size_t{y} * width * 4, nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

std::vector<std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport>> encode_pngs(
    std::span<const RgbaImage* const> images) {
  std::vector<std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport>> out(images.size());
  // Every band of every image is one job; each image is then put together from its bands.
  std::vector<std::vector<Band>> bands(images.size());
  std::vector<std::pair<std::size_t, std::size_t>> jobs;
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (auto refused = check_encodable(*images[i])) {
      out[i] = std::unexpected(std::move(*refused));
      continue;
    }
    const std::uint32_t rows = rows_per_band(*images[i]);
    for (std::uint32_t first = 0; first < images[i]->height; first += rows) {
      bands[i].emplace_back(first, std::min(rows, images[i]->height - first));
      jobs.emplace_back(i, bands[i].size() - 1);
    }
  }
  detail::run_jobs(jobs.size(), [&](std::size_t k) {
    const auto [i, b] = jobs[k];
    compress_band(*images[i], bands[i][b], b + 1 < bands[i].size());
  });
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (bands[i].empty()) continue;
    try {
      if (std::ranges::any_of(bands[i], &Band::failed)) {
        // Once more as one band, which needs no walk.
        Band whole(0, images[i]->height);
        compress_band(*images[i], whole, false);
        if (whole.failed) {
          out[i] = std::unexpected(encode_error("out of memory"));
          continue;
        }
        bands[i].clear();
        bands[i].push_back(std::move(whole));
      }
      const std::vector<std::uint8_t> zlib = zlib_stream(bands[i]);
      bands[i] = {};
      std::vector<std::uint8_t> png;
      put_png(*images[i], zlib, png);
      out[i] = std::move(png);
    } catch (const std::bad_alloc&) {
      out[i] = std::unexpected(encode_error("out of memory"));
    }
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> encode_png(const RgbaImage& image) {
  const RgbaImage* one[] = {&image};
  return std::move(encode_pngs(one).front());
}

std::expected<RgbaImage, std::string> decode_png(std::span<const std::uint8_t> png, PngLimits limits) {
  RgbaImage image;
  PngState state;
  if (!decode(png, limits, image, state)) return std::unexpected(std::string(state.message));
  return image;
}

void force_png_opaque(std::vector<std::uint8_t>& png) {
  auto image = decode_png(png);
  if (!image) return;
  for (std::size_t i = 3; i < image->rgba.size(); i += 4) image->rgba[i] = 255;
  auto encoded = encode_png(*image);
  if (encoded) png = std::move(*encoded);
}

}  // namespace dovuzeruro::model_export
