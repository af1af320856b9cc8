/*
 * Decides which graphics adapter and backend to use and passes that to the renderer.
 * resolve_render_config combines the command line, the render mode and the probed adapters into a
 * RenderConfig, and fit_render_config_to_platform replaces one that needs Direct3D 12 on real
 * hardware. apply_render_config then sets the Vulkan loader's environment variables and installs a
 * callback. That callback uses select_native_adapter to pick from the adapters the graphics layer
 * really offers, so the probed choice is matched by name at that point.
 */
#include "quillhaven/boot/startup/render_config.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/unicode.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>

namespace quillhaven::boot::startup {
namespace {

std::string join_names(const std::vector<std::string>& names) {
  if (names.empty()) return "none";
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : ", ") + names[i];
  return out;
}

// Leaves the backend unset, which means the default set and no pinned adapter.
RenderConfig enumerate(RenderMode mode) { return {{AdapterSelection::Kind::Enumerate, {}, {}}, {}, mode}; }

// WARP is a Direct3D software adapter, hence the Dx12 backend.
RenderConfig cpu() { return {{AdapterSelection::Kind::Cpu, {}, {}}, {GpuBackend::Dx12}, RenderMode::CpuRenderer}; }

// Lower is better; the rank is the first key when select_native_adapter compares adapters.
int device_rank(DeviceType type) {
  switch (type) {
    case DeviceType::DiscreteGpu: return 0;
    case DeviceType::IntegratedGpu: return 1;
    case DeviceType::VirtualGpu: return 2;
    case DeviceType::Cpu: return 3;
    case DeviceType::Other: break;
  }
  return 4;
}

// Vulkan and Metal share the best rank, and this only decides between adapters of equal device
// rank.
int backend_rank(OfferedBackend backend) {
  switch (backend) {
    case OfferedBackend::Vulkan:
    case OfferedBackend::Metal: return 0;
    case OfferedBackend::Dx12: return 1;
    case OfferedBackend::Gl: return 2;
    case OfferedBackend::Other: break;
  }
  return 3;
}

void set_env(const char* name, const std::string& value) {
  // The last argument replaces an inherited value. A failure aborts, because going on could load a
  // driver other than the chosen one.
  if (::setenv(name, value.c_str(), 1) != 0) std::abort();
}

void unset_env(const char* name) {
  if (::unsetenv(name) != 0) std::abort();
}

}  // namespace

std::string debug_string(const AdapterSelection& selection) {
  switch (selection.kind) {
    case AdapterSelection::Kind::Enumerate: return "Enumerate";
    case AdapterSelection::Kind::Cpu: return "Cpu";
    case AdapterSelection::Kind::Pinned: break;
  }
  return "Pinned { adapter: AdapterDescription(\"" + selection.adapter + "\"), icd: \"" + selection.icd.string() +
         "\" }";
}

std::string debug_string(const BackendChoice& choice) {
  if (!choice.only) return "Default";
  return *choice.only == GpuBackend::Vulkan ? "Only(Vulkan)" : "Only(Dx12)";
}

std::string AdapterSelectionError::to_string() const {
  // NoMatch lists the adapters that could have been named, while the other kind lists only those
  // that matched.
  if (kind == Kind::NoMatch) return "no display adapter matches " + name + ". Available: " + join_names(descriptions);
  return name + " matches more than one display adapter: " + join_names(descriptions);
}

// The request must already be in lower case, because only the description is folded here: "radeon"
// finds "AMD Radeon". An empty request matches every adapter. The references point into the
// caller's adapters, which must outlive the result.
std::vector<std::reference_wrapper<const ProbedAdapter>> adapters_matching(std::span<const ProbedAdapter> adapters,
                                                                           std::string_view requested) {
  std::vector<std::reference_wrapper<const ProbedAdapter>> matches;
  for (const auto& adapter : adapters) {
    if (requested.empty() || krev_core::to_lower_unicode(adapter.description).find(requested) != std::string::npos) {
      matches.emplace_back(adapter);
    }
  }
  return matches;
}

AdapterChoice adapter_choice(const ProbedAdapter& adapter, GpuBackend backend, RenderMode mode) {
  return {{AdapterSelection::Kind::Pinned, adapter.description, adapter.icd}, {backend}, mode};
}

// Adapters with known memory come first, larger before smaller, then by description. Sizes of 8
// GiB, unknown and 16 GiB end up as 16, 8, unknown. The result is a sorted copy, and the input
// keeps its order.
std::vector<ProbedAdapter> rank_adapters(std::span<const ProbedAdapter> adapters) {
  std::vector<ProbedAdapter> ranked(adapters.begin(), adapters.end());
  std::stable_sort(ranked.begin(), ranked.end(), [](const ProbedAdapter& a, const ProbedAdapter& b) {
    if (a.memory.has_value() != b.memory.has_value()) return a.memory.has_value();
    if (a.memory && *a.memory != *b.memory) return *a.memory > *b.memory;
    return a.description < b.description;
  });
  return ranked;
}

// Options are tried in order: the CPU renderer, a named adapter, safe mode, and only then the
// mode. Only a named adapter can produce an error; the other paths end in a usable config.
std::expected<RenderConfig, AdapterSelectionError> resolve_render_config(std::span<const ProbedAdapter> adapters,
                                                                         const RenderCliOptions& options,
                                                                         RenderMode mode) {
  if (options.cpu_renderer) return cpu();
  if (options.gpu_adapter) {
    const auto matches = adapters_matching(adapters, krev_core::to_lower_unicode(*options.gpu_adapter));
    // A named adapter must match exactly once and gets Vulkan whatever the mode says, though the
    // mode is kept in the config.
    if (matches.size() == 1) return adapter_choice(matches.front(), GpuBackend::Vulkan, mode);
    AdapterSelectionError error{AdapterSelectionError::Kind::NoMatch, *options.gpu_adapter, {}};
    if (matches.empty()) {
      for (const auto& adapter : adapters) error.descriptions.push_back(adapter.description);
    } else {
      error.kind = AdapterSelectionError::Kind::Ambiguous;
      for (const ProbedAdapter& adapter : matches) error.descriptions.push_back(adapter.description);
    }
    return std::unexpected(std::move(error));
  }
  if (options.gpu_safe_mode) return enumerate(RenderMode::Unpinned);

  const auto ranked = rank_adapters(adapters);
  // The matches refer into `ranked`, so both must stay in scope until adapter_choice has copied
  // what it needs.
  const auto matching = adapters_matching(ranked, {});
  switch (mode) {
    case RenderMode::PinnedVulkan:
      if (!matching.empty()) return adapter_choice(matching[0], GpuBackend::Vulkan, mode);
      break;
    case RenderMode::PinnedDx12:
      if (!matching.empty()) return adapter_choice(matching[0], GpuBackend::Dx12, mode);
      break;
    case RenderMode::PinnedVulkanAlternate:
      // Takes the second-ranked adapter, so a machine with only one falls through to enumeration.
      if (matching.size() >= 2) return adapter_choice(matching[1], GpuBackend::Vulkan, mode);
      break;
    case RenderMode::UnpinnedHardened: break;
    case RenderMode::Unpinned: return enumerate(RenderMode::Unpinned);
    case RenderMode::CpuRenderer: return cpu();
  }
  // Reached by UnpinnedHardened itself and by the pinned modes when there are too few adapters to
  // pin.
  return enumerate(RenderMode::UnpinnedHardened);
}

RenderConfig fit_render_config_to_platform(RenderConfig config, std::span<const ProbedAdapter> adapters,
                                           const RenderCliOptions& options) {
  // The CPU config also names Dx12 but is let through. The loop ends only because next_safer moves
  // on from a mode that resolves to Dx12.
  while (config.backends.only == GpuBackend::Dx12 && config.adapter.kind != AdapterSelection::Kind::Cpu) {
    const RenderMode next = next_safer(config.mode);
    krev_core::logging::get("quillhaven::boot")
        ->info("Render mode {} needs Direct3D 12, which this platform lacks; trying {}", to_string(config.mode),
               to_string(next));
    RenderCliOptions unforced = options;
    // A named adapter would be resolved before the mode is looked at; with the name cleared, the
    // safer mode decides.
    unforced.gpu_adapter.reset();
    auto resolved = resolve_render_config(adapters, unforced, next);
    if (!resolved) break;  // cannot happen without --gpu-adapter
    config = *resolved;
  }
  return config;
}

// Returns an index into `offered`. The CPU choice has no fallback, while a pinned adapter that
// isn't offered falls back to the best-ranked one.
std::expected<std::size_t, std::string> select_native_adapter(const AdapterSelection& selection,
                                                              std::span<const OfferedAdapter> offered,
                                                              bool has_surface) {
  // Without a surface nothing has to be presented, so each adapter qualifies.
  auto compatible = [&](const OfferedAdapter& a) { return !has_surface || a.can_present; };
  if (selection.kind == AdapterSelection::Kind::Cpu) {
    for (std::size_t i = 0; i < offered.size(); ++i) {
      if (compatible(offered[i]) && offered[i].type == DeviceType::Cpu) return i;
    }
    return std::unexpected(std::string("no CPU (WARP) adapter available"));
  }
  if (selection.kind == AdapterSelection::Kind::Pinned) {
    for (std::size_t i = 0; i < offered.size(); ++i) {
      // The name must be equal in full, unlike the partial, case-blind match used for the command
      // line.
      if (compatible(offered[i]) && offered[i].name == selection.adapter) return i;
    }
  }
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < offered.size(); ++i) {
    if (!compatible(offered[i])) continue;
    // Pairs compare device type first and backend second: a discrete GPU through GL is (0, 2) and
    // beats an integrated one through Vulkan at (1, 0). A tie keeps the earlier adapter.
    if (!best || std::pair(device_rank(offered[i].type), backend_rank(offered[i].backend)) <
                     std::pair(device_rank(offered[*best].type), backend_rank(offered[*best].backend))) {
      best = i;
    }
  }
  if (!best) return std::unexpected(std::string("no compatible graphics adapter is available"));
  return *best;
}

// The variables have to be set before the Vulkan loader reads them. They belong to the whole
// process, and setenv isn't safe while other threads read the environment.
void apply_render_config(const RenderConfig& config, GpuOptions& options) {
  options.backends = config.backends;
  options.software_rasteriser = config.adapter.kind == AdapterSelection::Kind::Cpu;
  if (config.adapter.kind == AdapterSelection::Kind::Pinned) {
    // A path ending in ".." or "." names a folder step, not a file.
    const auto file = config.adapter.icd.filename();
    if (file.empty() || file == "." || file == "..") {
      // There is no file name to filter by, so an inherited filter is cleared to keep it from
      // hiding the driver.
      unset_env("VK_LOADER_DRIVERS_SELECT");
    } else {
      set_env("VK_LOADER_DRIVERS_SELECT", file.string());
    }
    // Both names are set because older Vulkan loaders know only VK_ICD_FILENAMES.
    set_env("VK_DRIVER_FILES", config.adapter.icd.string());
    set_env("VK_ICD_FILENAMES", config.adapter.icd.string());
    // Turns off implicit layers, which other installed programs can add to each Vulkan process.
    set_env("VK_LOADER_LAYERS_DISABLE", "~implicit~");
  } else {
    // Cleared so that inherited values, or those of an earlier pinned config, don't narrow the
    // enumeration.
    for (const char* name :
         {"VK_LOADER_DRIVERS_SELECT", "VK_DRIVER_FILES", "VK_ICD_FILENAMES", "VK_LOADER_LAYERS_DISABLE"}) {
      unset_env(name);
    }
  }
  // The callback keeps its own copy of the selection, so it can run after `config` is gone.
  options.select_adapter = [selection = config.adapter](std::span<const OfferedAdapter> offered, bool has_surface) {
    return select_native_adapter(selection, offered, has_surface);
  };
}

}  // namespace quillhaven::boot::startup
