/*
 * Keeps many paths back to back in one block of characters, with starts_ holding the offset where
 * each path begins and, last, where the text ends. A path's id is its position in that list, so
 * starts_ has one entry more than there are paths and begins with 0. Pushing "a" and then the
 * child "bc" of id 0 leaves the text "aa/bc" and the starts 0, 1, 5. Growing or shrinking moves
 * the block, which ends the life of views into it; breaking a size limit aborts the process.
 */
#include "dovuzeruro/data/path_table.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace dovuzeruro::data {
namespace {

[[noreturn]] void stop(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::abort();
}

// Paths and names are mostly a few dozen bytes: copied inline, where a call to memcpy would cost more than
// the copy. The ranges do not overlap.
void copy_text(char* to, const char* from, std::size_t n) {
  if (n > 32) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    // Two windows that may overlap cover the range: for n = 20, bytes 0 to 15 and 4 to 19. Fixed
    // sizes let the compiler inline these copies.
    char head[16], tail[16];
    std::memcpy(head, from, 16);
    std::memcpy(tail, from + n - 16, 16);
    std::memcpy(to, head, 16);
    std::memcpy(to + n - 16, tail, 16);
  } else if (n >= 8) {
    char head[8], tail[8];
    std::memcpy(head, from, 8);
    std::memcpy(tail, from + n - 8, 8);
    std::memcpy(to, head, 8);
    std::memcpy(to + n - 8, tail, 8);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

}  // namespace

PathTable::PathTable(const PathTable& other) : starts_(other.starts_) {
  reallocate(other.bytes_size_);
  if (other.bytes_size_ != 0) std::memcpy(bytes_.get(), other.bytes_.get(), other.bytes_size_);
  // Set only now: reallocate copies bytes_size_ bytes out of the old block, and here there is none
  // yet.
  bytes_size_ = other.bytes_size_;
}

PathTable& PathTable::operator=(const PathTable& other) {
  // The copy is built completely before it is moved in, so a failed allocation leaves this table
  // as it was.
  if (this != &other) *this = PathTable(other);
  return *this;
}

// The source ends as an empty table with its single 0 in starts_; without that entry,
// starts_.size() - 1 would wrap around.
PathTable::PathTable(PathTable&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      bytes_size_(std::exchange(other.bytes_size_, 0)),
      bytes_capacity_(std::exchange(other.bytes_capacity_, 0)),
      starts_(std::exchange(other.starts_, {0})) {}

PathTable& PathTable::operator=(PathTable&& other) noexcept {
  if (this == &other) return *this;
  bytes_ = std::move(other.bytes_);
  bytes_size_ = std::exchange(other.bytes_size_, 0);
  bytes_capacity_ = std::exchange(other.bytes_capacity_, 0);
  starts_ = std::exchange(other.starts_, {0});
  return *this;
}

void PathTable::out_of_range() { stop("path id out of range"); }

// The capacity must not be below bytes_size_, as the used text is carried over whole. Capacity 0
// drops the block and leaves a null pointer.
void PathTable::reallocate(std::size_t capacity) {
  std::unique_ptr<char[]> bigger;
  if (capacity != 0) bigger = std::make_unique_for_overwrite<char[]>(capacity);
  if (bytes_size_ != 0) std::memcpy(bigger.get(), bytes_.get(), bytes_size_);
  bytes_ = std::move(bigger);
  bytes_capacity_ = capacity;
}

void PathTable::reserve_more(std::size_t more) {
  if (more <= bytes_capacity_ - bytes_size_) return;
  // Doubling keeps the copying cheap over many pushes: with 90 of 100 bytes used, 20 more give a
  // capacity of 200, not 110.
  reallocate(std::max(bytes_size_ + more, 2 * bytes_capacity_));
}

PathTable PathTable::with_capacity(std::size_t paths, std::size_t text_bytes) {
  // Checked before anything is reserved, so a failure leaves nothing behind.
  if (paths >= (std::size_t{1} << 62) - 1 || (paths + 1) * 4 > std::size_t{0x7FFFFFFFFFFFFFFC} ||
      text_bytes > std::size_t{0x7FFFFFFFFFFFFFFF}) {
    stop("capacity overflow");
  }
  PathTable table;
  table.starts_.reserve(paths + 1);
  table.reallocate(text_bytes);
  return table;
}

bool PathTable::fits_more(std::size_t count, std::size_t text_bytes) const {
  const std::uint64_t paths = starts_.size() - 1;
  // Compared by subtraction, so a huge count or length cannot wrap the sum and seem to fit.
  return count <= kMaxPaths - paths && text_bytes <= kMaxTextBytes - bytes_size_;
}

std::uint32_t PathTable::push(std::string_view text) {
  const std::uint64_t id = starts_.size() - 1;
  if (id >= kMaxPaths) stop("a build addresses far fewer than 4 billion paths");
  if (text.size() > kMaxTextBytes - bytes_size_) stop("a build's paths are far shorter than 4 GiB in total");
  reserve_more(text.size());
  if (!text.empty()) std::memcpy(bytes_.get() + bytes_size_, text.data(), text.size());
  bytes_size_ += text.size();
  starts_.push_back(static_cast<std::uint32_t>(bytes_size_));
  return static_cast<std::uint32_t>(id);
}

std::uint32_t PathTable::push_child(std::uint32_t parent, std::string_view name) {
  const auto parent_text = get(parent);
  const std::uint64_t id = starts_.size() - 1;
  if (id >= kMaxPaths) stop("a build addresses far fewer than 4 billion paths");
  const std::size_t length = parent_text.size() + 1 + name.size();
  if (length > kMaxTextBytes - bytes_size_) stop("a build's paths are far shorter than 4 GiB in total");
  // The parent's text lies in bytes_ itself, which may move as it grows: copy it by offset afterwards.
  const std::size_t from = starts_[parent];
  reserve_more(length);
  // Formed after the growth, since an address taken before it could point into the freed block.
  char* const at = bytes_.get() + bytes_size_;
  copy_text(at, bytes_.get() + from, parent_text.size());
  at[parent_text.size()] = '/';
  copy_text(at + parent_text.size() + 1, name.data(), name.size());
  bytes_size_ += length;
  starts_.push_back(static_cast<std::uint32_t>(bytes_size_));
  return static_cast<std::uint32_t>(id);
}

void PathTable::shrink_to_fit() {
  // A block that is exactly full stays where it is; otherwise the text moves.
  if (bytes_capacity_ != bytes_size_) reallocate(bytes_size_);
  starts_.shrink_to_fit();
}

}  // namespace dovuzeruro::data
