/*
 * Reads a binary gettext catalogue of either byte order into a map from message id to translation,
 * and answers lookups from that map. Parsing copies the strings, so the input bytes may be
 * released afterwards.
 */
#include "dovuzeruro/gettext/catalog.hpp"
#include "krev_core/try.hpp"

#include <cstring>

namespace dovuzeruro::gettext {

std::expected<MessageCatalog, std::string> MessageCatalog::from_mo_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 28) return std::unexpected("message catalogue shorter than its header");
  // Does no bounds check; each caller must first make sure that four bytes exist at the offset.
  auto u32 = [&](std::size_t at, bool big) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint32_t b = bytes[at + static_cast<std::size_t>(i)];
      v |= big ? b << (8 * (3 - i)) : b << (8 * i);
    }
    return v;
  };
  bool big = false;
  if (u32(0, false) == 0x950412DEU) {
    big = false;
  } else if (u32(0, true) == 0x950412DEU) {
    big = true;
  } else {
    return std::unexpected("not a message catalogue (bad magic)");
  }
  const std::uint64_t count = u32(8, big);
  const std::uint64_t ids_at = u32(12, big);
  const std::uint64_t strs_at = u32(16, big);
  // The sums are 64-bit, so 32-bit header fields cannot wrap around and slip past the comparison.
  // Each table entry takes 8 bytes: length, then offset.
  if (ids_at + count * 8 > bytes.size() || strs_at + count * 8 > bytes.size()) {
    return std::unexpected("message catalogue tables exceed the file");
  }
  auto string_at = [&](std::uint64_t table, std::uint64_t i) -> std::expected<std::string_view, std::string> {
    const std::uint64_t length = u32(static_cast<std::size_t>(table + i * 8), big);
    const std::uint64_t offset = u32(static_cast<std::size_t>(table + i * 8 + 4), big);
    if (offset + length > bytes.size()) return std::unexpected("message catalogue string exceeds the file");
    std::string_view s(reinterpret_cast<const char*>(bytes.data() + offset), static_cast<std::size_t>(length));
    // Plural forms follow the first text after a NUL.
    return s.substr(0, s.find('\0'));
  };
  MessageCatalog catalog;
  catalog.messages_.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    auto id = KREV_TRY(string_at(ids_at, i));
    auto str = KREV_TRY(string_at(strs_at, i));
    if (id.empty()) continue;  // the catalogue's own header
    // If an id occurs twice, the later entry wins.
    catalog.messages_.insert_or_assign(std::string(id), std::string(str));
  }
  return catalog;
}

MessageCatalog MessageCatalog::from_map(std::unordered_map<std::string, std::string> messages) {
  MessageCatalog catalog;
  for (auto& [k, v] : messages) catalog.messages_.emplace(k, std::move(v));
  return catalog;
}

// An unknown id comes back as its own text. The view then borrows from the caller's argument,
// otherwise from the catalogue, so it must not outlive either.
std::string_view MessageCatalog::gettext(std::string_view id) const {
  auto it = messages_.find(id);
  return it == messages_.end() ? id : std::string_view(it->second);
}

}  // namespace dovuzeruro::gettext
