/*
 * Holds 4-byte pixel buffers together with a coarse grid of tiles recording where they were
 * written. Fills and copies report their rectangle before writing, and a window shifts it by its
 * origin so that marks land in the outermost pixmap's coordinates. Windows borrow both pixels and
 * tile record from their parent, which must outlive them. The tile set also keeps a row range
 * enclosing its marks, which lets merging, testing and clearing skip the other rows.
 */
#include "krev_minimap_renderer/canvas/pixmap.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "pixel_order.hpp"

namespace krev_minimap_renderer {

// Tile counts round up so that a partial tile at the right or bottom edge has its own mark.
// Starting first_row_ at rows_ makes the first std::min take whichever row is marked.
TouchedTiles::TouchedTiles(std::uint32_t width, std::uint32_t height)
    : width_(width),
      height_(height),
      columns_((width + kTile - 1) / kTile),
      rows_((height + kTile - 1) / kTile),
      marked_(static_cast<std::size_t>(columns_) * rows_, 0),
      first_row_(rows_) {}

void TouchedTiles::mark_here(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  x0 = std::max<std::int64_t>(x0, 0);
  y0 = std::max<std::int64_t>(y0, 0);
  x1 = std::min<std::int64_t>(x1, width_);
  y1 = std::min<std::int64_t>(y1, height_);
  if (x0 >= x1 || y0 >= y1) return;
  // The clipping above makes the unsigned casts valid, and the empty test keeps x1 - 1 from going
  // negative. Dividing the last pixel rather than the end keeps the next tile unmarked: x1 = kTile
  // gives c1 = 1, x1 = kTile + 1 gives 2.
  const auto c0 = static_cast<std::uint32_t>(x0) / kTile, c1 = static_cast<std::uint32_t>(x1 - 1) / kTile + 1;
  const auto r0 = static_cast<std::uint32_t>(y0) / kTile, r1 = static_cast<std::uint32_t>(y1 - 1) / kTile + 1;
  for (std::uint32_t r = r0; r < r1; ++r)
    std::memset(marked_.data() + static_cast<std::size_t>(r) * columns_ + c0, 1, c1 - c0);
  first_row_ = std::min(first_row_, r0);
  end_row_ = std::max(end_row_, r1);
  // c1 is exclusive, so this counts calls whose box reaches the watched column or beyond, once per
  // call however many tiles it covers.
  if (c1 > watched_column_) ++watched_marks_;
}

// Marks from `column` rightwards change owner; grids of different size move nothing. This set's
// row range stays as it was, so it bounds the marks without being tight.
void TouchedTiles::move_columns_into(std::uint32_t column, TouchedTiles& into) {
  if (into.columns_ != columns_ || into.rows_ != rows_) return;
  for (std::uint32_t r = first_row_; r < end_row_; ++r) {
    const std::size_t at = static_cast<std::size_t>(r) * columns_;
    for (std::uint32_t c = column; c < columns_; ++c) {
      if (!marked_[at + c]) continue;
      marked_[at + c] = 0;
      into.marked_[at + c] = 1;
      into.first_row_ = std::min(into.first_row_, r);
      into.end_row_ = std::max(into.end_row_, r + 1);
    }
  }
}

// Union of two sets. Tiles of different grids cannot be matched, so that case marks everything
// rather than lose a change.
void TouchedTiles::add(const TouchedTiles& other) {
  if (other.columns_ != columns_ || other.rows_ != rows_) {
    mark_all();
    return;
  }
  // Eight marks at a time: the rows of marks lie one after another.
  const std::size_t begin = static_cast<std::size_t>(other.first_row_) * columns_;
  // An empty set has first_row_ = rows_ and end_row_ = 0; the max makes end equal begin, so
  // neither loop runs.
  const std::size_t end = static_cast<std::size_t>(std::max(other.end_row_, other.first_row_)) * columns_;
  std::size_t at = begin;
  for (; at + 8 <= end; at += 8) {
    std::uint64_t mine = 0, theirs = 0;
    // memcpy reads the eight bytes at any alignment, and an OR carries nothing from one mark into
    // the next.
    std::memcpy(&mine, marked_.data() + at, 8);
    std::memcpy(&theirs, other.marked_.data() + at, 8);
    mine |= theirs;
    std::memcpy(marked_.data() + at, &mine, 8);
  }
  for (; at < end; ++at) marked_[at] |= other.marked_[at];
  if (!other.any()) return;
  first_row_ = std::min(first_row_, other.first_row_);
  end_row_ = std::max(end_row_, other.end_row_);
}

void TouchedTiles::remove(const TouchedTiles& other) {
  if (other.columns_ != columns_ || other.rows_ != rows_) return;
  const std::size_t begin = static_cast<std::size_t>(std::max(first_row_, other.first_row_)) * columns_;
  const std::size_t end = static_cast<std::size_t>(std::min(end_row_, other.end_row_)) * columns_;
  // The negation gives 0 or 1, so a mark of 1 survives only where the other set has 0.
  for (std::size_t at = begin; at < end; ++at) marked_[at] &= static_cast<std::uint8_t>(!other.marked_[at]);
  // The rows holding marks shrink to those that still do.
  const auto empty = [&](std::uint32_t row) {
    const std::uint8_t* marks = marked_.data() + static_cast<std::size_t>(row) * columns_;
    return std::all_of(marks, marks + columns_, [](std::uint8_t m) { return m == 0; });
  };
  while (first_row_ < end_row_ && empty(first_row_)) ++first_row_;
  while (end_row_ > first_row_ && empty(end_row_ - 1)) --end_row_;
  // Back to the empty form. Left at 3 and 3, a later mark in row 5 would give the range 3 to 6
  // instead of 5 to 6.
  if (first_row_ >= end_row_) {
    first_row_ = rows_;
    end_row_ = 0;
  }
}

// Without a common grid, two sets that both hold marks count as meeting.
bool TouchedTiles::meets(const TouchedTiles& other) const {
  if (other.columns_ != columns_ || other.rows_ != rows_) return any() && other.any();
  const std::size_t begin = static_cast<std::size_t>(std::max(first_row_, other.first_row_)) * columns_;
  const std::size_t end = static_cast<std::size_t>(std::min(end_row_, other.end_row_)) * columns_;
  for (std::size_t at = begin; at < end; ++at) {
    if (marked_[at] & other.marked_[at]) return true;
  }
  return false;
}

// Takes pixels but answers by tile: a mark made elsewhere in a tile the box touches also counts.
bool TouchedTiles::any_in(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) const {
  x1 = std::min(x1, width_);
  y1 = std::min(y1, height_);
  if (x0 >= x1 || y0 >= y1) return false;
  const std::uint32_t c0 = x0 / kTile, c1 = (x1 - 1) / kTile + 1;
  const std::uint32_t r0 = std::max(y0 / kTile, first_row_), r1 = std::min((y1 - 1) / kTile + 1, end_row_);
  for (std::uint32_t r = r0; r < r1; ++r) {
    // The search is for the byte 1 exactly, so code that sets marks must store 1 and not just any
    // nonzero value.
    if (std::memchr(marked_.data() + static_cast<std::size_t>(r) * columns_ + c0, 1, c1 - c0)) return true;
  }
  return false;
}

// Only rows inside the range are zeroed, so whatever sets a mark must widen the range too, or the
// mark would outlive the clear.
void TouchedTiles::clear() {
  if (!any()) return;
  std::memset(marked_.data() + static_cast<std::size_t>(first_row_) * columns_, 0,
              static_cast<std::size_t>(end_row_ - first_row_) * columns_);
  first_row_ = rows_;
  end_row_ = 0;
}

// Owned pixels start as transparent black with no padding between rows. pixels_ is taken from
// data_, which therefore has to be declared before it.
Pixmap::Pixmap(std::uint32_t width, std::uint32_t height)
    : width_(width),
      height_(height),
      stride_(static_cast<std::size_t>(width) * 4),
      data_(static_cast<std::size_t>(width) * height * 4, 0),
      pixels_(data_.data()) {}

// Borrows the caller's memory. data_ stays empty, which is how assignment and moving tell a window
// from an owner.
Pixmap::Pixmap(std::uint32_t width, std::uint32_t height, std::size_t stride, std::uint8_t* pixels)
    : width_(width), height_(height), stride_(stride), pixels_(pixels) {}

// Takes size and pixels only: a copy of a window owns tightly packed rows, whatever the stride of
// the source.
Pixmap::Pixmap(const Pixmap& other) : Pixmap(other.width_, other.height_) { copy_from(other, 0, 0); }

Pixmap& Pixmap::operator=(const Pixmap& other) {
  if (this == &other) return *this;
  // The same size of owned pixels keeps its buffer; anything else (a window included) becomes an owned copy.
  if (data_.empty() || width_ != other.width_ || height_ != other.height_) *this = Pixmap(other.width_, other.height_);
  // When the buffer was kept, touched_ was kept with it, so the copy is reported there.
  copy_from(other, 0, 0);
  return *this;
}

// Moving a vector hands over its buffer, so windows onto the pixels stay valid. An empty data_
// after the move means a window, whose borrowed pointer is taken instead.
Pixmap::Pixmap(Pixmap&& other) noexcept
    : width_(other.width_),
      height_(other.height_),
      stride_(other.stride_),
      data_(std::move(other.data_)),
      pixels_(data_.empty() ? other.pixels_ : data_.data()),
      touched_(other.touched_),
      origin_x_(other.origin_x_),
      origin_y_(other.origin_y_) {
  other.touched_ = nullptr;
  other.width_ = other.height_ = 0;
  other.stride_ = 0;
  other.pixels_ = other.data_.data();
}

// Releases the buffer held before, so windows onto this pixmap's old pixels must no longer be
// used.
Pixmap& Pixmap::operator=(Pixmap&& other) noexcept {
  if (this == &other) return *this;
  width_ = other.width_;
  height_ = other.height_;
  stride_ = other.stride_;
  data_ = std::move(other.data_);
  // Must follow the move of data_, since it tests and points into the new buffer.
  pixels_ = data_.empty() ? other.pixels_ : data_.data();
  touched_ = other.touched_;
  origin_x_ = other.origin_x_;
  origin_y_ = other.origin_y_;
  other.touched_ = nullptr;
  other.width_ = other.height_ = 0;
  other.stride_ = 0;
  other.data_.clear();
  other.pixels_ = other.data_.data();
  return *this;
}

// The rectangle must lie inside the parent; nothing is clipped here. Origins add up through
// nesting: a window at (10, 20) in one at (100, 0) has origin (110, 20).
Pixmap Pixmap::window(Pixmap& parent, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  Pixmap out(width, height, parent.stride_, parent.pixels_ + static_cast<std::size_t>(y) * parent.stride_ + x * 4);
  out.touched_ = parent.touched_;
  out.origin_x_ = parent.origin_x_ + x;
  out.origin_y_ = parent.origin_y_ + y;
  return out;
}

// Needs a non-null touched_. Clipping comes before the shift so that overhang does not mark a
// window's neighbours: at origin 100 and width 50, columns 40 to 60 become 140 to 150.
void Pixmap::touch_tiles(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  x0 = std::max<std::int64_t>(x0, 0);
  y0 = std::max<std::int64_t>(y0, 0);
  x1 = std::min<std::int64_t>(x1, width_);
  y1 = std::min<std::int64_t>(y1, height_);
  if (x0 < x1 && y0 < y1) touched_->mark(x0 + origin_x_, y0 + origin_y_, x1 + origin_x_, y1 + origin_y_);
}

std::array<std::uint8_t, 4> Pixmap::rgba(std::uint32_t x, std::uint32_t y) const {
  const std::uint8_t* p = pixels_ + static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x) * 4;
  return {p[kR], p[kG], p[kB], p[kA]};
}

void Pixmap::fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  fill_area(0, 0, width_, height_, r, g, b, a);
}

// Stores the colour without blending, alpha included. Only the touch report is clipped, so the
// rectangle itself must fit the pixmap.
void Pixmap::fill_area(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height, std::uint8_t r,
                       std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  std::array<std::uint8_t, 4> pixel{};
  pixel[kR] = r;
  pixel[kG] = g;
  pixel[kB] = b;
  pixel[kA] = a;
  std::uint32_t word = 0;
  std::memcpy(&word, pixel.data(), 4);
  // The sums are widened first, so x + width cannot wrap at 32 bits.
  touch(x, y, static_cast<std::int64_t>(x) + width, static_cast<std::int64_t>(y) + height);
  const std::size_t bytes = static_cast<std::size_t>(width) * 4;
  for (std::uint32_t row = 0; row < height; ++row) {
    std::uint8_t* line = pixels_ + static_cast<std::size_t>(y + row) * stride_ + static_cast<std::size_t>(x) * 4;
    // One 32-bit store per pixel lets the compiler write whole vectors.
    for (std::size_t i = 0; i < bytes; i += 4) std::memcpy(line + i, &word, 4);
  }
}

void Pixmap::copy_from(const Pixmap& source, std::uint32_t x, std::uint32_t y) {
  copy_area(source, 0, 0, source.width_, source.height_, x, y);
}

// Both areas must fit their pixmaps and must not overlap in memory, as memcpy requires. Rows go
// one by one because the strides may differ.
void Pixmap::copy_area(const Pixmap& source, std::uint32_t sx, std::uint32_t sy, std::uint32_t width,
                       std::uint32_t height, std::uint32_t x, std::uint32_t y) {
  const std::size_t bytes = static_cast<std::size_t>(width) * 4;
  if (bytes == 0) return;
  touch(x, y, static_cast<std::int64_t>(x) + width, static_cast<std::int64_t>(y) + height);
  for (std::uint32_t row = 0; row < height; ++row) {
    std::memcpy(pixels_ + static_cast<std::size_t>(y + row) * stride_ + static_cast<std::size_t>(x) * 4,
                source.pixels_ + static_cast<std::size_t>(sy + row) * source.stride_ + static_cast<std::size_t>(sx) * 4,
                bytes);
  }
}

}  // namespace krev_minimap_renderer
