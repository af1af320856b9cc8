#include "dovuzeruro/data/path_table.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dovuzeruro::data {
namespace {

[[noreturn]] void stop(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::abort();
}

}  // namespace

PathTable PathTable::with_capacity(std::size_t paths, std::size_t text_bytes) {
  // Checked before anything is reserved, so a failure leaves nothing behind.
  if (paths >= (std::size_t{1} << 62) - 1 || (paths + 1) * 4 > std::size_t{0x7FFFFFFFFFFFFFFC} ||
      text_bytes > std::size_t{0x7FFFFFFFFFFFFFFF}) {
    stop("capacity overflow");
  }
  PathTable table;
  table.starts_.reserve(paths + 1);
  if (text_bytes != 0) table.bytes_.reserve(text_bytes);
  return table;
}

bool PathTable::fits_more(std::size_t count, std::size_t text_bytes) const {
  const std::uint64_t paths = starts_.size() - 1;
  return count <= kMaxPaths - paths && text_bytes <= kMaxTextBytes - bytes_.size();
}

std::uint32_t PathTable::push(std::string_view text) {
  const std::uint64_t id = starts_.size() - 1;
  if (id >= kMaxPaths) stop("a build addresses far fewer than 4 billion paths");
  if (text.size() > kMaxTextBytes - bytes_.size()) stop("a build's paths are far shorter than 4 GiB in total");
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  return static_cast<std::uint32_t>(id);
}

std::uint32_t PathTable::push_child(std::uint32_t parent, std::string_view name) {
  const auto parent_text = get(parent);
  const std::uint64_t id = starts_.size() - 1;
  if (id >= kMaxPaths) stop("a build addresses far fewer than 4 billion paths");
  if (parent_text.size() + 1 + name.size() > kMaxTextBytes - bytes_.size()) {
    stop("a build's paths are far shorter than 4 GiB in total");
  }
  // The parent's text lies in bytes_ itself, which may move as it grows: copy it by offset afterwards.
  const std::size_t from = starts_[parent];
  const std::size_t at = bytes_.size();
  bytes_.resize(at + parent_text.size() + 1 + name.size());
  std::memmove(bytes_.data() + at, bytes_.data() + from, parent_text.size());
  bytes_[at + parent_text.size()] = '/';
  std::memcpy(bytes_.data() + at + parent_text.size() + 1, name.data(), name.size());
  starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  return static_cast<std::uint32_t>(id);
}

std::string_view PathTable::get(std::uint32_t id) const {
  if (id >= size()) stop("path id out of range");
  return {bytes_.data() + starts_[id], starts_[id + 1] - starts_[id]};
}

void PathTable::shrink_to_fit() {
  bytes_.shrink_to_fit();
  starts_.shrink_to_fit();
}

}  // namespace dovuzeruro::data
