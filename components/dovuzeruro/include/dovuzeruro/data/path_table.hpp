#pragma once
// The interned path store of one game build: the text of every path back to back, and the offset
// at which each one starts. Path id i spans bytes[starts[i], starts[i + 1]).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace dovuzeruro::data {

class PathTable {
 public:
  // Ids and offsets are 32-bit: at most this many paths, and this many bytes of text in all.
  static constexpr std::uint64_t kMaxPaths = UINT32_MAX;
  static constexpr std::uint64_t kMaxTextBytes = UINT32_MAX;

  // An empty table: starts = [0].
  PathTable() : starts_{0} {}
  PathTable(const PathTable& other);
  PathTable& operator=(const PathTable& other);
  PathTable(PathTable&& other) noexcept;
  PathTable& operator=(PathTable&& other) noexcept;
  ~PathTable() = default;

  // Room for `paths` paths and `text_bytes` bytes of text, so filling that much never regrows.
  // A size that cannot be represented stops the program with "capacity overflow".
  static PathTable with_capacity(std::size_t paths, std::size_t text_bytes);

  // Appends a path and returns its id. Callers that fill a table from file input check the limits
  // first (fits_more); running past them is a programming error and stops the program.
  std::uint32_t push(std::string_view text);
  // Appends the path of `name` below path `parent` ("<parent>/<name>") and returns its id.
  std::uint32_t push_child(std::uint32_t parent, std::string_view name);
  // The text of path id; an id at or above size() stops the program.
  std::string_view get(std::uint32_t id) const {
    if (id >= size()) [[unlikely]]
      out_of_range();
    return {bytes_.get() + starts_[id], starts_[id + 1] - starts_[id]};
  }

  // Whether `count` more paths of `text_bytes` bytes in total still fit the 32-bit offsets and ids.
  bool fits_more(std::size_t count, std::size_t text_bytes) const;

  void shrink_to_fit();

  std::uint32_t size() const { return static_cast<std::uint32_t>(starts_.size() - 1); }
  bool empty() const { return starts_.size() == 1; }
  std::span<const char> bytes() const { return {bytes_.get(), bytes_size_}; }
  std::span<const std::uint32_t> starts() const { return starts_; }
  std::size_t bytes_capacity() const { return bytes_capacity_; }
  std::size_t starts_capacity() const { return starts_.capacity(); }

 private:
  [[noreturn]] static void out_of_range();
  // Room for `more` bytes past the text, keeping it; grows by doubling.
  void reserve_more(std::size_t more);
  void reallocate(std::size_t capacity);

  // Not a vector: appending a path would first zero the bytes it then copies over, and one build appends
  // hundreds of thousands.
  std::unique_ptr<char[]> bytes_;
  std::size_t bytes_size_ = 0;
  std::size_t bytes_capacity_ = 0;
  std::vector<std::uint32_t> starts_;
};

}  // namespace dovuzeruro::data
