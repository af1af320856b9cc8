/*
 * Checks that decode_dds_to_rgba turns DDS files into the expected RGBA bytes, picks and stacks
 * mip levels, layers and depth slices, and reports bad files with a set text and kind. The input
 * mostly comes from Python scripts given to run_records: an emit call names a record and lists its
 * blobs, the DDS file or header first, then the expected pixels or Pillow's reading. The C++ side
 * finds the blobs under that name, decodes the file and compares. Block formats are also compared
 * with libsquish, an independent decoder. Where Pillow cannot read a file its blob is empty and
 * the comparison is skipped, so the tests collect the names it did read and require a few of them.
 */
#include <gtest/gtest.h>
#include <squish.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include <fmt/format.h>

#include "dovuzeruro/export/texture.hpp"
#include "texture_fixtures.hpp"

namespace {

using namespace dovuzeruro::model_export;
using texture_fixtures::Bytes;
using texture_fixtures::run_records;

// Decodes a file that is expected to be good. A failure is recorded with the decoder's message but
// does not stop the caller, because a fatal gtest assertion cannot be used in a function that
// returns a value. The caller then gets an empty image, so it should check the size before
// indexing or looping over pixels; a loop over an empty image would pass without checking
// anything.
RgbaImage decode_ok(const Bytes& file, TextureRequest request = TextureRequest::highest()) {
  auto image = decode_dds_to_rgba(file, request);
  EXPECT_TRUE(image) << (image ? "" : image.error().to_string());
  return image ? std::move(*image) : RgbaImage{};
}

// Python packs six pixels (3 × 2) of unit values into each layout and works out the bytes a reader
// should give: the nearest byte of each channel, clamped; one- and two-channel formats fill red (and
// green), blue 0 and alpha 255; luminance goes to red, green and blue; alpha-only formats are black.
// Pillow's reading is printed too where it reads the format.
TEST(DdsDecode, UncompressedFormatsGiveTheNearestBytes) {
  // The script uses dds, emit and struct without defining them, so run_records has to supply them.
  // Expected bytes come from the value as stored, not from the unit value packed: green 0.62 in
  // five bits is stored as int(0.62 × 31 + 0.5) = 19 and must read as 19 × 255 / 31 = 156,
  // although 0.62 × 255 alone would round to 158. Float cases unpack the packed number again for
  // the same reason. The fourth pixel holds -0.5, 2.0 and NaN, which must read as 0, 255 and 0.
  // The 3 after the script matches the three blobs of a record.
  const auto records = run_records(R"PY(
import io, math
try:
    from PIL import Image
except ImportError:
    Image = None
px = [(0.0, 0.25, 0.5, 1.0), (1.0, 0.75, 0.125, 0.0), (0.31, 0.62, 0.91, 0.2),
      (-0.5, 2.0, float('nan'), 0.71), (0.05, 0.95, 0.45, 0.55), (0.8, 0.13, 0.7, 0.4)]
W, H = 3, 2
def unit(v):
    return 0.0 if v != v else min(max(v, 0.0), 1.0)
def near(v):
    return int(unit(v) * 255 + 0.5)
def q(v, top):
    return int(unit(v) * top + 0.5)
def rgba(p, chans):
    # The expected pixel from per-channel values (None: not stored).
    r, g, b, a = [None if c is None else c for c in chans]
    return bytes([r if r is not None else 0, g if g is not None else 0, b if b is not None else 0,
                  a if a is not None else 255])
def masked_case(name, header, bits, masks, luminance=False, alpha_only=False):
    data = b''
    exp = b''
    for p in px:
        value = 0
        chans = []
        for i, m in enumerate(masks):
            if m == 0:
                chans.append(None)
                continue
            shift = (m & -m).bit_length() - 1
            top = m >> shift
            n = q(p[i] if not luminance or i == 3 else p[0], top)
            value |= n << shift
            chans.append(int(n * 255 / top + 0.5))
        data += value.to_bytes(bits // 8, 'little')
        if luminance:
            chans = [chans[0], chans[0], chans[0], chans[3]]
        exp += rgba(p, chans)
    record(name, header + data, exp)
def float_case(name, header, channels, code):
    data = b''
    exp = b''
    for p in px:
        chans = [None] * 4
        for i in range(channels):
            packed = struct.pack('<' + code, p[i])
            data += packed
            chans[i] = near(struct.unpack('<' + code, packed)[0])
        exp += rgba(p, chans)
    record(name, header + data, exp)
def unorm_case(name, header, channels, width):
    top = (1 << (8 * width)) - 1
    data = b''
    exp = b''
    for p in px:
        chans = [None] * 4
        for i in range(channels):
            n = q(p[i], top)
            data += n.to_bytes(width, 'little')
            chans[i] = int(n * 255 / top + 0.5)
        exp += rgba(p, chans)
    record(name, header + data, exp)
def record(name, file, exp):
    pil = b''
    if Image is not None:
        try:
            pil = Image.open(io.BytesIO(file)).convert('RGBA').tobytes()
        except Exception:
            pil = b''
    emit(name, file, exp, pil)

RGB, ALPHAPIXELS, LUM, ALPHA = 0x40, 0x1, 0x20000, 0x2
masked_case('legacy rgba8', dds(W, H, pf_flags=RGB | ALPHAPIXELS, bits=32, masks=(0xFF, 0xFF00, 0xFF0000, 0xFF000000)), 32, (0xFF, 0xFF00, 0xFF0000, 0xFF000000))
masked_case('legacy bgra8', dds(W, H, pf_flags=RGB | ALPHAPIXELS, bits=32, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)), 32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000))
masked_case('legacy bgrx8', dds(W, H, pf_flags=RGB, bits=32, masks=(0xFF0000, 0xFF00, 0xFF, 0)), 32, (0xFF0000, 0xFF00, 0xFF, 0))
masked_case('legacy rgb24', dds(W, H, pf_flags=RGB, bits=24, masks=(0xFF0000, 0xFF00, 0xFF, 0)), 24, (0xFF0000, 0xFF00, 0xFF, 0))
masked_case('legacy bgra4', dds(W, H, pf_flags=RGB | ALPHAPIXELS, bits=16, masks=(0xF00, 0xF0, 0xF, 0xF000)), 16, (0xF00, 0xF0, 0xF, 0xF000))
masked_case('legacy b5g6r5', dds(W, H, pf_flags=RGB, bits=16, masks=(0xF800, 0x7E0, 0x1F, 0)), 16, (0xF800, 0x7E0, 0x1F, 0))
masked_case('legacy l8', dds(W, H, pf_flags=LUM, bits=8, masks=(0xFF, 0, 0, 0)), 8, (0xFF, 0, 0, 0), luminance=True)
masked_case('legacy a8', dds(W, H, pf_flags=ALPHA, bits=8, masks=(0, 0, 0, 0xFF)), 8, (0, 0, 0, 0xFF))
float_case('legacy rgba16f', dds(W, H, fourcc=113), 4, 'e')
float_case('legacy rgba32f', dds(W, H, fourcc=116), 4, 'f')
float_case('legacy r16f', dds(W, H, fourcc=111), 1, 'e')
float_case('legacy rg16f', dds(W, H, fourcc=112), 2, 'e')
float_case('legacy r32f', dds(W, H, fourcc=114), 1, 'f')
float_case('legacy rg32f', dds(W, H, fourcc=115), 2, 'f')
unorm_case('legacy rgba16', dds(W, H, fourcc=36), 4, 2)
def dx(fmt):
    return dds(W, H, dx10=(fmt, 3, 0, 1))
masked_case('dx10 rgba8', dx(28), 32, (0xFF, 0xFF00, 0xFF0000, 0xFF000000))
masked_case('dx10 rgba8 srgb', dx(29), 32, (0xFF, 0xFF00, 0xFF0000, 0xFF000000))
masked_case('dx10 bgra8', dx(87), 32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000))
masked_case('dx10 bgra8 srgb', dx(91), 32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000))
masked_case('dx10 bgrx8', dx(88), 32, (0xFF0000, 0xFF00, 0xFF, 0))
masked_case('dx10 r8', dx(61), 8, (0xFF, 0, 0, 0))
masked_case('dx10 a8', dx(65), 8, (0, 0, 0, 0xFF))
masked_case('dx10 rg8', dx(49), 16, (0xFF, 0xFF00, 0, 0))
masked_case('dx10 b4g4r4a4', dx(115), 16, (0xF00, 0xF0, 0xF, 0xF000))
masked_case('dx10 b5g6r5', dx(85), 16, (0xF800, 0x7E0, 0x1F, 0))
masked_case('dx10 b5g5r5a1', dx(86), 16, (0x7C00, 0x3E0, 0x1F, 0x8000))
masked_case('dx10 r10g10b10a2', dx(24), 32, (0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000))
unorm_case('dx10 r16', dx(56), 1, 2)
unorm_case('dx10 rg16', dx(35), 2, 2)
unorm_case('dx10 rgba16', dx(11), 4, 2)
float_case('dx10 r16f', dx(54), 1, 'e')
float_case('dx10 rg16f', dx(34), 2, 'e')
float_case('dx10 rgba16f', dx(10), 4, 'e')
float_case('dx10 r32f', dx(41), 1, 'f')
float_case('dx10 rg32f', dx(16), 2, 'f')
float_case('dx10 rgba32f', dx(2), 4, 'f')
)PY",
                                   3);
  // 15 legacy and 21 DX10 cases. The loop below walks whatever records came back, so without this
  // count a case that was never emitted would go unnoticed. A case added to the script needs the
  // number raised.
  ASSERT_EQ(records.size(), 36u);
  std::set<std::string> pillow_read;
  for (const auto& [name, blobs] : records) {
    SCOPED_TRACE(name);
    // blobs[0] is the file, blobs[1] the bytes worked out in Python and blobs[2] Pillow's pixels,
    // in the order record() emits them.
    const RgbaImage image = decode_ok(blobs[0]);
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.rgba, blobs[1]);
    // Pillow reads 32-bit pixels without an alpha mask as if they were 24-bit.
    if (!blobs[2].empty() && name != "legacy bgrx8") {
      pillow_read.insert(name);
      EXPECT_EQ(image.rgba, blobs[2]) << "Pillow reads it differently";
    }
  }
  // Pillow reads the 8-bit layouts with masks and the DX10 RGBA8 ones; if it stops, the check above is gone.
  for (const char* name : {"legacy rgba8", "legacy bgra8", "legacy rgb24", "dx10 rgba8"}) {
    EXPECT_TRUE(pillow_read.contains(name)) << name;
  }
}

// A 10 × 6 image: partial blocks at the right and bottom edges, gradients and some transparent pixels
// so that libsquish's BC1 uses its three-colour mode.
std::vector<std::uint8_t> test_image(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  // The standard fixes the output of mt19937 for a given seed, so a test compresses the same
  // pixels on every platform.
  std::mt19937 random(seed);
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &rgba[(std::size_t{y} * w + x) * 4];
      // At 10 × 6 the gradients stay within a byte: red reaches at most 9 × 25 + 19 = 244 and
      // green 5 × 40 + 19 = 219. In larger images the cast wraps them modulo 256, which is
      // harmless since the image only has to be varied.
      p[0] = static_cast<std::uint8_t>(x * 25 + random() % 20);
      p[1] = static_cast<std::uint8_t>(y * 40 + random() % 20);
      p[2] = static_cast<std::uint8_t>(random());
      // A full 4 × 4 block covers seven consecutive values of x + y, so at least one of them is a
      // multiple of 5 and the block has a fully transparent pixel. The other alphas are random,
      // which gives the BC2 and BC3 alpha blocks varied input.
      p[3] = (x + y) % 5 == 0 ? 0 : static_cast<std::uint8_t>(random());
    }
  }
  return rgba;
}

// Compresses with libsquish. The storage size counts partial blocks as whole ones: 10 × 6 pixels
// take 3 × 2 = 6 blocks, which is 48 bytes for DXT1 and 96 for DXT3 or DXT5.
std::vector<std::uint8_t> squish_blocks(const std::vector<std::uint8_t>& rgba, int w, int h, int flags) {
  std::vector<std::uint8_t> blocks(static_cast<std::size_t>(squish::GetStorageRequirements(w, h, flags)));
  squish::CompressImage(rgba.data(), w, h, blocks.data(), flags);
  return blocks;
}

// Gives the reference pixels. The flags must name the same format the blocks were made with, as
// the blocks themselves do not say, and the output has to be allocated at w × h × 4 bytes
// beforehand.
std::vector<std::uint8_t> squish_decode(const std::vector<std::uint8_t>& blocks, int w, int h, int flags) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  squish::DecompressImage(rgba.data(), w, h, blocks.data(), flags);
  return rgba;
}

// BC4 and BC5 blocks are the alpha half of BC3 blocks: libsquish decodes any such half as BC3 alpha.
std::vector<std::uint8_t> squish_channel(const std::vector<std::uint8_t>& channel_blocks, std::size_t block, int w,
                                         int h) {
  // Takes the first 8 bytes out of every `block` bytes, so 8 walks BC4 blocks and 16 walks one
  // half of BC5 blocks. Each half is followed by 8 zero bytes that stand in for the colour half of
  // a BC3 block. The channel's values therefore come back in the alpha byte of the decoded pixels,
  // and callers have to move them to red or green.
  std::vector<std::uint8_t> dxt5;
  // The bound asks only for the 8 bytes that are read, not for a whole stride. The green halves of
  // six BC5 blocks are passed as 96 - 8 = 88 bytes, and the last one starts at 80: 80 + 8 still
  // fits, while a test for 16 bytes would drop it.
  for (std::size_t i = 0; i + 8 <= channel_blocks.size(); i += block) {
    dxt5.insert(dxt5.end(), channel_blocks.begin() + static_cast<std::ptrdiff_t>(i),
                channel_blocks.begin() + static_cast<std::ptrdiff_t>(i + 8));
    dxt5.insert(dxt5.end(), 8, 0);
  }
  return squish_decode(dxt5, w, h, squish::kDxt5);
}

// Builds blocks once per compression format and sends them through several headers that mean the
// same format, so a wrong FourCC or DXGI mapping shows up as well as a wrong block decoder.
TEST(DdsDecode, BlockFormatsMatchLibsquishAndPillow) {
  constexpr int W = 10, H = 6;
  const auto image = test_image(W, H, 7);
  struct Case {
    std::string name;
    std::string header;  // Python
    std::vector<std::uint8_t> blocks;
    std::vector<std::uint8_t> expected;  // libsquish's pixels; empty where only Pillow checks
    std::vector<int> compared_channels;  // of the expected pixels
  };
  const auto bc1 = squish_blocks(image, W, H, squish::kDxt1);
  const auto bc2 = squish_blocks(image, W, H, squish::kDxt3);
  const auto bc3 = squish_blocks(image, W, H, squish::kDxt5);
  // Random channel blocks cover both modes of interpolated blocks (first value above and below the second).
  std::mt19937 random(11);
  // One 8-byte block per 4 × 4 area, with the edges rounded up: 3 × 2 × 8 = 48 bytes. BC5 needs
  // twice that, a red block and then a green block for each area.
  std::vector<std::uint8_t> bc4(static_cast<std::size_t>((W + 3) / 4 * ((H + 3) / 4) * 8));
  for (auto& b : bc4) b = static_cast<std::uint8_t>(random());
  std::vector<std::uint8_t> bc5(bc4.size() * 2);
  for (auto& b : bc5) b = static_cast<std::uint8_t>(random());
  const auto bc4_expected = squish_channel(bc4, 8, W, H);
  auto bc5_expected = squish_channel(bc5, 16, W, H);
  // Starting 8 bytes in lines the 16-byte stride up with the second half of each BC5 block, which
  // holds green.
  const auto bc5_green = squish_channel({bc5.begin() + 8, bc5.end()}, 16, W, H);
  // Moves the two decoded channels from alpha into red and green. Red has to be taken from
  // bc5_expected's own alpha, which stays as it was. Blue and alpha keep libsquish's values and
  // are no expectation, so the BC5 cases compare channels 0 and 1 only.
  for (std::size_t i = 0; i < bc5_expected.size(); i += 4) {
    bc5_expected[i] = bc5_expected[i + 3];
    bc5_expected[i + 1] = bc5_green[i + 3];
  }
  std::vector<std::uint8_t> bc4_red = bc4_expected;
  // The same move for BC4: only red is meaningful afterwards, hence the single compared channel.
  for (std::size_t i = 0; i < bc4_red.size(); i += 4) bc4_red[i] = bc4_red[i + 3];
  std::vector<std::uint8_t> bc5_red_green = bc5_expected;
  const std::vector<Case> cases = {
      {"dxt1", "dds(W, H, b'DXT1')", bc1, squish_decode(bc1, W, H, squish::kDxt1), {0, 1, 2, 3}},
      {"dxt3", "dds(W, H, b'DXT3')", bc2, squish_decode(bc2, W, H, squish::kDxt3), {0, 1, 2, 3}},
      {"dxt5", "dds(W, H, b'DXT5')", bc3, squish_decode(bc3, W, H, squish::kDxt5), {0, 1, 2, 3}},
      {"dx10 bc1", "dds(W, H, dx10=(71, 3, 0, 1))", bc1, squish_decode(bc1, W, H, squish::kDxt1), {0, 1, 2, 3}},
      {"dx10 bc2", "dds(W, H, dx10=(74, 3, 0, 1))", bc2, squish_decode(bc2, W, H, squish::kDxt3), {0, 1, 2, 3}},
      {"dx10 bc3", "dds(W, H, dx10=(77, 3, 0, 1))", bc3, squish_decode(bc3, W, H, squish::kDxt5), {0, 1, 2, 3}},
      {"ati1", "dds(W, H, b'ATI1')", bc4, bc4_red, {0}},
      {"bc4u", "dds(W, H, b'BC4U')", bc4, bc4_red, {0}},
      {"dx10 bc4", "dds(W, H, dx10=(80, 3, 0, 1))", bc4, bc4_red, {0}},
      {"ati2", "dds(W, H, b'ATI2')", bc5, bc5_red_green, {0, 1}},
      {"bc5u", "dds(W, H, b'BC5U')", bc5, bc5_red_green, {0, 1}},
      {"dx10 bc5", "dds(W, H, dx10=(83, 3, 0, 1))", bc5, bc5_red_green, {0, 1}},
  };
  // Pillow is imported without a guard, so this script needs it installed. W and H must be defined
  // before the cases because the header texts are Python expressions that use them.
  std::string script = fmt::format("import io\nfrom PIL import Image\nW, H = {}, {}\n", W, H);
  for (const auto& c : cases) {
    std::string hex;
    for (auto b : c.blocks) hex += fmt::format("{:02x}", b);
    // The header text is pasted in as code and the blocks as hex, so Pillow and the decoder under
    // test read exactly the same file. An exception in Pillow leaves an empty blob, and the
    // libsquish comparison still runs.
    script += fmt::format(
        "f = {} + bytes.fromhex('{}')\n"
        "try:\n"
        "    pil = Image.open(io.BytesIO(f)).convert('RGBA').tobytes()\n"
        "except Exception:\n"
        "    pil = b''\n"
        "emit('{}', f, pil)\n",
        c.header, hex, c.name);
  }
  const auto records = run_records(script, 2);
  ASSERT_EQ(records.size(), cases.size());
  std::set<std::string> pillow_read;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& blobs = records.at(c.name);
    const RgbaImage decoded = decode_ok(blobs[0]);
    ASSERT_EQ(decoded.width, static_cast<std::uint32_t>(W));
    ASSERT_EQ(decoded.height, static_cast<std::uint32_t>(H));
    // Steps through whole pixels and compares only the channels that the reference really holds.
    // The assertion is fatal, so a broken decoder reports its first wrong pixel and not hundreds
    // of them.
    for (std::size_t i = 0; i < c.expected.size(); i += 4) {
      for (int ch : c.compared_channels) {
        ASSERT_EQ(decoded.rgba[i + ch], c.expected[i + ch]) << "libsquish: pixel " << i / 4 << " channel " << ch;
      }
    }
    if (c.compared_channels.size() == 1) {  // a one-channel format: green and blue 0, alpha 255
      for (std::size_t i = 0; i < decoded.rgba.size(); i += 4) {
        ASSERT_EQ(decoded.rgba[i + 1], 0);
        ASSERT_EQ(decoded.rgba[i + 3], 255);
      }
    }
    if (!blobs[1].empty()) {
      pillow_read.insert(c.name);
      // Pillow shows one channel as grey and two with blue 0, opaque.
      for (std::size_t i = 0; i < decoded.rgba.size(); i += 4) {
        for (int ch : c.compared_channels) {
          ASSERT_EQ(decoded.rgba[i + ch], blobs[1][i + ch]) << "Pillow: pixel " << i / 4 << " channel " << ch;
        }
      }
    }
  }
  // Formats that Pillow has to have read for this test to count. The other cases may be skipped by
  // Pillow without a failure.
  for (const char* name : {"dxt1", "dxt3", "dxt5", "ati1", "ati2", "dx10 bc5"}) {
    EXPECT_TRUE(pillow_read.contains(name)) << name;
  }
}

// A DDS file of one level of w × h pixels in a legacy FourCC block format, written field by field.
Bytes legacy_dds(std::uint32_t w, std::uint32_t h, std::string_view fourcc, const Bytes& blocks) {
  // 128 bytes are the 4-byte magic and the 124-byte header. The offsets passed to put count from
  // the start of the file, so they are 4 more than the offsets within the header. Fields that are
  // not written stay 0.
  Bytes file(128, 0);
  // Copies the number as it lies in memory, which gives the little-endian fields DDS uses when the
  // tests run on a little-endian machine.
  const auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(&file[at], &v, 4); };
  std::uint32_t code = 0;
  // Packs the first character into the lowest byte, so that it comes first in the file: "DXT1"
  // becomes 0x31545844. It reads four characters, so a shorter fourcc must not be passed.
  for (int i = 3; i >= 0; --i) code = code << 8 | static_cast<std::uint8_t>(fourcc[i]);
  put(0, 0x20534444);  // "DDS "
  put(4, 124);
  // The flags do not declare a mip count, so the file has a single level.
  put(8, 0x1007);  // caps, height, width, pixel format
  put(12, h);
  put(16, w);
  put(76, 32);
  put(80, 0x4);  // FourCC
  put(84, code);
  put(108, 0x1000);
  file.insert(file.end(), blocks.begin(), blocks.end());
  return file;
}

// Slices of many blocks are decoded in strips of block rows on several threads: wide, tall and narrow
// images, with a short last strip, strips of one block row and partial blocks at the edges, give
// libsquish's pixels.
TEST(DdsDecode, LargeBlockImagesMatchLibsquish) {
  struct Shape {
    std::uint32_t w, h;
  };
  // In blocks these are 258 × 63, 2 × 3001 and 4098 × 3. None of the sizes is a multiple of 4:
  // 12001 rows, for example, leave one row of pixels in the last block row, and 1030 columns leave
  // two in the last block.
  for (const Shape shape : {Shape{1030, 250}, Shape{6, 12001}, Shape{16390, 9}}) {
    const auto image = test_image(shape.w, shape.h, shape.w);
    const int w = static_cast<int>(shape.w), h = static_cast<int>(shape.h);
    for (const auto& [fourcc, flags] : {std::pair{"DXT1", squish::kDxt1}, std::pair{"DXT5", squish::kDxt5}}) {
      SCOPED_TRACE(fmt::format("{}x{} {}", shape.w, shape.h, fourcc));
      // Range fit is libsquish's quick compressor, which keeps these large images fast. Its poorer
      // quality does not matter, because both decoders start from the same blocks and the original
      // image is not compared.
      const auto blocks = squish_blocks(image, w, h, flags | squish::kColourRangeFit);
      const RgbaImage decoded = decode_ok(legacy_dds(shape.w, shape.h, fourcc, blocks));
      ASSERT_EQ(decoded.width, shape.w);
      ASSERT_EQ(decoded.height, shape.h);
      EXPECT_TRUE(decoded.rgba == squish_decode(blocks, w, h, flags));
    }
  }
}

// Layers and mip chains: each layer holds its whole chain; the decoded image stacks the chosen level of
// every layer (and depth slice) from top to bottom. Python writes each level of each layer in its own
// colour and gives the bytes expected for the request.
TEST(DdsDecode, StacksTheChosenLevelOfEveryLayer) {
  // A level's colour holds its layer and its level number, so a wrong level, a wrong order or a
  // wrong layer offset changes the bytes. Layer 11 at level 2 gives red 11 × 20 + 2 = 222; bytes()
  // raises an error above 255, which limits how many layers a case can have. In the shrunk cube
  // the reds 2, 22, 42, 62, 82 and 102 average 52, and the blues 0 to 5 average 2.5, which is
  // truncated to 2.
  const auto records = run_records(R"PY(
RGBA = dict(pf_flags=0x41, bits=32, masks=(0xFF, 0xFF00, 0xFF0000, 0xFF000000))
def level(layer, m, w, h, d=1):
    return bytes([layer * 20 + m, 100 + m, layer, 255]) * (w * h * d)
def chain(layer, sizes):
    return b''.join(level(layer, m, *s) for m, s in enumerate(sizes))
def case(name, header, layers, sizes, pick):
    data = b''.join(chain(l, sizes) for l in range(layers))
    exp = b''.join(level(l, pick, *sizes[pick]) for l in range(layers))
    emit(name, header + data, exp)
s4 = [(4, 2), (2, 1), (1, 1)]
case('plain level 0', dds(4, 2, mips=3, **RGBA), 1, s4, 0)
case('plain level 1', dds(4, 2, mips=3, **RGBA), 1, s4, 1)
case('cube level 0', dds(4, 2, mips=3, caps2=0xFE00, **RGBA), 6, s4, 0)
case('array of 3 level 1', dds(4, 2, mips=3, dx10=(28, 3, 0, 3)), 3, s4, 1)
case('cube array of 2 level 0', dds(4, 2, mips=3, dx10=(28, 3, 4, 2)), 12, s4, 0)
case('array size 0 counts 1', dds(4, 2, mips=3, dx10=(28, 3, 0, 0)), 1, s4, 1)
v = [(2, 2, 2), (1, 1, 1)]
case('volume level 0', dds(2, 2, mips=2, depth=2, caps2=0x200000, **RGBA), 1, v, 0)
case('volume level 1', dds(2, 2, mips=2, depth=2, caps2=0x200000, **RGBA), 1, v, 1)
case('dx10 volume level 0', dds(2, 2, mips=2, depth=2, dx10=(28, 4, 0, 1)), 1, v, 0)
# The count is not declared by the flags: one level, whatever the count field says.
case('undeclared count', dds(4, 2, mips=3, mip_flag=False, **RGBA), 1, [(4, 2)], 0)
# MaxDimension 1 picks level 2 (1 x 1), and the stack of six faces, 1 x 6, is then shrunk to 1 x 1:
# the mean of the six faces' colours, truncated.
cube = dds(4, 2, mips=3, caps2=0xFE00, **RGBA) + b''.join(chain(l, s4) for l in range(6))
faces = [level(l, 2, 1, 1) for l in range(6)]
emit('cube level 2 shrunk', cube, bytes(sum(f[c] for f in faces) // 6 for c in range(4)))
)PY",
                                   2);
  struct Case {
    std::string name;
    TextureRequest request;
    std::uint32_t width, height;
  };
  // The height is the level's height times the layers or slices: 6 × 2 = 12 for the cube, 12 × 2 =
  // 24 for two cubes, 2 × 2 = 4 for the volume. The limits are chosen so that, except in the last
  // case, the stack fits too and is not shrunk. The array of 3 uses 3 and not 2 because its level
  // 1 is 2 × 1 but stacks to 2 × 3.
  const std::vector<Case> cases = {
      {"plain level 0", TextureRequest::highest(), 4, 2},
      {"plain level 1", TextureRequest::max_dimension(2), 2, 1},
      {"cube level 0", TextureRequest::skip_variants(2), 4, 12},
      {"array of 3 level 1", TextureRequest::max_dimension(3), 2, 3},
      {"cube array of 2 level 0", TextureRequest::highest(), 4, 24},
      {"array size 0 counts 1", TextureRequest::max_dimension(2), 2, 1},
      {"volume level 0", TextureRequest::highest(), 2, 4},
      {"volume level 1", TextureRequest::max_dimension(1), 1, 1},
      {"dx10 volume level 0", TextureRequest::max_dimension(4), 2, 4},
      {"undeclared count", TextureRequest::max_dimension(4), 4, 2},
      {"cube level 2 shrunk", TextureRequest::max_dimension(1), 1, 1},
  };
  ASSERT_EQ(records.size(), cases.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& blobs = records.at(c.name);
    const RgbaImage image = decode_ok(blobs[0], c.request);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.rgba, blobs[1]);
  }
}

// A BC1 chain whose level m is one solid colour with red m (5 bits): the level that decoding picks
// shows in every pixel. Only the picked level is decoded, so the others may be anything.
Bytes solid_bc1_chain(const Bytes& header, std::uint32_t w, std::uint32_t h, std::uint32_t levels) {
  Bytes file = header;
  for (std::uint32_t m = 0; m < levels; ++m) {
    // Sizes are rounded up to whole blocks, and a level still takes one block after its size has
    // shifted down to 0: 64 >> 7 is 0, (0 + 3) / 4 is 0, and max makes it 1. The 20-level chain
    // depends on this.
    const std::size_t blocks = std::size_t{std::max(1u, ((w >> m) + 3) / 4)} * std::max(1u, ((h >> m) + 3) / 4);
    // Red is the top five bits of a 5:6:5 colour, so the level number has to stay below 32.
    const std::uint16_t colour = static_cast<std::uint16_t>(m << 11);
    for (std::size_t b = 0; b < blocks; ++b) {
      // Both end colours are the same, and the four index bytes left out of the initialiser are
      // zero, so every pixel uses the first colour. Index 3 would not do: with equal end colours
      // it means transparent black.
      const std::uint8_t block[8] = {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                                     static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8)};
      file.insert(file.end(), block, block + 8);
    }
  }
  return file;
}

// The scripts emit headers only, and the pixel data is appended here. The level shows in red and
// survives shrinking, since the mean of one solid colour is that colour.
TEST(DdsDecode, MaxDimensionPicksTheLevelBeforeDecoding) {
  const auto headers = run_records(R"PY(
emit('4096 square, 13 levels', dds(4096, 4096, b'DXT1', mips=13))
emit('4096 by 2048, no levels', dds(4096, 2048, b'DXT1'))
emit('4096 square, count not declared', dds(4096, 4096, b'DXT1', mips=13, mip_flag=False))
emit('64 square, 20 levels', dds(64, 64, b'DXT1', mips=20))
)PY",
                                   1);
  struct Case {
    std::string name;
    std::uint32_t w, h, levels_in_file, limit;
    std::uint32_t width, height, level;  // expected
  };
  // levels_in_file says how much data is written, which can differ from what the header declares:
  // the third case stores 13 levels but does not declare the count, so level 0 must be used. The
  // second has only level 0 and is shrunk by a factor of 4.
  const std::vector<Case> cases = {
      // 4096 > 2048 > 1024 > 1000 >= 512: level 3, no shrinking.
      {"4096 square, 13 levels", 4096, 4096, 13, 1000, 512, 512, 3},
      {"4096 by 2048, no levels", 4096, 2048, 1, 1024, 1024, 512, 0},
      // Level 0 shrunk by 1000 / 4096.
      {"4096 square, count not declared", 4096, 4096, 13, 1000, 1000, 1000, 0},
      // A limit below one pixel stops at the last level and then shrinks nothing further than 1 × 1.
      {"64 square, 20 levels", 64, 64, 20, 0, 1, 1, 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = solid_bc1_chain(headers.at(c.name)[0], c.w, c.h, c.levels_in_file);
    const RgbaImage image = decode_ok(file, TextureRequest::max_dimension(c.limit));
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    // Widens five bits to eight by repeating the top bits below: level 3 gives 24, and level 19
    // gives 152 + 4 = 156.
    const std::uint8_t red = static_cast<std::uint8_t>(c.level << 3 | c.level >> 2);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) ASSERT_EQ(image.rgba[i], red) << "pixel " << i / 4;
  }
}

TEST(DdsDecode, ReportsBadFilesWithTheirKind) {
  // A file has one thing wrong with it where possible. The 64 bytes after most headers are enough
  // for 4 × 4 pixels of 4 bytes, so a lack of data cannot hide the error that is meant.
  const auto records = run_records(R"PY(
RGBA = dict(pf_flags=0x41, bits=32, masks=(0xFF, 0xFF00, 0xFF0000, 0xFF000000))
emit('short', b'DDS ' + bytes(6))
emit('magic', dds(4, 4, magic=b'DDX ', **RGBA) + bytes(64))
emit('header size', dds(4, 4, size=100, **RGBA) + bytes(64))
emit('dx10 cut', dds(4, 4, b'DX10') + bytes(10))
emit('fourcc', dds(4, 4, b'ABCD') + bytes(64))
emit('dxgi', dds(4, 4, dx10=(999, 3, 0, 1)) + bytes(64))
emit('flags', dds(4, 4, pf_flags=0) + bytes(64))
emit('bits', dds(4, 4, pf_flags=0x40, bits=12, masks=(0xF, 0xF0, 0xF00, 0)) + bytes(64))
emit('data', dds(4, 4, **RGBA) + bytes(63))
emit('level', dds(8, 8, mips=4, **RGBA) + bytes(8 * 8 * 4 + 4 * 4 * 4))
emit('huge', dds(0xFFFFFFFF, 0xFFFFFFFF, **RGBA) + bytes(64))
emit('huge array', dds(0xFFFFFFFF, 0xFFFFFFFF, mips=0xFFFFFFFF, dx10=(2, 3, 4, 0xFFFFFFFF)) + bytes(64))
)PY",
                                   1);
  using K = TextureError::Kind;
  struct Case {
    std::string name;
    TextureRequest request;
    K kind;
    std::string text;
  };
  // A header that cannot be read gives DdsParse; a readable header with an unsupported format or
  // too little data gives DdsDecode. The byte counts are for the whole file, header included:
  // "data" needs 128 + 64 = 192, and "level" needs 128 + 256 + 64 + 16 = 464. In the huge cases
  // the size does not fit in 64 bits (4 × 2^32 × 2^32 is about 2^66) and must be reported as such,
  // not wrapped to a small number that would pass the check.
  const std::vector<Case> cases = {
      {"short", TextureRequest::highest(), K::DdsParse,
       "failed to parse DDS: file too short for a DDS header: 10 bytes, need 128"},
      {"magic", TextureRequest::highest(), K::DdsParse,
       "failed to parse DDS: invalid magic: 0x20584444 (expected 0x20534444)"},
      {"header size", TextureRequest::highest(), K::DdsParse,
       "failed to parse DDS: invalid header size: 100 (expected 124)"},
      {"dx10 cut", TextureRequest::highest(), K::DdsParse,
       "failed to parse DDS: file too short for the DX10 header: 138 bytes, need 148"},
      {"fourcc", TextureRequest::highest(), K::DdsDecode,
       "failed to decode DDS image: unsupported format: FourCC \"ABCD\""},
      {"dxgi", TextureRequest::highest(), K::DdsDecode,
       "failed to decode DDS image: unsupported format: DXGI format 999"},
      {"flags", TextureRequest::highest(), K::DdsDecode,
       "failed to decode DDS image: unsupported format: pixel format flags 0x0"},
      {"bits", TextureRequest::highest(), K::DdsDecode,
       "failed to decode DDS image: unsupported format: 12 bits per pixel"},
      {"data", TextureRequest::highest(), K::DdsDecode,
       "failed to decode DDS image: pixel data too short: need 192 bytes, have 191"},
      // Level 2 (2 × 2) lies behind levels 0 and 1, which are present; level 2 is not.
      {"level", TextureRequest::max_dimension(2), K::DdsDecode,
       "failed to decode DDS image: pixel data too short: need 464 bytes, have 448"},
      {"huge", TextureRequest::highest(), K::DdsDecode,
       "failed to decode DDS image: pixel data too short: need more than 2^64 bytes, have 192"},
      {"huge array", TextureRequest::max_dimension(1), K::DdsDecode,
       "failed to decode DDS image: pixel data too short: need more than 2^64 bytes, have 212"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = decode_dds_to_rgba(records.at(c.name)[0], c.request);
    // Fatal, because the lines below read the error, which a successful result does not have.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), c.text);
    // The general error has to carry a TextureError that can be found again by type, so callers
    // can tell the kinds apart without parsing text. Both texts must match, which means nothing is
    // added around the inner message.
    const TextureError* error = result.error().find<TextureError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, c.kind);
    EXPECT_EQ(error->to_string(), c.text);
  }
}

TEST(TextureError, TextsAndDebugForms) {
  using K = TextureError::Kind;
  struct Case {
    TextureError error;
    std::string text, debug;
  };
  // The plain text keeps quotes in the message as they are, while the debug form puts the message
  // in quotes and escapes those inside it with a backslash.
  const std::vector<Case> cases = {
      {{K::DdsParse, "bad magic"}, "failed to parse DDS: bad magic", R"(DdsParse("bad magic"))"},
      {{K::DdsDecode, "unsupported format"},
       "failed to decode DDS image: unsupported format",
       R"(DdsDecode("unsupported format"))"},
      {{K::PngEncode, "say \"no\""}, "failed to encode PNG: say \"no\"", R"(PngEncode("say \"no\""))"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.to_string(), c.text);
    EXPECT_EQ(c.error.debug_string(), c.debug);
  }
}

// BC7 and BC6H blocks in DX10 files decode through their block decoders. Random BC7 blocks (no
// reserved mode) decode as Pillow decodes them; Pillow maps BC6H's half floats onto bytes in its own
// way, so BC6H files are checked for size and opaque alpha only.
TEST(DdsDecode, Bc7AndBc6hFilesMatchPillow) {
  // BC7 marks its mode by the lowest set bit of the first byte, so a first byte of 0 is the
  // reserved mode; it is replaced by 0x40, which is mode 6. 12 × 8 pixels take 3 × 2 = 6 blocks of
  // 16 bytes. The seed keeps the blocks the same from run to run.
  const auto records = run_records(R"PY(
import io, random
from PIL import Image
random.seed(21)
def blocks(n, bc7):
    out = b''
    for _ in range(n):
        b = bytearray(random.randrange(256) for _ in range(16))
        if bc7 and b[0] == 0:
            b[0] = 0x40
        out += bytes(b)
    return out
for name, fmt, bc7 in [('bc7', 98, True), ('bc7 srgb', 99, True), ('bc7 typeless', 97, True),
                       ('bc6h unsigned', 95, False), ('bc6h signed', 96, False)]:
    f = dds(12, 8, dx10=(fmt, 3, 0, 1)) + blocks(6, bc7)
    try:
        pil = Image.open(io.BytesIO(f)).convert('RGBA').tobytes()
    except Exception:
        pil = b''
    emit(name, f, pil)
)PY",
                                   2);
  ASSERT_EQ(records.size(), 5u);
  std::set<std::string> pillow_read;
  for (const auto& [name, blobs] : records) {
    SCOPED_TRACE(name);
    const RgbaImage image = decode_ok(blobs[0]);
    ASSERT_EQ(image.width, 12u);
    ASSERT_EQ(image.height, 8u);
    // Goes over the alpha bytes only, then skips the Pillow comparison.
    if (name.starts_with("bc6h")) {
      for (std::size_t i = 3; i < image.rgba.size(); i += 4) ASSERT_EQ(image.rgba[i], 255);
      continue;
    }
    if (blobs[1].empty()) continue;
    pillow_read.insert(name);
    EXPECT_EQ(image.rgba, blobs[1]);
  }
  // All three BC7 formats must have been compared, or an empty Pillow blob would let the test pass
  // without checking their pixels.
  for (const char* name : {"bc7", "bc7 srgb", "bc7 typeless"}) EXPECT_TRUE(pillow_read.contains(name)) << name;
}

// Signed channels run from -127 to 127 (-128 reads as -127) and map onto bytes as (v + 127) × 255 / 254,
// rounded. Pillow 9.4 maps them onto half the byte range, so the values are worked out here. Pixel k
// uses index k % 8.
TEST(DdsDecode, SignedChannelBlocksSpanTheByteRange) {
  // idx packs sixteen 3-bit indices into 48 bits, the lowest bits for pixel 0, so the indices 0 to
  // 7 each occur twice. Two end values and these 6 bytes make an 8-byte block. The BC5 files hold
  // block a for red and then block b for green.
  const auto records = run_records(R"PY(
idx = sum((k % 8) << (3 * k) for k in range(16)).to_bytes(6, 'little')
a = bytes([0x7F, 0x81]) + idx   # 127 above -127: eight values
b = bytes([0x80, 0x00]) + idx   # -128 (as -127) below 0: six values, then -127 and 127
emit('bc4s', dds(4, 4, b'BC4S') + a)
emit('dx10 bc4 snorm', dds(4, 4, dx10=(81, 3, 0, 1)) + a)
emit('bc5s', dds(4, 4, b'BC5S') + a + b)
emit('dx10 bc5 snorm', dds(4, 4, dx10=(84, 3, 0, 1)) + a + b)
)PY",
                                   1);
  // a: index 0 is 127 (255), 1 is -127 (0), 2 is (6 × 127 - 127) / 7 = 90 (217 × 255 / 254 = 217.9: 218),
  // 7 is (127 - 6 × 127) / 7 = -90 truncated towards zero (37 × 255 / 254 = 37.1: 37).
  const std::map<int, int> a = {{0, 255}, {1, 0}, {2, 218}, {7, 37}};
  // b: index 0 is -127 (0), 1 is 0 (127.5: 128), 2 is 4 × -127 / 5 = -101 (26.1: 26), 6 is -127, 7 is 127.
  const std::map<int, int> b = {{0, 0}, {1, 128}, {2, 26}, {6, 0}, {7, 255}};
  // The maps list only the indices worked out above; pixels with another index are not checked in
  // that channel.
  ASSERT_EQ(records.size(), 4u);
  for (const auto& [name, blobs] : records) {
    SCOPED_TRACE(name);
    const RgbaImage image = decode_ok(blobs[0]);
    // 4 × 4 pixels of 4 bytes. It is fatal because the loop below indexes up to byte 63.
    ASSERT_EQ(image.rgba.size(), 64u);
    const bool two = name.find("bc5") != std::string::npos;
    for (int k = 0; k < 16; ++k) {
      if (a.contains(k % 8)) {
        EXPECT_EQ(image.rgba[4 * k], a.at(k % 8)) << "pixel " << k;
      }
      if (!two) {
        // A channel that is not stored reads as byte 0, not as 128, the byte that a stored signed
        // 0 maps to. The same holds for blue below.
        EXPECT_EQ(image.rgba[4 * k + 1], 0);
      } else if (b.contains(k % 8)) {
        EXPECT_EQ(image.rgba[4 * k + 1], b.at(k % 8)) << "pixel " << k;
      }
      EXPECT_EQ(image.rgba[4 * k + 2], 0);
      EXPECT_EQ(image.rgba[4 * k + 3], 255);
    }
  }
}

}  // namespace
