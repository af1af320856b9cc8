#pragma once
// Read-only access to a hierarchical settings store shaped like the Windows registry. Keys are named
// by their full path below a hive ("SOFTWARE\\Classes"); values keep their type and raw bytes (strings
// as UTF-16LE). Linux has no such store: the host implementation fails every call with
// ERROR_CALL_NOT_IMPLEMENTED.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qh_platform {

enum class RegistryHive { LocalMachine, CurrentUser };

// A Windows status code ("win32 status {}").
using Win32Status = std::uint32_t;
inline constexpr Win32Status kErrorFileNotFound = 2;
inline constexpr Win32Status kErrorCallNotImplemented = 120;

inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegQword = 11;

struct RegistryValue {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // Whether the key can be opened for reading.
  [[nodiscard]] virtual std::expected<void, Win32Status> open_key(RegistryHive hive, const std::string& path) const = 0;
  // The names of the key's direct subkeys.
  [[nodiscard]] virtual std::expected<std::vector<std::string>, Win32Status> enum_subkeys(
      RegistryHive hive, const std::string& path) const = 0;
  // One value of the key; the name "" is the key's default value. None when absent or unreadable.
  virtual std::optional<RegistryValue> query_value(RegistryHive hive, const std::string& path,
                                                   const std::string& name) const = 0;
  // Expands %NAME% references; unknown names stay as written.
  virtual std::string expand_environment_strings(const std::string& text) const = 0;
};

std::unique_ptr<Registry> make_host_registry();

// An in-memory registry for tests.
class FakeRegistry final : public Registry {
 public:
  void add_key(RegistryHive hive, const std::string& path);
  void set_value(RegistryHive hive, const std::string& path, const std::string& name, RegistryValue value);
  // REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ from UTF-8 texts, NUL-terminated as Windows stores them.
  void set_strings(RegistryHive hive, const std::string& path, const std::string& name, std::uint32_t type,
                   const std::vector<std::string>& texts);
  void set_dword(RegistryHive hive, const std::string& path, const std::string& name, std::uint32_t value);
  void set_qword(RegistryHive hive, const std::string& path, const std::string& name, std::uint64_t value);
  void fail_open(RegistryHive hive, const std::string& path, Win32Status status);
  void fail_enum(RegistryHive hive, const std::string& path, Win32Status status);
  void set_env(const std::string& name, const std::string& value);

  [[nodiscard]] std::expected<void, Win32Status> open_key(RegistryHive hive, const std::string& path) const override;
  [[nodiscard]] std::expected<std::vector<std::string>, Win32Status> enum_subkeys(
      RegistryHive hive, const std::string& path) const override;
  std::optional<RegistryValue> query_value(RegistryHive hive, const std::string& path,
                                           const std::string& name) const override;
  std::string expand_environment_strings(const std::string& text) const override;

 private:
  using KeyId = std::pair<RegistryHive, std::string>;
  struct Key {
    std::vector<std::string> subkeys;  // in insertion order
    std::map<std::string, RegistryValue> values;
    std::optional<Win32Status> open_failure;
    std::optional<Win32Status> enum_failure;
  };
  Key& key(RegistryHive hive, const std::string& path);
  std::map<KeyId, Key> keys_;
  std::map<std::string, std::string> env_;
};

}  // namespace qh_platform
