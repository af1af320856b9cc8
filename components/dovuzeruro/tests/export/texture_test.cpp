#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <set>

#include <fmt/format.h>
#include <zlib.h>

#include "dovuzeruro/export/texture.hpp"
#include "krev_core/temp_dir.hpp"
#include "libpng_encode.hpp"
#include "texture_fixtures.hpp"

namespace {

using namespace dovuzeruro::model_export;
using dovuzeruro::data::FileSystem;
using dovuzeruro::data::MemoryFs;
using dovuzeruro::data::Metadata;
using dovuzeruro::data::VfsError;
using dovuzeruro::data::VfsReader;
using texture_fixtures::Bytes;
using texture_fixtures::run_python;
using texture_fixtures::run_records;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A memory file system whose listed files exist but cannot be opened, and which records every open.
class RecordingFs final : public FileSystem {
 public:
  RecordingFs(const std::map<std::string, Bytes>& files, std::set<std::string> unreadable)
      : inner_(files), unreadable_(std::move(unreadable)) {}
  std::expected<std::vector<std::string>, VfsError> read_dir(std::string_view path) const override {
    return inner_.read_dir(path);
  }
  std::expected<VfsReader, VfsError> open_file(std::string_view path) const override {
    {
      std::lock_guard lock(mutex_);
      opened_.emplace_back(path);
    }
    if (unreadable_.contains(std::string(path)))
      return std::unexpected(VfsError::other("read failed", std::string(path)));
    return inner_.open_file(path);
  }
  std::expected<Metadata, VfsError> metadata(std::string_view path) const override { return inner_.metadata(path); }
  std::expected<bool, VfsError> exists(std::string_view path) const override { return inner_.exists(path); }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  MemoryFs inner_;
  std::set<std::string> unreadable_;
  mutable std::mutex mutex_;
  mutable std::vector<std::string> opened_;
};

// The headers of the ".dds" files, by Python's struct.
const std::map<std::string, std::vector<Bytes>>& headers() {
  static const auto records = run_records(R"PY(
emit('512', dds(512, 512, b'DXT1'))
emit('256x128', dds(256, 128, b'DXT1'))
)PY",
                                          1);
  return records;
}

TEST(ReadTextureBytes, PicksTheSiblingForTheRequest) {
  using R = TextureRequest;
  struct Case {
    std::string present;     // siblings that exist, by their last digit: "012" is all three
    std::string unreadable;  // of those, the ones that cannot be read ("s" the .dds itself)
    TextureRequest request;
    std::string expected;  // "dd0", "dd1", "dd2", "dds" or "" for nothing
    bool dds_present = true;
    bool dds_valid = true;
  };
  const std::vector<Case> cases = {
      // All three: dd0 counts as 4096, dd1 as 2048, dd2 as 1024, the .dds as 512.
      {"012", "", R::highest(), "dd0"},
      {"012", "", R::max_dimension(2048), "dd1"},
      {"012", "", R::max_dimension(1000), "dds"},
      {"012", "", R::max_dimension(1024), "dd2"},
      {"012", "", R::max_dimension(4096), "dd0"},
      {"012", "", R::max_dimension(100000), "dd0"},
      {"012", "", R::max_dimension(512), "dds"},
      {"012", "", R::skip_variants(0), "dd0"},
      {"012", "", R::skip_variants(1), "dd1"},
      {"012", "", R::skip_variants(2), "dd2"},
      {"012", "", R::skip_variants(3), "dds"},
      {"012", "", R::skip_variants(9), "dds"},
      // A sibling that cannot be read passes the request on to the next one that fits.
      {"012", "1", R::max_dimension(2048), "dd2"},
      {"012", "0", R::highest(), "dd1"},
      {"012", "01", R::skip_variants(0), "dd2"},
      {"012", "012", R::skip_variants(1), "dds"},
      {"012", "12", R::max_dimension(2048), "dds"},
      // Sizes follow the position among those that exist: dd0 counts as 2048, dd2 as 1024.
      {"02", "", R::max_dimension(1024), "dd2"},
      {"02", "", R::max_dimension(2048), "dd0"},
      {"02", "", R::highest(), "dd0"},
      {"02", "", R::skip_variants(1), "dd2"},
      {"1", "", R::highest(), "dd1"},
      {"1", "", R::max_dimension(1024), "dd1"},
      {"1", "", R::skip_variants(1), "dds"},
      {"2", "", R::max_dimension(1023), "dds"},
      {"", "", R::highest(), "dds"},
      {"", "", R::max_dimension(4096), "dds"},
      {"", "", R::skip_variants(0), "dds"},
      // Without a readable .dds, MaxDimension reads as Highest does.
      {"1", "", R::max_dimension(600), "dd1", false},
      {"12", "s", R::max_dimension(600), "dd1"},
      {"", "", R::max_dimension(600), "", false},
      {"", "", R::highest(), "", false},
      // A .dds whose header does not parse is returned as read.
      {"012", "", R::max_dimension(4096), "dds", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("present {} unreadable {} request {} {} {}", c.present, c.unreadable,
                             static_cast<int>(c.request.kind), c.request.max, c.request.skip));
    std::map<std::string, Bytes> files;
    std::set<std::string> unreadable;
    if (c.dds_present) files["t/x.dds"] = c.dds_valid ? headers().at("512")[0] : text("not a DDS file at all");
    for (char digit : c.present) files[fmt::format("t/x.dd{}", digit)] = text(fmt::format("dd{}", digit));
    for (char digit : c.unreadable) unreadable.insert(digit == 's' ? "/t/x.dds" : fmt::format("/t/x.dd{}", digit));
    auto fs = std::make_shared<RecordingFs>(files, unreadable);
    const GamePath root(fs);
    const auto bytes = read_texture_bytes(root, "t/x.dds", c.request);
    if (c.expected.empty()) {
      EXPECT_FALSE(bytes);
      continue;
    }
    ASSERT_TRUE(bytes);
    if (c.expected == "dds") {
      EXPECT_EQ(*bytes, files.at("t/x.dds"));
    } else {
      EXPECT_EQ(*bytes, text(c.expected));
    }
    // MaxDimension decides from the .dds header and existence tests: it opens no sibling it does not return
    // (unless that one failed to open).
    if (c.request.kind == TextureRequest::Kind::MaxDimension && c.dds_present && c.unreadable.empty()) {
      for (const auto& path : fs->opened()) {
        EXPECT_TRUE(path == "/t/x.dds" || path == "/t/x." + c.expected) << path;
      }
    }
  }
}

TEST(ReadTextureBytes, ReadsOtherPathsUnchanged) {
  const GamePath root(std::make_shared<MemoryFs>(std::map<std::string, Bytes>{
      {"t/x.png", text("png bytes")}, {"t/x.dd0", text("dd0")}, {"t/x.DDS", text("upper")}}));
  for (const TextureRequest request :
       {TextureRequest::highest(), TextureRequest::max_dimension(16), TextureRequest::skip_variants(1)}) {
    EXPECT_EQ(read_texture_bytes(root, "t/x.png", request), text("png bytes"));
    EXPECT_EQ(read_texture_bytes(root, "t/x.DDS", request), text("upper"));
    EXPECT_FALSE(read_texture_bytes(root, "t/missing.png", request));
    EXPECT_FALSE(read_texture_bytes(root, "t/../../x/", request));
  }
  EXPECT_TRUE(vfs_file_exists(root, "t/x.dd0"));
  EXPECT_TRUE(vfs_file_exists(root, "t"));
  EXPECT_FALSE(vfs_file_exists(root, "t/x.dd1"));
  EXPECT_FALSE(vfs_file_exists(root, "t//x.dd0"));
  EXPECT_FALSE(read_file_or_none(root, "t//x.dd0"));
}

TEST(ResolveDdsVariants, ListsOneResolutionPerExistingFile) {
  using List = ResolutionList;
  struct Case {
    std::string present;
    std::string path;
    std::optional<List> expected;
  };
  const std::vector<Case> cases = {
      {"012", "t/x.dds", List{{2048, 1024}, {1024, 512}, {512, 256}, {256, 128}}},
      {"", "t/x.dds", List{{256, 128}}},
      {"2", "t/x.dds", List{{512, 256}, {256, 128}}},
      {"01", "t/x.dds", List{{1024, 512}, {512, 256}, {256, 128}}},
      {"012", "t/bad.dds", std::nullopt},
      {"012", "t/missing.dds", std::nullopt},
      {"012", "t/x.png", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.present + " " + c.path);
    std::map<std::string, Bytes> files = {
        {"t/x.dds", headers().at("256x128")[0]}, {"t/bad.dds", text("DDS but not")}, {"t/x.png", text("png")}};
    for (char digit : c.present) {
      for (const char* stem : {"x", "bad", "missing"}) files[fmt::format("t/{}.dd{}", stem, digit)] = text("big");
    }
    const GamePath root(std::make_shared<MemoryFs>(files));
    EXPECT_EQ(resolve_dds_variants(root, c.path), c.expected);
  }
}

RgbaImage image_of(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& pixels) { return {w, h, pixels}; }

TEST(DownscaleToFit, AveragesEachBlockOfSourcePixels) {
  // 3 × 3 to fit 2: scale 2/3 gives 2 × 2; rows and columns run [0, 1) and [1, 3), so pixel (0, 0) is
  // source (0, 0) alone and pixel (1, 1) the 2 × 2 block from (1, 1). Alpha averages like colour.
  std::vector<std::uint8_t> src;
  for (int i = 0; i < 9; ++i) {
    src.insert(src.end(), {static_cast<std::uint8_t>(10 * i), static_cast<std::uint8_t>(200 - i),
                           static_cast<std::uint8_t>(i * i), static_cast<std::uint8_t>(i % 2 ? 255 : 0)});
  }
  const RgbaImage out = downscale_to_fit(image_of(3, 3, src), 2);
  ASSERT_EQ(out.width, 2u);
  ASSERT_EQ(out.height, 2u);
  const auto avg = [&](const std::vector<int>& pixels, int c) {
    int sum = 0;
    for (int p : pixels) sum += src[4 * p + c];
    return sum / static_cast<int>(pixels.size());
  };
  const std::vector<std::vector<int>> blocks = {{0}, {1, 2}, {3, 6}, {4, 5, 7, 8}};
  for (std::size_t o = 0; o < 4; ++o) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out.rgba[4 * o + c], avg(blocks[o], c)) << "pixel " << o << " channel " << c;
  }
  // Pixel (1, 1): red (40 + 50 + 70 + 80) / 4 = 60; alpha (255 + 0 + 255 + 0) / 4 = 127.
  EXPECT_EQ(out.rgba[12], 60);
  EXPECT_EQ(out.rgba[15], 127);

  // 41 equal pixels average to themselves (1 / 41 as a float times 41 × 255 falls just short of 255).
  std::vector<std::uint8_t> column;
  for (int i = 0; i < 41; ++i) column.insert(column.end(), {1, 9, 255, 1});
  EXPECT_EQ(downscale_to_fit(image_of(1, 41, column), 1).rgba, (std::vector<std::uint8_t>{1, 9, 255, 1}));
}

TEST(DownscaleToFit, SizesFollowTheFloatScale) {
  struct Case {
    std::uint32_t w, h, max, out_w, out_h;
  };
  const std::vector<Case> cases = {
      {4096, 2048, 1024, 1024, 512},
      {5, 3, 2, 2, 1},      // scale 0.4: 2 × 1.2
      {1000, 10, 3, 3, 1},  // 0.03 × 10 truncates to 0, raised to 1
      {7, 7, 0, 1, 1},      // a limit of 0 still gives one pixel
      {2, 4, 8, 4, 8},      // a larger limit scales up, leaving uncovered pixels at 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{}x{} to {}", c.w, c.h, c.max));
    const RgbaImage out =
        downscale_to_fit(image_of(c.w, c.h, std::vector<std::uint8_t>(std::size_t{c.w} * c.h * 4, 9)), c.max);
    EXPECT_EQ(out.width, c.out_w);
    EXPECT_EQ(out.height, c.out_h);
    ASSERT_EQ(out.rgba.size(), std::size_t{c.out_w} * c.out_h * 4);
    if (c.max < std::max(c.w, c.h)) {
      EXPECT_TRUE(std::all_of(out.rgba.begin(), out.rgba.end(), [](std::uint8_t b) { return b == 9; }));
    }
  }
  // Scaling 1 × 1 up to 2 × 2: the blocks of column and row 0 run [0, 0.5) and are empty, those of 1 run
  // [0, 1); only pixel (1, 1) is covered.
  const RgbaImage up = downscale_to_fit(image_of(1, 1, {1, 2, 3, 4}), 2);
  EXPECT_EQ(up.rgba, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
}

// Random images of several shapes shrunk by Python's own reading of the box filter: the scale in 32-bit
// floats, block edges in doubles, truncated means. Covers exact halving and uneven blocks alike.
TEST(DownscaleToFit, MatchesAStraightforwardFilterInPython) {
  const auto records = run_records(R"PY(
import random
random.seed(9)
def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]
def trunc_u32(v):
    return 0 if not v > 0 else min(int(v), 4294967295)
def box(W, H, mx, src):
    s = min(f32(f32(mx) / f32(W)), f32(f32(mx) / f32(H)))
    w = max(1, trunc_u32(f32(f32(W) * s)))
    h = max(1, trunc_u32(f32(s * f32(H))))
    out = bytearray(w * h * 4)
    for y in range(h):
        y0 = trunc_u32(y * H / h)
        y1 = min(H, trunc_u32((y + 1) * H / h))
        for x in range(w):
            x0 = trunc_u32(x * W / w)
            x1 = min(W, trunc_u32((x + 1) * W / w))
            n = (y1 - y0) * (x1 - x0)
            if n <= 0:
                continue
            for c in range(4):
                out[(y * w + x) * 4 + c] = sum(src[(sy * W + sx) * 4 + c] for sy in range(y0, y1) for sx in range(x0, x1)) // n
    return w, h, bytes(out)
for W, H, mx in [(8, 6, 4), (64, 32, 32), (7, 5, 3), (300, 200, 128), (9, 3, 4), (10, 40, 7), (33, 17, 16), (5, 5, 1), (700, 30, 300), (2, 600, 1)]:
    src = bytes(random.randrange(256) for _ in range(W * H * 4))
    w, h, shrunk = box(W, H, mx, src)
    emit('%d %d %d' % (W, H, mx), src, struct.pack('<II', w, h), shrunk)
)PY",
                                   3);
  ASSERT_EQ(records.size(), 10u);
  for (const auto& [name, blobs] : records) {
    SCOPED_TRACE(name);
    std::uint32_t W = 0, H = 0, max = 0;
    ASSERT_EQ(std::sscanf(name.c_str(), "%u %u %u", &W, &H, &max), 3);
    const RgbaImage out = downscale_to_fit(image_of(W, H, blobs[0]), max);
    std::uint32_t size[2];
    std::memcpy(size, blobs[1].data(), 8);
    EXPECT_EQ(out.width, size[0]);
    EXPECT_EQ(out.height, size[1]);
    EXPECT_EQ(out.rgba, blobs[2]);
  }
}

// The box filter written out plainly: float scale, block edges in doubles, integer sums, truncated means.
RgbaImage plain_box_filter(const RgbaImage& src, std::uint32_t max) {
  const auto to_u32 = [](double v) -> std::uint32_t {
    if (!(v > 0)) return 0;
    return v >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(v);
  };
  const float s = std::min(static_cast<float>(max) / static_cast<float>(src.width),
                           static_cast<float>(max) / static_cast<float>(src.height));
  const std::uint32_t w = std::max(1u, to_u32(static_cast<float>(src.width) * s));
  const std::uint32_t h = std::max(1u, to_u32(s * static_cast<float>(src.height)));
  RgbaImage out{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 0)};
  const auto edge = [&](std::uint64_t i, std::uint32_t source, std::uint32_t target) {
    return to_u32(static_cast<double>(i) * source / target);
  };
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint32_t y0 = edge(y, src.height, h), y1 = std::min(src.height, edge(y + 1, src.height, h));
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t x0 = edge(x, src.width, w), x1 = std::min(src.width, edge(x + 1, src.width, w));
      if (y0 >= y1 || x0 >= x1) continue;
      for (int c = 0; c < 4; ++c) {
        std::uint64_t sum = 0;
        for (std::uint32_t sy = y0; sy < y1; ++sy) {
          for (std::uint32_t sx = x0; sx < x1; ++sx) sum += src.rgba[(std::size_t{sy} * src.width + sx) * 4 + c];
        }
        out.rgba[(std::size_t{y} * w + x) * 4 + c] =
            static_cast<std::uint8_t>(sum / (std::uint64_t{y1 - y0} * (x1 - x0)));
      }
    }
  }
  return out;
}

// Random shapes and limits, with pixels drawn from all bytes, from the extremes only, or one value for the
// whole image. Flat blocks of 41, 47, 55, 61, 83, 97, 110, 123 or 166 pixels, among others, have a mean
// that a float quotient by a rounded 1/n puts just below the integer (a mean of 1 always), so they show a
// mean that is not truncated exactly; the wider shapes give them in rows of many output pixels.
TEST(DownscaleToFit, MatchesAPlainFilterOnRandomShapes) {
  std::mt19937 random(17);
  struct Shape {
    std::uint32_t w, h, max;
  };
  std::vector<Shape> shapes = {
      {2048, 2048, 700}, {2048, 1024, 1024}, {1024, 1024, 1000}, {4096, 64, 1000}, {600, 3, 2},
      {3, 700, 2},       {900, 900, 3},      {513, 257, 256},    {64, 64, 100},    {1, 1, 1},
      {47, 1, 1},        {61, 1, 1},         {1, 97, 1},         {110, 2, 2},      {205, 5, 5},
      {550, 20, 10},     {161, 1, 4},        {500, 3, 12},       {700, 5, 16},     {997, 2, 12},
  };
  for (int i = 0; i < 30; ++i) {
    const std::uint32_t w = 1 + random() % 400, h = 1 + random() % 400;
    shapes.push_back({w, h, 1 + static_cast<std::uint32_t>(random() % std::max(w, h))});
  }
  enum class Pixels { Random, Extremes, Flat };
  for (const auto& shape : shapes) {
    for (const Pixels pixels : {Pixels::Random, Pixels::Extremes, Pixels::Flat}) {
      SCOPED_TRACE(fmt::format("{}x{} to {}, pixels {}", shape.w, shape.h, shape.max, static_cast<int>(pixels)));
      RgbaImage image{shape.w, shape.h, std::vector<std::uint8_t>(std::size_t{shape.w} * shape.h * 4)};
      const auto flat = static_cast<std::uint8_t>(random() % 2 ? 1 : 1 + random() % 255);
      for (auto& b : image.rgba) {
        const auto r = random();
        switch (pixels) {
          case Pixels::Random: b = static_cast<std::uint8_t>(r); break;
          case Pixels::Extremes: b = r % 8 == 0 ? static_cast<std::uint8_t>(r % 2) : 255; break;
          case Pixels::Flat: b = flat; break;
        }
      }
      const RgbaImage expected = plain_box_filter(image, shape.max);
      const RgbaImage out = downscale_to_fit(image, shape.max);
      ASSERT_EQ(out.width, expected.width);
      ASSERT_EQ(out.height, expected.height);
      ASSERT_EQ(out.rgba, expected.rgba);
    }
  }
}

// Writes `png` and lets pngcheck and Pillow look at it: "ok" lines and Pillow's RGBA bytes.
struct PngCheck {
  bool pngcheck_ok = false;
  std::string pngcheck_output;
  std::string mode;
  Bytes pillow_rgba;
};

PngCheck check_png(const Bytes& png) {
  const krev_core::TempDir dir("qh-png");
  const auto path = dir.path() / "image.png";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  const Bytes out = run_python(fmt::format(R"PY(
import subprocess, sys, struct
from PIL import Image
r = subprocess.run(['pngcheck', '-v', '{0}'], capture_output=True)
im = Image.open('{0}')
mode = im.mode.encode()
data = im.convert('RGBA').tobytes()
log = r.stdout + r.stderr
sys.stdout.buffer.write(struct.pack('<IQQQ', r.returncode, len(log), len(mode), len(data)) + log + mode + data)
)PY",
                                           path.string()));
  PngCheck check;
  std::uint32_t rc = 0;
  std::uint64_t sizes[3];
  std::memcpy(&rc, out.data(), 4);
  std::memcpy(sizes, out.data() + 4, 24);
  std::size_t at = 28;
  check.pngcheck_ok = rc == 0;
  check.pngcheck_output.assign(out.begin() + static_cast<std::ptrdiff_t>(at),
                               out.begin() + static_cast<std::ptrdiff_t>(at + sizes[0]));
  at += sizes[0];
  check.mode.assign(out.begin() + static_cast<std::ptrdiff_t>(at),
                    out.begin() + static_cast<std::ptrdiff_t>(at + sizes[1]));
  at += sizes[1];
  check.pillow_rgba.assign(out.begin() + static_cast<std::ptrdiff_t>(at), out.end());
  return check;
}

RgbaImage gradient(std::uint32_t w, std::uint32_t h) {
  RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
  return image;
}

// A picture as textures have it: flat areas, hard edges, a ramp in alpha and noise of one step.
RgbaImage patches(std::uint32_t w, std::uint32_t h) {
  RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  std::mt19937 random(3);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &image.rgba[(std::size_t{y} * w + x) * 4];
      const int base = (x / 64 + y / 48) % 2 ? 70 : 180;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(base + 20 * c + static_cast<int>(random() % 3));
      p[3] = static_cast<std::uint8_t>(x * 255 / w);
    }
  }
  return image;
}

TEST(EncodePng, WritesRgba8ThatOtherReadersAccept) {
  // The large one spans several IDAT chunks and deflate blocks.
  for (const RgbaImage& image : {gradient(37, 19), patches(600, 400)}) {
    SCOPED_TRACE(fmt::format("{}x{}", image.width, image.height));
    const auto png = encode_png(image);
    ASSERT_TRUE(png) << png.error().to_string();
    // IHDR: width, height, bit depth 8, colour type 6, compression 0, filter 0, interlace 0.
    ASSERT_GT(png->size(), 33u);
    EXPECT_EQ(Bytes(png->begin() + 24, png->begin() + 29), (Bytes{8, 6, 0, 0, 0}));
    const PngCheck check = check_png(*png);
    EXPECT_TRUE(check.pngcheck_ok) << check.pngcheck_output;
    EXPECT_NE(check.pngcheck_output.find(
                  fmt::format("{} x {} image, 32-bit RGB+alpha, non-interlaced", image.width, image.height)),
              std::string::npos)
        << check.pngcheck_output;
    EXPECT_EQ(check.mode, "RGBA");
    EXPECT_EQ(check.pillow_rgba, image.rgba);
    if (image.width == 600) {
      std::size_t idat = 0;
      for (auto at = check.pngcheck_output.find("chunk IDAT"); at != std::string::npos;
           at = check.pngcheck_output.find("chunk IDAT", at + 1))
        ++idat;
      EXPECT_GT(idat, 1u) << check.pngcheck_output;
    }
  }
}

RgbaImage noise(std::uint32_t w, std::uint32_t h, unsigned seed) {
  RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  std::mt19937 random(seed);
  for (auto& b : image.rgba) b = static_cast<std::uint8_t>(random());
  return image;
}

RgbaImage flat(std::uint32_t w, std::uint32_t h) {
  RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    image.rgba[i] = 90;
    image.rgba[i + 1] = 100;
    image.rgba[i + 2] = 110;
    image.rgba[i + 3] = 255;
  }
  return image;
}

// Flat in its upper half and a picture below, so that one stream joins bands of runs and bands of detail.
RgbaImage flat_over_patches(std::uint32_t w, std::uint32_t h) {
  RgbaImage image = patches(w, h);
  const RgbaImage top = flat(w, h / 2);
  std::copy(top.rgba.begin(), top.rgba.end(), image.rgba.begin());
  return image;
}

// Large images are compressed in bands on several threads and joined into one stream: every shape, from one
// pixel to many bands with a short last one, and rows wider than a band, flat bands and detailed ones, decodes
// in Pillow and libpng to the pixels it was made from, alone and in one batch.
TEST(EncodePngs, EveryImageDecodesToItsPixelsInOtherReaders) {
  const std::vector<RgbaImage> images = {
      gradient(1, 1),     noise(1, 3000, 1),  noise(70000, 1, 2),          patches(600, 400),
      patches(1024, 700), flat(512, 512),     noise(300, 777, 3),          gradient(2049, 65),
      flat(3, 90000),     patches(257, 1031), flat_over_patches(600, 500),
  };
  std::vector<const RgbaImage*> pointers;
  for (const auto& image : images) pointers.push_back(&image);
  const auto batch = encode_pngs(pointers);
  ASSERT_EQ(batch.size(), images.size());

  const krev_core::TempDir dir("qh-pngs");
  std::string paths;
  for (std::size_t i = 0; i < images.size(); ++i) {
    ASSERT_TRUE(batch[i]) << i << ": " << batch[i].error().to_string();
    const auto single = encode_png(images[i]);
    ASSERT_TRUE(single) << i;
    EXPECT_EQ(*single, *batch[i]) << "image " << i << " differs between one and a batch";
    const auto decoded = decode_png(*batch[i], {100000, 100000, std::uint64_t{1} << 32});
    ASSERT_TRUE(decoded) << i << ": " << decoded.error();
    EXPECT_EQ(decoded->rgba, images[i].rgba) << "libpng, image " << i;
    const auto path = dir.path() / fmt::format("{}.png", i);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(batch[i]->data()), static_cast<std::streamsize>(batch[i]->size()));
    paths += fmt::format("'{}',", path.string());
  }
  const auto records = run_records(fmt::format(R"PY(
from PIL import Image
for i, path in enumerate([{}]):
    im = Image.open(path)
    im.load()
    emit(str(i), im.mode.encode(), im.tobytes())
)PY",
                                               paths),
                                   2);
  ASSERT_EQ(records.size(), images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const auto& record = records.at(std::to_string(i));
    EXPECT_EQ(text("RGBA"), record[0]) << i;
    EXPECT_TRUE(record[1] == images[i].rgba) << "Pillow, image " << i;
  }
}

// Against libpng at its default settings on pictures as textures have them, the files stay within a few
// percent.
TEST(EncodePngs, FilesStayNearLibpngsDefault) {
  for (const RgbaImage& image : {patches(1024, 1024), noise(400, 300, 9), flat(512, 512)}) {
    const auto ours = encode_png(image);
    ASSERT_TRUE(ours);
    const auto reference = export_test::libpng_encode(image);
    ASSERT_FALSE(reference.empty());
    EXPECT_LE(static_cast<double>(ours->size()), 1.03 * static_cast<double>(reference.size()) + 64)
        << image.width << "x" << image.height << ": " << ours->size() << " against " << reference.size();
  }
}

// The filter type byte of each row, read from a PNG's inflated image data; empty when it does not inflate to
// the image's size.
Bytes row_filters(const std::vector<std::uint8_t>& png, const RgbaImage& image) {
  Bytes zlib;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t length =
        std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 | std::size_t{png[at + 2]} << 8 | png[at + 3];
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
      zlib.insert(zlib.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                  png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    }
    at += 12 + length;
  }
  const std::size_t row = std::size_t{image.width} * 4 + 1;
  Bytes raw(row * image.height);
  uLongf size = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &size, zlib.data(), static_cast<uLong>(zlib.size())) != Z_OK || size != raw.size()) {
    return {};
  }
  Bytes types;
  for (std::size_t y = 0; y < image.height; ++y) types.push_back(raw[y * row]);
  return types;
}

// Each row gets the filter libpng's adaptive choice gives it, across the bands the image is encoded in.
TEST(EncodePngs, PickEachRowsFilterAsLibpngDoes) {
  std::set<std::uint8_t> picked;
  for (const RgbaImage& image : {patches(600, 400), noise(300, 77, 4), gradient(2049, 65), flat(64, 64)}) {
    SCOPED_TRACE(fmt::format("{}x{}", image.width, image.height));
    const auto ours = encode_png(image);
    ASSERT_TRUE(ours);
    const auto filters = row_filters(*ours, image);
    ASSERT_EQ(filters.size(), image.height);
    EXPECT_EQ(filters, row_filters(export_test::libpng_encode(image), image));
    picked.insert(filters.begin(), filters.end());
  }
  // The images pick most of the filters, so that the comparison shows a wrong sum of any.
  EXPECT_GE(picked.size(), 4u);
}

TEST(EncodePng, RefusesImagesWithoutPixels) {
  struct Case {
    RgbaImage image;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{0, 5, {}}, "failed to encode PNG: image has no pixels"},
      {{2, 2, std::vector<std::uint8_t>(15)}, "failed to encode PNG: pixel buffer does not match the image size"},
      // PNG's largest width: the buffer that does not match is refused first.
      {{0x7FFFFFFF, 1, {}}, "failed to encode PNG: pixel buffer does not match the image size"},
  };
  for (const auto& c : cases) {
    const auto png = encode_png(c.image);
    ASSERT_FALSE(png);
    EXPECT_EQ(png.error().to_string(), c.text);
    ASSERT_NE(png.error().find<TextureError>(), nullptr);
    EXPECT_EQ(png.error().find<TextureError>()->kind, TextureError::Kind::PngEncode);
  }
}

// PNGs of every colour type written by Pillow decode to the RGBA that Pillow itself converts them to.
TEST(DecodePng, ConvertsEveryColourTypeToRgba8) {
  const auto records = run_records(R"PY(
import io
from PIL import Image
base = Image.new('RGBA', (5, 3))
base.putdata([(x * 50, y * 90, (x * y * 37) % 256, 40 + x * 40) for y in range(3) for x in range(5)])
def save(name, im, **kw):
    b = io.BytesIO()
    im.save(b, 'PNG', **kw)
    back = Image.open(io.BytesIO(b.getvalue()))
    if back.mode.startswith('I'):
        # Pillow clips 16-bit grey when converting; a 16-bit sample keeps its high byte.
        exp = b''.join(bytes([v >> 8] * 3 + [255]) for v in back.getdata())
    else:
        exp = back.convert('RGBA').tobytes()
    emit(name, b.getvalue(), exp)
save('rgba', base)
save('rgb', base.convert('RGB'))
save('grey', base.convert('L'))
save('grey alpha', base.convert('LA'))
save('palette', base.convert('RGB').convert('P', palette=Image.ADAPTIVE, colors=7))
p = base.convert('RGB').convert('P', palette=Image.ADAPTIVE, colors=4)
save('palette transparency', p, transparency=1)
save('grey 16', base.convert('I').point(lambda v: v * 200))
save('interlaced', base, interlace=1)
save('one bit', base.convert('1'))
)PY",
                                   2);
  ASSERT_EQ(records.size(), 9u);
  for (const auto& [name, blobs] : records) {
    SCOPED_TRACE(name);
    const auto image = decode_png(blobs[0]);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, 5u);
    EXPECT_EQ(image->height, 3u);
    EXPECT_EQ(image->rgba, blobs[1]);
  }
}

TEST(DecodePng, RefusesImagesBeyondItsLimits) {
  const auto png = encode_png(gradient(20, 10));
  ASSERT_TRUE(png);
  struct Case {
    PngLimits limits;
    bool ok;
  };
  const std::vector<Case> cases = {
      {{20, 10, 800}, true},
      {{19, 10, 800}, false},
      {{20, 9, 800}, false},
      {{20, 10, 799}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {}", c.limits.max_width, c.limits.max_height, c.limits.max_bytes));
    EXPECT_EQ(decode_png(*png, c.limits).has_value(), c.ok);
  }
  // Cut short, or not a PNG at all: an error, never a crash.
  EXPECT_FALSE(decode_png(Bytes(png->begin(), png->begin() + static_cast<std::ptrdiff_t>(png->size() / 2))));
  EXPECT_FALSE(decode_png(text("GIF89a")));
  // A header claiming 100000 × 100000 pixels is refused before anything is allocated for them.
  Bytes huge = *png;
  for (int i = 0; i < 2; ++i) {
    const std::uint32_t v = 100000;
    const std::uint8_t be[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                                static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    std::copy(be, be + 4, huge.begin() + 16 + 4 * i);
  }
  EXPECT_FALSE(decode_png(huge));
}

TEST(ForcePngOpaque, SetsAlphaAndKeepsColour) {
  const RgbaImage image = gradient(9, 4);
  auto png = encode_png(image);
  ASSERT_TRUE(png);
  force_png_opaque(*png);
  const PngCheck check = check_png(*png);
  EXPECT_TRUE(check.pngcheck_ok) << check.pngcheck_output;
  ASSERT_EQ(check.pillow_rgba.size(), image.rgba.size());
  for (std::size_t i = 0; i < image.rgba.size(); ++i) {
    EXPECT_EQ(check.pillow_rgba[i], i % 4 == 3 ? 255 : image.rgba[i]) << "byte " << i;
  }
}

TEST(ForcePngOpaque, LeavesBytesThatDoNotDecodeAsTheyAre) {
  const auto png = encode_png(gradient(9, 4));
  ASSERT_TRUE(png);
  for (const Bytes& bytes : {text("not a PNG"), Bytes{}, Bytes(png->begin(), png->end() - 20)}) {
    Bytes copy = bytes;
    force_png_opaque(copy);
    EXPECT_EQ(copy, bytes);
  }
}

}  // namespace
