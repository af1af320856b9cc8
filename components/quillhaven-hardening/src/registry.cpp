#include "quillhaven_hardening/registry.hpp"

#include "qh_platform/utf16.hpp"

namespace quillhaven_hardening {

std::string win32_status_text(Win32Status status) { return "win32 status " + std::to_string(status); }

std::string RegistryError::to_string() const {
  const char* lead = kind == Kind::OpenKey ? "failed to open registry key " : "failed to enumerate subkeys of ";
  return lead + key_path + ": " + win32_status_text(win32_status);
}

std::expected<std::vector<std::string>, RegistryError> list_subkeys(const qh_platform::Registry& registry,
                                                                    RegistryHive hive, const std::string& path) {
  if (auto opened = registry.open_key(hive, path); !opened) {
    return std::unexpected(RegistryError{RegistryError::Kind::OpenKey, path, opened.error()});
  }
  auto names = registry.enum_subkeys(hive, path);
  if (!names) return std::unexpected(RegistryError{RegistryError::Kind::EnumerateSubkeys, path, names.error()});
  return std::move(*names);
}

std::vector<std::string> read_registry_strings(const qh_platform::Registry& registry, RegistryHive hive,
                                               const std::string& path, const std::string& name) {
  auto value = registry.query_value(hive, path, name);
  if (!value) return {};
  std::vector<std::string> out;
  std::u16string piece;
  auto flush = [&] {
    if (piece.empty()) return;
    auto text = qh_platform::utf16_to_utf8(piece);
    if (value->type == qh_platform::kRegExpandSz) text = registry.expand_environment_strings(text);
    out.push_back(std::move(text));
    piece.clear();
  };
  // An odd last byte is not a whole unit and is dropped.
  for (std::size_t i = 0; i + 1 < value->data.size(); i += 2) {
    const auto unit = static_cast<char16_t>(value->data[i] | (value->data[i + 1] << 8));
    if (unit == 0) {
      flush();
    } else {
      piece += unit;
    }
  }
  flush();
  return out;
}

}  // namespace quillhaven_hardening
