/*
 * Finds display adapters that have a Vulkan driver manifest, either from the Windows registry or
 * from Linux's DRM folder, and prints them as text. Both probes fill the same ProbedAdapter: a
 * description, the manifest to use, the manifests left over and the memory if known. An adapter
 * with no manifest is left out, since there would be nothing to pin rendering to. A probe fails
 * only when the list of devices can't be read; trouble with a single device skips it or leaves its
 * memory empty.
 */
#include "quillhaven/boot/startup/adapters.hpp"
#include "krev_core/try.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <map>

namespace quillhaven::boot::startup {
namespace {

namespace fs = std::filesystem;

// An error while checking counts as not existing, so probing never throws here.
bool exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Adapter instances sit under keys such as "0000" and "0001"; other subkeys of the class, such as
// "Properties", are not adapters.
bool is_four_digits(const std::string& name) {
  return name.size() == 4 && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Accepts a QWORD or binary value of at least eight bytes, or a DWORD of at least four. Zero is
// treated as not reported, as is a value of another type or too short.
std::optional<std::uint64_t> memory_of(const std::optional<qh_platform::RegistryValue>& value) {
  if (!value) return std::nullopt;
  int bytes = 0;
  if ((value->type == qh_platform::kRegQword || value->type == qh_platform::kRegBinary) && value->data.size() >= 8) {
    bytes = 8;
  } else if (value->type == qh_platform::kRegDword && value->data.size() >= 4) {
    bytes = 4;
  } else {
    return std::nullopt;
  }
  std::uint64_t memory = 0;
  // The bytes are little-endian, so the loop starts at the last one. A DWORD stored as 00 00 00 80
  // starts at 0x80 and is shifted three times to 0x80000000, which is 2 GiB.
  for (int i = bytes - 1; i >= 0; --i) memory = (memory << 8) | value->data[static_cast<std::size_t>(i)];
  if (memory == 0) return std::nullopt;
  return memory;
}

// A missing file and an empty one both give nullopt.
std::optional<std::string> read_line(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

// The kernel driver's Vulkan driver manifests are named after these stems (Mesa and vendor drivers).
std::vector<std::string> manifest_stems(const std::string& driver) {
  // Order within a list matters: the first stem with a manifest supplies the driver in use, so
  // intel_icd is preferred to intel_hasvk_icd.
  static const std::map<std::string, std::vector<std::string>> kStems = {
      {"i915", {"intel_icd", "intel_hasvk_icd"}},
      {"xe", {"intel_icd"}},
      {"amdgpu", {"radeon_icd", "amd_icd", "amd_pro_icd"}},
      {"radeon", {"radeon_icd"}},
      {"nouveau", {"nouveau_icd"}},
      {"nvidia", {"nvidia_icd"}},
      {"virtio_gpu", {"virtio_icd"}},
      {"msm", {"freedreno_icd"}},
      {"panfrost", {"panfrost_icd"}},
      {"v3d", {"broadcom_icd"}}};
  auto it = kStems.find(driver);
  // An unknown driver gets no stems, so its card ends up without manifests and is skipped.
  return it == kStems.end() ? std::vector<std::string>{} : it->second;
}

// Keys are PCI vendor ids spelled as sysfs prints them, in lower case with the 0x prefix. An
// unknown or missing id becomes "GPU".
std::string vendor_name(const std::string& vendor_id) {
  static const std::map<std::string, std::string> kVendors = {
      {"0x10de", "NVIDIA"}, {"0x1002", "AMD"}, {"0x8086", "Intel"}, {"0x1af4", "Virtio"}, {"0x15ad", "VMware"}};
  auto it = kVendors.find(vendor_id);
  return it == kVendors.end() ? std::string("GPU") : it->second;
}

}  // namespace

std::expected<std::vector<ProbedAdapter>, RegistryError> probe_registry_adapters(
    const qh_platform::Registry& registry) {
  using qh_platform::RegistryHive;
  auto names = KREV_TRY(quillhaven_hardening::list_subkeys(registry, RegistryHive::LocalMachine, kDisplayClassKey));
  std::vector<ProbedAdapter> out;
  for (const auto& name : names) {
    if (!is_four_digits(name)) continue;
    const std::string key = std::string(kDisplayClassKey) + "\\" + name;
    // An instance that can't be opened is skipped, so one locked key doesn't hide the other
    // adapters.
    if (!registry.open_key(RegistryHive::LocalMachine, key)) continue;
    const auto manifests =
        quillhaven_hardening::read_registry_strings(registry, RegistryHive::LocalMachine, key, "VulkanDriverName");
    // A value may name several manifests; the first one present on disk is the one in use.
    auto in_use = std::find_if(manifests.begin(), manifests.end(), [](const std::string& p) { return exists(p); });
    if (in_use == manifests.end()) continue;
    const auto descriptions =
        quillhaven_hardening::read_registry_strings(registry, RegistryHive::LocalMachine, key, "DriverDesc");
    if (descriptions.empty()) continue;
    ProbedAdapter adapter;
    adapter.description = descriptions.front();
    adapter.icd = *in_use;
    // The others are listed as unused whether or not they exist on disk.
    for (auto it = manifests.begin(); it != manifests.end(); ++it) {
      if (it != in_use) adapter.unused_icds.emplace_back(*it);
    }
    adapter.memory =
        memory_of(registry.query_value(RegistryHive::LocalMachine, key, "HardwareInformation.qwMemorySize"));
    out.push_back(std::move(adapter));
  }
  return out;
}

std::expected<std::vector<ProbedAdapter>, RegistryError> probe_drm_adapters(const fs::path& drm_root,
                                                                            const std::vector<fs::path>& icd_dirs) {
  std::error_code ec;
  // No DRM folder means no adapters, which is a success; a folder that exists but can't be listed
  // is an error.
  if (!fs::exists(drm_root, ec)) return std::vector<ProbedAdapter>{};
  std::vector<std::string> cards;
  fs::directory_iterator it(drm_root, ec);
  if (ec) {
    return std::unexpected(RegistryError{RegistryError::Kind::EnumerateSubkeys, drm_root.string(),
                                         static_cast<qh_platform::Win32Status>(ec.value())});
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto name = it->path().filename().string();
    // cardN are the devices; cardN-CONNECTOR are their outputs.
    if (name.starts_with("card") && name.size() > 4 &&
        std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      cards.push_back(name);
    }
  }
  // Comparing length first sorts by number: card2 comes before card10, where plain text order
  // would reverse them.
  std::sort(cards.begin(), cards.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });

  std::vector<fs::path> manifests;
  for (const auto& dir : icd_dirs) {
    std::vector<fs::path> here;
    // A folder that is missing or unreadable adds no more manifests, and the error is cleared so
    // that the next folder is still searched.
    for (fs::directory_iterator m(dir, ec); !ec && m != fs::directory_iterator(); m.increment(ec)) {
      if (m->path().extension() == ".json") here.push_back(m->path());
    }
    ec.clear();
    // Listing order is unspecified, so each folder is sorted; across folders, the order of
    // icd_dirs is kept.
    std::sort(here.begin(), here.end());
    manifests.insert(manifests.end(), here.begin(), here.end());
  }

  std::vector<ProbedAdapter> out;
  for (const auto& card : cards) {
    const auto device = drm_root / card / "device";
    std::string driver;
    std::string pci_id;
    std::ifstream uevent(device / "uevent");
    for (std::string line; std::getline(uevent, line);) {
      // Both prefixes are seven characters long, so "DRIVER=i915" leaves "i915".
      if (line.starts_with("DRIVER=")) driver = line.substr(7);
      if (line.starts_with("PCI_ID=")) pci_id = line.substr(7);
    }
    std::vector<fs::path> own;
    // Stems are the outer loop, so a preferred stem in a later folder beats a lesser stem in an
    // earlier one.
    for (const auto& stem : manifest_stems(driver)) {
      for (const auto& manifest : manifests) {
        const auto file = manifest.filename().string();
        // The dot keeps a longer name from matching: intel_icd.x86_64.json belongs to intel_icd,
        // but intel_icd_other.json does not.
        if (file.starts_with(stem + ".") || file == stem + ".json") own.push_back(manifest);
      }
    }
    // The front and begin() + 1 below need at least one manifest.
    if (own.empty()) continue;
    ProbedAdapter adapter;
    // Gives text such as "Intel i915 (8086:46A6)", the name that --gpu-adapter is matched against.
    adapter.description = vendor_name(read_line(device / "vendor").value_or("")) + " " + driver;
    if (!pci_id.empty()) adapter.description += " (" + pci_id + ")";
    adapter.icd = own.front();
    adapter.unused_icds.assign(own.begin() + 1, own.end());
    // Drivers that don't provide this file leave the memory empty, as do zero and text that stoull
    // rejects.
    if (auto vram = read_line(device / "mem_info_vram_total")) {
      try {
        const auto bytes = std::stoull(*vram);
        if (bytes != 0) adapter.memory = bytes;
      } catch (const std::exception&) {
      }
    }
    out.push_back(std::move(adapter));
  }
  return out;
}

std::expected<std::vector<ProbedAdapter>, RegistryError> probe_display_adapters() {
  return probe_drm_adapters("/sys/class/drm",
                            {"/etc/vulkan/icd.d", "/usr/local/share/vulkan/icd.d", "/usr/share/vulkan/icd.d"});
}

std::string format_adapter_list(std::span<const ProbedAdapter> adapters) {
  if (adapters.empty()) return "No display adapters with a Vulkan driver were found.\n";
  std::string out;
  for (const auto& adapter : adapters) {
    out += adapter.description + "\n";
    if (adapter.memory) {
      // The divisor is 2^30, so 8589934592 bytes print as 8.0 GiB.
      out += fmt::format("  memory: {:.1f} GiB\n", static_cast<double>(*adapter.memory) / 1073741824.0);
    } else {
      out += "  memory: not reported by the driver\n";
    }
    out += "  driver: " + adapter.icd.string() + "\n";
    for (const auto& unused : adapter.unused_icds) out += "  unused: " + unused.string() + "\n";
  }
  return out;
}

}  // namespace quillhaven::boot::startup
