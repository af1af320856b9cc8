#pragma once
// The display adapters with a Vulkan driver, found without loading any driver code, and their listing.

#include "qh_platform/registry.hpp"
#include "quillhaven_hardening/registry.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillhaven::boot::startup {

using quillhaven_hardening::RegistryError;

struct ProbedAdapter {
  std::optional<std::uint64_t> memory;  // bytes
  std::string description;
  std::filesystem::path icd;  // the Vulkan driver manifest in use
  std::vector<std::filesystem::path> unused_icds;
  bool operator==(const ProbedAdapter&) const = default;
};

inline constexpr const char* kDisplayClassKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}";

// The driver registry's display class: four-digit subkeys with an existing Vulkan manifest and a
// description, in registry order.
[[nodiscard]] std::expected<std::vector<ProbedAdapter>, RegistryError> probe_registry_adapters(
    const qh_platform::Registry& registry);

// Linux: the DRM devices under `drm_root` (/sys/class/drm) whose kernel driver has a Vulkan driver
// manifest in one of `icd_dirs`. A system without DRM devices has no adapters.
[[nodiscard]] std::expected<std::vector<ProbedAdapter>, RegistryError> probe_drm_adapters(
    const std::filesystem::path& drm_root, const std::vector<std::filesystem::path>& icd_dirs);

// This system's adapters.
[[nodiscard]] std::expected<std::vector<ProbedAdapter>, RegistryError> probe_display_adapters();

// The text that --list-gpus prints.
std::string format_adapter_list(std::span<const ProbedAdapter> adapters);

}  // namespace quillhaven::boot::startup
