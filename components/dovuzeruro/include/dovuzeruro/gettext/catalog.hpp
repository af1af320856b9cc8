#pragma once
// A compiled gettext message catalogue (.mo) of one language: message id to its first translation.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace dovuzeruro::gettext {

class MessageCatalog {
 public:
  MessageCatalog() = default;
  [[nodiscard]] static std::expected<MessageCatalog, std::string> from_mo_bytes(std::span<const std::uint8_t> bytes);
  static MessageCatalog from_map(std::unordered_map<std::string, std::string> messages);

  // The first translation of `id`, or `id` itself when the catalogue has no entry for it.
  std::string_view gettext(std::string_view id) const;
  std::size_t size() const { return messages_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> messages_;
};

}  // namespace dovuzeruro::gettext
