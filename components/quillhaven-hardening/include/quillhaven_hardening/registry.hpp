#pragma once
// Registry routines shared by the display-adapter probe and the text-service probe.

#include "qh_platform/registry.hpp"

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace quillhaven_hardening {

using qh_platform::RegistryHive;
using qh_platform::Win32Status;

// "win32 status {}".
std::string win32_status_text(Win32Status status);

// A registry probe that could not open a key or list its subkeys.
struct RegistryError {
  enum class Kind { OpenKey, EnumerateSubkeys };
  Kind kind = Kind::OpenKey;
  std::string key_path;  // without the hive
  Win32Status win32_status = 0;

  // "failed to open registry key {}: {}" or "failed to enumerate subkeys of {}: {}".
  std::string to_string() const;
};

// Opens the key and lists its subkeys, failing with the step that failed.
[[nodiscard]] std::expected<std::vector<std::string>, RegistryError> list_subkeys(const qh_platform::Registry& registry,
                                                                                  RegistryHive hive,
                                                                                  const std::string& path);

// A value as a list of strings: UTF-16 units split at NULs, empty pieces dropped, REG_EXPAND_SZ
// expanded. A missing value gives an empty list.
std::vector<std::string> read_registry_strings(const qh_platform::Registry& registry, RegistryHive hive,
                                               const std::string& path, const std::string& name);

}  // namespace quillhaven_hardening
