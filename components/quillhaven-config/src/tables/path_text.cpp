#include "quillhaven_config/tables/path_text.hpp"

#include "krev_core/utf8.hpp"

namespace quillhaven_config::tables {
namespace {

// The last 256 code points of the last private-use plane stand for single bytes.
constexpr char32_t kByteBase = 0x10FF00;

bool stands_for_a_byte(char32_t cp) { return cp >= kByteBase && cp <= kByteBase + 0xFF; }

void append_bytes_escaped(std::string& out, std::string_view bytes) {
  for (const char c : bytes) krev_core::append_utf8(out, kByteBase + static_cast<unsigned char>(c));
}

}  // namespace

std::string path_to_text(const std::filesystem::path& path) {
  const std::string_view bytes = path.native();
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t good = i + krev_core::valid_utf8_prefix(bytes.substr(i));
    // Within the valid run only a character led by F4 can be one of the escape range.
    for (std::size_t at = bytes.find('\xF4', i); at < good; at = bytes.find('\xF4', at)) {
      const krev_core::Utf8Unit unit = krev_core::decode_utf8(bytes, at);
      if (stands_for_a_byte(unit.code_point)) {
        out.append(bytes.substr(i, at - i));
        append_bytes_escaped(out, bytes.substr(at, unit.length));
        i = at + unit.length;
      }
      at += unit.length;
    }
    out.append(bytes.substr(i, good - i));
    if (good == bytes.size()) break;
    const std::uint8_t bad = krev_core::decode_utf8(bytes, good).length;
    append_bytes_escaped(out, bytes.substr(good, bad));
    i = good + bad;
  }
  return out;
}

std::filesystem::path path_from_text(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const krev_core::Utf8Unit unit = krev_core::decode_utf8(text, i);
    if (unit.valid && stands_for_a_byte(unit.code_point)) {
      bytes.push_back(static_cast<char>(unit.code_point - kByteBase));
    } else {
      bytes.append(text.substr(i, unit.length));
    }
    i += unit.length;
  }
  return std::filesystem::path(std::move(bytes));
}

}  // namespace quillhaven_config::tables
