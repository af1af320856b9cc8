#pragma once
// The raster surfaces of the frame canvas and the plain images handed in and out of it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace krev_minimap_renderer {

// The tiles of an area that were drawn into since the marks were last cleared: a frame restores and composites
// only those, since marks and panels cover a small part of it.
class TouchedTiles {
 public:
  static constexpr std::uint32_t kTile = 16;
  TouchedTiles(std::uint32_t width, std::uint32_t height);

  // Marks the tiles under the pixels [x0, x1) x [y0, y1), clipped to the area, here and in the copy's tiles.
  void mark(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    mark_here(x0, y0, x1, y1);
    if (copy_.tiles) copy_.tiles->mark_here(x0, y0, x1, y1);
  }
  // The same here alone.
  void mark_here(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
  void mark_all() { mark(0, 0, width_, height_); }
  // `mark` marks `copy` (an area of the same size, outliving the marks) too; none when null.
  void copy_marks_to(TouchedTiles* copy) { copy_.tiles = copy; }
  // Marks the tiles `other` marks too; one of another area's size marks everything.
  void add(const TouchedTiles& other);
  // Unmarks the tiles `other` marks (an area of the same size).
  void remove(const TouchedTiles& other);
  void clear();
  bool any() const { return first_row_ < end_row_; }
  // Whether a tile under the pixels [x0, x1) x [y0, y1) is marked.
  bool any_in(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) const;
  // Whether the tile in `column` and `row` (of tiles) is marked.
  bool marked(std::uint32_t column, std::uint32_t row) const {
    return marked_[static_cast<std::size_t>(row) * columns_ + column] != 0;
  }
  // Whether a tile is marked both here and in `other`; any marked tile when `other` has another size.
  bool meets(const TouchedTiles& other) const;
  // Counts the marks that reach the tiles from `column` on (the side panel a canvas keeps between frames),
  // whether or not those tiles were marked already.
  void watch_from_column(std::uint32_t column) { watched_column_ = column; }
  std::uint64_t watched_marks() const { return watched_marks_; }
  // Moves the marks of the tiles from `column` on into `into`, an area of the same size.
  void move_columns_into(std::uint32_t column, TouchedTiles& into);
  // Calls `f(x, y, width, height)` for each run of marked tiles along a row of tiles, in pixels clipped to the area.
  template <class F>
  void for_each_run(F&& f) const {
    for (std::uint32_t row = first_row_; row < end_row_; ++row) {
      const std::uint8_t* marks = marked_.data() + static_cast<std::size_t>(row) * columns_;
      for (std::uint32_t column = 0; column < columns_;) {
        if (!marks[column]) {
          ++column;
          continue;
        }
        std::uint32_t end = column + 1;
        while (end < columns_ && marks[end]) ++end;
        const std::uint32_t x = column * kTile, y = row * kTile;
        f(x, y, std::min(end * kTile, width_) - x, std::min(y + kTile, height_) - y);
        column = end;
      }
    }
  }

 private:
  std::uint32_t width_;
  std::uint32_t height_;
  std::uint32_t columns_;
  std::uint32_t rows_;
  std::vector<std::uint8_t> marked_;
  std::uint32_t first_row_;  // the rows of tiles holding marks lie in [first_row_, end_row_)
  std::uint32_t end_row_ = 0;
  std::uint32_t watched_column_ = UINT32_MAX;
  std::uint64_t watched_marks_ = 0;
  // A copy of the tiles marks nowhere else.
  struct CopyTarget {
    TouchedTiles* tiles = nullptr;
    CopyTarget() = default;
    CopyTarget(const CopyTarget&) {}
    CopyTarget& operator=(const CopyTarget&) { return *this; }
  };
  CopyTarget copy_;
};

// Premultiplied RGBA, 8 bits per channel, rows top to bottom without padding. The bytes of a pixel
// are in the 2D rasteriser's native order (B, G, R, A on little-endian machines): use `rgba`.
class Pixmap {
 public:
  Pixmap(std::uint32_t width, std::uint32_t height);  // transparent black
  // A copy owns its pixels, also when made from a window.
  Pixmap(const Pixmap& other);
  Pixmap& operator=(const Pixmap& other);
  Pixmap(Pixmap&& other) noexcept;
  Pixmap& operator=(Pixmap&& other) noexcept;
  ~Pixmap() = default;

  // The `width` x `height` pixels of `parent` from (x, y), drawn into in place; the area must lie inside the
  // parent, which must outlive the window and keep its pixels where they are.
  static Pixmap window(Pixmap& parent, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint8_t* data() { return pixels_; }
  const std::uint8_t* data() const { return pixels_; }
  // Bytes from one row to the next: width x 4, or the parent's for a window.
  std::size_t stride() const { return stride_; }

  // Premultiplied (r, g, b, a) of a pixel inside the pixmap.
  std::array<std::uint8_t, 4> rgba(std::uint32_t x, std::uint32_t y) const;
  void fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
  // Fills the pixels of [x, x + width) x [y, y + height), which must lie inside the pixmap.
  void fill_area(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height, std::uint8_t r,
                 std::uint8_t g, std::uint8_t b, std::uint8_t a);
  // Copies `source` whole to (x, y); it must fit inside the pixmap.
  void copy_from(const Pixmap& source, std::uint32_t x, std::uint32_t y);
  // Copies the `width` x `height` pixels of `source` from (sx, sy) to (x, y); both areas must fit.
  void copy_area(const Pixmap& source, std::uint32_t sx, std::uint32_t sy, std::uint32_t width, std::uint32_t height,
                 std::uint32_t x, std::uint32_t y);

  // Records drawing into `tiles` (the pixmap's size, outliving it): every drawing routine of the canvas, and
  // the methods above, report the pixels they may change; code writing through `data` calls `touch` itself.
  // Windows of the pixmap report into the same tiles; a copy reports nowhere.
  void track_touches(TouchedTiles* tiles) { touched_ = tiles; }
  // Records that the pixels [x0, x1) x [y0, y1), clipped to the pixmap, may have changed.
  void touch(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    if (touched_) touch_tiles(x0, y0, x1, y1);
  }
  void touch_all() { touch(0, 0, width_, height_); }

 private:
  Pixmap(std::uint32_t width, std::uint32_t height, std::size_t stride, std::uint8_t* pixels);
  void touch_tiles(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);

  std::uint32_t width_;
  std::uint32_t height_;
  std::size_t stride_;
  std::vector<std::uint8_t> data_;  // empty for a window
  std::uint8_t* pixels_;
  TouchedTiles* touched_ = nullptr;
  // Where the pixmap lies in the area of `touched_`.
  std::uint32_t origin_x_ = 0;
  std::uint32_t origin_y_ = 0;
};

// Straight-alpha RGBA, 4 bytes per pixel, rows top to bottom.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> data;
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// 8-bit RGB, 3 bytes per pixel, rows top to bottom.
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> data;
};

// Colours travel as one word with red in the lowest byte, then green, then blue.
constexpr std::uint32_t rgb_word(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) | (static_cast<std::uint32_t>(b) << 16);
}

}  // namespace krev_minimap_renderer
