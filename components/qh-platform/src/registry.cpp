#include "qh_platform/registry.hpp"

namespace qh_platform {
namespace {

class HostRegistry final : public Registry {
 public:
  std::expected<std::vector<std::string>, RegistryError> subkeys(RegistryHive, const std::string&) const override {
    return std::unexpected(RegistryError::NotAvailable);
  }
  std::expected<std::string, RegistryError> read_string(RegistryHive, const std::string&,
                                                        const std::string&) const override {
    return std::unexpected(RegistryError::NotAvailable);
  }
  std::expected<std::uint64_t, RegistryError> read_number(RegistryHive, const std::string&,
                                                          const std::string&) const override {
    return std::unexpected(RegistryError::NotAvailable);
  }
};

}  // namespace

std::string to_string(RegistryError error) {
  switch (error) {
    case RegistryError::NotAvailable: return "not available on this platform";
    case RegistryError::NotFound: return "registry value not found";
    case RegistryError::WrongType: return "registry value has another type";
  }
  return "registry error";
}

std::unique_ptr<Registry> make_host_registry() { return std::make_unique<HostRegistry>(); }

void FakeRegistry::set(RegistryHive hive, const std::string& key, const std::string& value, std::string data) {
  keys_[{hive, key}][value] = Value{false, std::move(data), 0};
}

void FakeRegistry::set(RegistryHive hive, const std::string& key, const std::string& value, std::uint64_t data) {
  keys_[{hive, key}][value] = Value{true, {}, data};
}

std::expected<std::vector<std::string>, RegistryError> FakeRegistry::subkeys(RegistryHive hive,
                                                                              const std::string& key) const {
  const std::string prefix = key + "\\";
  std::vector<std::string> out;
  bool found = false;
  for (const auto& [id, values] : keys_) {
    if (id.first != hive) continue;
    if (id.second == key) found = true;
    if (!id.second.starts_with(prefix)) continue;
    found = true;
    auto rest = id.second.substr(prefix.size());
    auto child = rest.substr(0, rest.find('\\'));
    if (out.empty() || out.back() != child) out.push_back(child);
  }
  if (!found) return std::unexpected(RegistryError::NotFound);
  return out;
}

std::expected<std::string, RegistryError> FakeRegistry::read_string(RegistryHive hive, const std::string& key,
                                                                    const std::string& value) const {
  auto k = keys_.find({hive, key});
  if (k == keys_.end()) return std::unexpected(RegistryError::NotFound);
  auto v = k->second.find(value);
  if (v == k->second.end()) return std::unexpected(RegistryError::NotFound);
  if (v->second.is_number) return std::unexpected(RegistryError::WrongType);
  return v->second.text;
}

std::expected<std::uint64_t, RegistryError> FakeRegistry::read_number(RegistryHive hive, const std::string& key,
                                                                      const std::string& value) const {
  auto k = keys_.find({hive, key});
  if (k == keys_.end()) return std::unexpected(RegistryError::NotFound);
  auto v = k->second.find(value);
  if (v == k->second.end()) return std::unexpected(RegistryError::NotFound);
  if (!v->second.is_number) return std::unexpected(RegistryError::WrongType);
  return v->second.number;
}

}  // namespace qh_platform
