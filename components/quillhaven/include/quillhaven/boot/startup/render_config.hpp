#pragma once
// The render configuration: which GPU back ends the window's renderer may use and on which adapter.

#include "quillhaven/boot/startup/adapters.hpp"
#include "quillhaven/boot/startup/cli.hpp"
#include "quillhaven/boot/startup/render_mode.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::boot::startup {

struct RenderCliOptions {
  std::optional<std::string> gpu_adapter;
  bool cpu_renderer = false;
  bool gpu_safe_mode = false;
  static RenderCliOptions from(const Cli& cli) { return {cli.gpu_adapter, cli.cpu_renderer, cli.gpu_safe_mode}; }
  bool forces_configuration() const { return cpu_renderer || gpu_safe_mode || gpu_adapter.has_value(); }
};

struct AdapterSelection {
  enum class Kind { Enumerate, Pinned, Cpu };
  Kind kind = Kind::Enumerate;
  std::string adapter;        // Pinned: the adapter's description
  std::filesystem::path icd;  // Pinned: its Vulkan driver manifest
  bool operator==(const AdapterSelection&) const = default;
};
// Enumerate, Cpu, or Pinned { adapter: AdapterDescription("..."), icd: "..." }.
std::string debug_string(const AdapterSelection& selection);

enum class GpuBackend { Vulkan, Dx12 };
struct BackendChoice {
  std::optional<GpuBackend> only;  // none: the GPU layer's default set
  bool operator==(const BackendChoice&) const = default;
};
// Only(Vulkan), Only(Dx12) or Default.
std::string debug_string(const BackendChoice& choice);

struct RenderConfig {
  AdapterSelection adapter;
  BackendChoice backends;
  RenderMode mode = RenderMode::PinnedVulkan;
  bool operator==(const RenderConfig&) const = default;
};

// A probed adapter pinned to a back end and render mode.
using AdapterChoice = RenderConfig;

// The adapters, in the order given, whose description lowercased (Unicode) contains `requested`, which the
// caller lowercased the same way; an empty name matches every adapter.
std::vector<std::reference_wrapper<const ProbedAdapter>> adapters_matching(std::span<const ProbedAdapter> adapters,
                                                                           std::string_view requested);
AdapterChoice adapter_choice(const ProbedAdapter& adapter, GpuBackend backend, RenderMode mode);

struct AdapterSelectionError {
  enum class Kind { NoMatch, Ambiguous };
  Kind kind = Kind::NoMatch;
  std::string name;                       // as typed
  std::vector<std::string> descriptions;  // all adapters (NoMatch) or the matches (Ambiguous)

  std::string to_string() const;
};

// Adapters with a known memory first, larger first; then by description. Stable.
std::vector<ProbedAdapter> rank_adapters(std::span<const ProbedAdapter> adapters);

[[nodiscard]] std::expected<RenderConfig, AdapterSelectionError> resolve_render_config(
    std::span<const ProbedAdapter> adapters, const RenderCliOptions& options, RenderMode mode);

// This platform has no Direct3D 12: a hardware mode that needs it falls to the next rung (logged);
// the software rasteriser stands in for the CPU mode.
RenderConfig fit_render_config_to_platform(RenderConfig config, std::span<const ProbedAdapter> adapters,
                                           const RenderCliOptions& options);

enum class DeviceType { DiscreteGpu, IntegratedGpu, VirtualGpu, Cpu, Other };
enum class OfferedBackend { Vulkan, Metal, Dx12, Gl, Other };

// An adapter that the GPU layer offers for the window.
struct OfferedAdapter {
  std::string name;
  DeviceType type = DeviceType::Other;
  OfferedBackend backend = OfferedBackend::Other;
  bool can_present = true;
};

// Index of the chosen offered adapter, or the error text that fails the renderer's start.
[[nodiscard]] std::expected<std::size_t, std::string> select_native_adapter(const AdapterSelection& selection,
                                                                            std::span<const OfferedAdapter> offered,
                                                                            bool has_surface);

// What the window's renderer is started with.
struct GpuOptions {
  BackendChoice backends;
  bool software_rasteriser = false;
  std::function<std::expected<std::size_t, std::string>(std::span<const OfferedAdapter>, bool)> select_adapter;
};

// Restricts the back ends, sets the Vulkan loader variables for a pinned adapter (removes them
// otherwise) and installs the adapter selector.
void apply_render_config(const RenderConfig& config, GpuOptions& options);

}  // namespace quillhaven::boot::startup
