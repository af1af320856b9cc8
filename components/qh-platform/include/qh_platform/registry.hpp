#pragma once
// Read-only access to a hierarchical settings store shaped like the Windows registry.
// Linux has no such store: the host implementation answers "not available on this platform".

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qh_platform {

enum class RegistryHive { LocalMachine, CurrentUser };

enum class RegistryError { NotAvailable, NotFound, WrongType };
std::string to_string(RegistryError error);

class Registry {
 public:
  virtual ~Registry() = default;
  virtual std::expected<std::vector<std::string>, RegistryError> subkeys(RegistryHive hive,
                                                                          const std::string& key) const = 0;
  virtual std::expected<std::string, RegistryError> read_string(RegistryHive hive, const std::string& key,
                                                                const std::string& value) const = 0;
  virtual std::expected<std::uint64_t, RegistryError> read_number(RegistryHive hive, const std::string& key,
                                                                  const std::string& value) const = 0;
};

std::unique_ptr<Registry> make_host_registry();

// An in-memory registry for tests: keys use "\\" separators, values are strings or numbers.
class FakeRegistry final : public Registry {
 public:
  void set(RegistryHive hive, const std::string& key, const std::string& value, std::string data);
  void set(RegistryHive hive, const std::string& key, const std::string& value, std::uint64_t data);

  std::expected<std::vector<std::string>, RegistryError> subkeys(RegistryHive hive,
                                                                  const std::string& key) const override;
  std::expected<std::string, RegistryError> read_string(RegistryHive hive, const std::string& key,
                                                        const std::string& value) const override;
  std::expected<std::uint64_t, RegistryError> read_number(RegistryHive hive, const std::string& key,
                                                          const std::string& value) const override;

 private:
  struct Value {
    bool is_number = false;
    std::string text;
    std::uint64_t number = 0;
  };
  // (hive, key) -> value name -> value
  std::map<std::pair<RegistryHive, std::string>, std::map<std::string, Value>> keys_;
};

}  // namespace qh_platform
