/*
 * Offers two registries behind one interface: a host one that holds nothing and refuses to open or
 * list keys, and an in-memory fake that is filled through its setters. The setters go through
 * key(), which creates a path with its parents, and store values as raw little-endian bytes. The
 * reading methods go through open_key, so a failure planned for a key also stops its listing and
 * its value queries.
 */
#include "qh_platform/registry.hpp"

#include "krev_core/try.hpp"
#include "qh_platform/utf16.hpp"

namespace qh_platform {
namespace {

class HostRegistry final : public Registry {
 public:
  [[nodiscard]] std::expected<void, Win32Status> open_key(RegistryHive, const std::string&) const override {
    return std::unexpected(kErrorCallNotImplemented);
  }
  [[nodiscard]] std::expected<std::vector<std::string>, Win32Status> enum_subkeys(RegistryHive,
                                                                                  const std::string&) const override {
    return std::unexpected(kErrorCallNotImplemented);
  }
  std::optional<RegistryValue> query_value(RegistryHive, const std::string&, const std::string&) const override {
    return std::nullopt;
  }
  // With no variables to look up, the text comes back unexpanded.
  std::string expand_environment_strings(const std::string& text) const override { return text; }
};

// Puts the lowest byte first whatever the machine's own order: 0x0102 with count 4 gives 02 01 00
// 00. A count above 8 would shift past the width of the value.
std::vector<std::uint8_t> le_bytes(std::uint64_t value, int count) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return out;
}

}  // namespace

std::unique_ptr<Registry> make_host_registry() { return std::make_unique<HostRegistry>(); }

// Finds or creates a key. The recursive call inserts parents while `it` is still in use, so keys_
// must keep iterators valid across insertions.
FakeRegistry::Key& FakeRegistry::key(RegistryHive hive, const std::string& path) {
  auto [it, inserted] = keys_.try_emplace({hive, path});
  // Only a new key is entered in its parent, so asking for it again does not list it twice.
  if (inserted) {
    const auto cut = path.rfind('\\');
    if (cut != std::string::npos) {
      // For A\B\C this enters C under A\B, then B under A, and stops at A, which has no backslash.
      auto& parent = key(hive, path.substr(0, cut));
      parent.subkeys.push_back(path.substr(cut + 1));
    }
  }
  return it->second;
}

void FakeRegistry::add_key(RegistryHive hive, const std::string& path) { key(hive, path); }

void FakeRegistry::set_value(RegistryHive hive, const std::string& path, const std::string& name, RegistryValue value) {
  key(hive, path).values[name] = std::move(value);
}

void FakeRegistry::set_strings(RegistryHive hive, const std::string& path, const std::string& name, std::uint32_t type,
                               const std::vector<std::string>& texts) {
  std::u16string units;
  for (const auto& text : texts) {
    units += utf8_to_utf16(text);
    units += u'\0';
  }
  // A list ends with an empty string: "a" and "b" become a, 0, b, 0, 0, which is ten bytes.
  if (type == kRegMultiSz) units += u'\0';
  RegistryValue value{type, {}};
  for (char16_t u : units) {
    value.data.push_back(static_cast<std::uint8_t>(u & 0xFF));
    value.data.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  set_value(hive, path, name, std::move(value));
}

void FakeRegistry::set_dword(RegistryHive hive, const std::string& path, const std::string& name, std::uint32_t value) {
  set_value(hive, path, name, RegistryValue{kRegDword, le_bytes(value, 4)});
}

void FakeRegistry::set_qword(RegistryHive hive, const std::string& path, const std::string& name, std::uint64_t value) {
  set_value(hive, path, name, RegistryValue{kRegQword, le_bytes(value, 8)});
}

void FakeRegistry::fail_open(RegistryHive hive, const std::string& path, Win32Status status) {
  // Planning a failure creates the key if it is absent, and its parents then list it.
  key(hive, path).open_failure = status;
}

void FakeRegistry::fail_enum(RegistryHive hive, const std::string& path, Win32Status status) {
  key(hive, path).enum_failure = status;
}

void FakeRegistry::set_env(const std::string& name, const std::string& value) { env_[name] = value; }

std::expected<void, Win32Status> FakeRegistry::open_key(RegistryHive hive, const std::string& path) const {
  auto it = keys_.find({hive, path});
  if (it == keys_.end()) return std::unexpected(kErrorFileNotFound);
  if (it->second.open_failure) return std::unexpected(*it->second.open_failure);
  return {};
}

std::expected<std::vector<std::string>, Win32Status> FakeRegistry::enum_subkeys(RegistryHive hive,
                                                                                const std::string& path) const {
  // This comes before at(), which throws for an absent key.
  KREV_TRY(open_key(hive, path));
  const auto& k = keys_.at({hive, path});
  if (k.enum_failure) return std::unexpected(*k.enum_failure);
  return k.subkeys;
}

std::optional<RegistryValue> FakeRegistry::query_value(RegistryHive hive, const std::string& path,
                                                       const std::string& name) const {
  // An absent key, a planned open failure and an absent value all give nullopt; the status is
  // dropped here.
  if (!open_key(hive, path)) return std::nullopt;
  const auto& values = keys_.at({hive, path}).values;
  auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

std::string FakeRegistry::expand_environment_strings(const std::string& text) const {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto open = text.find('%', i);
    const auto close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
    if (close == std::string::npos) break;
    out += text.substr(i, open - i);
    const auto name = text.substr(open + 1, close - open - 1);
    if (auto it = env_.find(name); it != env_.end()) {
      out += it->second;
      i = close + 1;
    } else {
      // The closing percent sign is left unread because it may open the next name. In "50%
      // %SystemRoot%" the first pair encloses a space, which is no variable, and the second sign
      // then starts SystemRoot.
      out += text.substr(open, close - open);
      i = close;
    }
  }
  // Copies what follows the last pair, including a single unmatched percent sign.
  out += text.substr(i);
  return out;
}

}  // namespace qh_platform
