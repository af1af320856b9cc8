/*
 * Follows a render configuration from probed adapters to the choice of a native adapter.
 * resolve_render_config combines the ranked adapters, the command line options and the render
 * mode; fit_render_config_to_platform replaces a backend the platform lacks; apply_render_config
 * writes the outcome to environment variables and GpuOptions. The selector then picks from the
 * adapters offered at run time. The tests share a few constant adapters and compare whole
 * configurations, so an unexpected change in any field is noticed.
 */
#include "quillhaven/boot/startup/render_config.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace quillhaven::boot::startup;
using Kind = AdapterSelection::Kind;

// Shifting by 30 turns GiB into bytes, so this is 8 * 2^30 = 8589934592.
const ProbedAdapter k8{std::uint64_t{8} << 30, "NVIDIA GeForce RTX 4070", "/d/nv.json", {}};
const ProbedAdapter k4{std::uint64_t{4} << 30, "AMD Radeon", "/d/amd.json", {}};
const ProbedAdapter kNoMemory{std::nullopt, "Intel UHD", "/d/intel.json", {}};

// Builds the expected value by hand from an adapter's description and manifest path, independently
// of adapter_choice, which is itself checked against it.
RenderConfig pinned(const ProbedAdapter& a, GpuBackend backend, RenderMode mode) {
  return {{Kind::Pinned, a.description, a.icd}, {backend}, mode};
}
// The empty selection means that adapters are enumerated, and the empty backend choice means the
// default backends.
const RenderConfig kEnumerateHardened{{}, {}, RenderMode::UnpinnedHardened};

TEST(RenderConfig, RankingPutsKnownLargerMemoryFirst) {
  const ProbedAdapter same_b{std::uint64_t{4} << 30, "AMD Radeon Pro", "/d/p.json", {}};
  // The adapter of unknown memory comes first on purpose and must end up last. k4 and same_b both
  // have 4 GiB and must keep their probe order.
  const std::vector<ProbedAdapter> adapters{kNoMemory, k4, same_b, k8};
  auto ranked = rank_adapters(adapters);
  std::vector<std::string> names;
  for (const auto& a : ranked) names.push_back(a.description);
  EXPECT_EQ(names, (std::vector<std::string>{"NVIDIA GeForce RTX 4070", "AMD Radeon", "AMD Radeon Pro", "Intel UHD"}));
}

TEST(RenderConfig, ResolvesModesAndOptions) {
  struct Case {
    const char* name;
    std::vector<ProbedAdapter> adapters;
    RenderCliOptions options;
    RenderMode mode;
    RenderConfig expected;
  };
  // The smaller adapter is listed first, so a result of k8 shows that the ranking was applied and
  // not just the first entry taken.
  const std::vector<ProbedAdapter> two{k4, k8};
  const std::vector<ProbedAdapter> one{k4};
  const RenderConfig cpu{{Kind::Cpu, {}, {}}, {GpuBackend::Dx12}, RenderMode::CpuRenderer};
  // The options are, in order, adapter name, CPU renderer and safe mode. CPU comes before the
  // others: "no such" matches nothing, yet causes no error. A name in turn beats safe mode. The
  // alternate mode pins the second adapter in the ranking, and a mode that lacks the adapter it
  // needs falls back to hardened enumeration. An empty name matches every description, which is
  // unambiguous with just one adapter.
  const Case cases[] = {
      {"vulkan", two, {}, RenderMode::PinnedVulkan, pinned(k8, GpuBackend::Vulkan, RenderMode::PinnedVulkan)},
      {"dx12", two, {}, RenderMode::PinnedDx12, pinned(k8, GpuBackend::Dx12, RenderMode::PinnedDx12)},
      {"alternate",
       two,
       {},
       RenderMode::PinnedVulkanAlternate,
       pinned(k4, GpuBackend::Vulkan, RenderMode::PinnedVulkanAlternate)},
      {"alternate of one", one, {}, RenderMode::PinnedVulkanAlternate, kEnumerateHardened},
      {"vulkan of one", one, {}, RenderMode::PinnedVulkan, pinned(k4, GpuBackend::Vulkan, RenderMode::PinnedVulkan)},
      {"vulkan of none", {}, {}, RenderMode::PinnedVulkan, kEnumerateHardened},
      {"dx12 of none", {}, {}, RenderMode::PinnedDx12, kEnumerateHardened},
      {"hardened", two, {}, RenderMode::UnpinnedHardened, kEnumerateHardened},
      {"unpinned", two, {}, RenderMode::Unpinned, {{}, {}, RenderMode::Unpinned}},
      {"cpu mode", two, {}, RenderMode::CpuRenderer, cpu},
      {"cpu flag wins", two, {"no such", true, true}, RenderMode::PinnedVulkan, cpu},
      {"adapter case-insensitive",
       two,
       {"nvidia", false, false},
       RenderMode::PinnedVulkan,
       pinned(k8, GpuBackend::Vulkan, RenderMode::PinnedVulkan)},
      {"adapter over safe mode",
       two,
       {"radeon", false, true},
       RenderMode::PinnedVulkan,
       pinned(k4, GpuBackend::Vulkan, RenderMode::PinnedVulkan)},
      {"empty name, one adapter",
       one,
       {"", false, false},
       RenderMode::PinnedVulkan,
       pinned(k4, GpuBackend::Vulkan, RenderMode::PinnedVulkan)},
      {"safe mode", two, {std::nullopt, false, true}, RenderMode::PinnedVulkan, {{}, {}, RenderMode::Unpinned}},
  };
  for (const auto& c : cases) {
    auto config = resolve_render_config(c.adapters, c.options, c.mode);
    ASSERT_TRUE(config) << c.name << ": " << config.error().to_string();
    EXPECT_EQ(*config, c.expected) << c.name << ": " << debug_string(config->adapter);
  }
}

// A requested name that cannot be resolved is an error, whereas a pinned mode without adapters
// falls back quietly. Names are listed in probe order, so AMD comes before the larger NVIDIA.
TEST(RenderConfig, AdapterNameErrors) {
  const std::vector<ProbedAdapter> two{k4, k8};
  auto none = resolve_render_config({}, {"x", false, false}, RenderMode::PinnedVulkan);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().to_string(), "no display adapter matches x. Available: none");
  auto no_match = resolve_render_config(two, {"Intel", false, false}, RenderMode::PinnedVulkan);
  EXPECT_EQ(no_match.error().to_string(),
            "no display adapter matches Intel. Available: AMD Radeon, NVIDIA GeForce RTX 4070");
  auto several = resolve_render_config(two, {"", false, false}, RenderMode::PinnedVulkan);
  // The message begins with the requested name, which is empty here, hence the leading space.
  EXPECT_EQ(several.error().to_string(), " matches more than one display adapter: AMD Radeon, NVIDIA GeForce RTX 4070");
}

TEST(RenderConfig, AdaptersMatchInProbeOrderWhateverTheCase) {
  // The first two bytes are the UTF-8 form of the capital letter; its lowercase form, used in the
  // request below, differs in the second byte.
  const ProbedAdapter umlaut{std::nullopt, "\xc3\x84RGER GPU", "/d/x.json", {}};  // "ÄRGER"
  const std::vector<ProbedAdapter> adapters{k4, k8, umlaut, kNoMemory};
  const auto names = [&](std::string_view requested) {
    std::vector<std::string> out;
    for (const ProbedAdapter& a : adapters_matching(adapters, requested)) out.push_back(a.description);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(names("nvidia"), V{k8.description});
  EXPECT_EQ(names("\xc3\xa4rger"), V{umlaut.description});  // lowercased beyond ASCII
  // "Intel UHD" is the one description without an r in either case, so it is left out. The results
  // keep the order of the input, not that of the ranking.
  EXPECT_EQ(names("r"), (V{k4.description, k8.description, umlaut.description}));
  EXPECT_EQ(names(""), (V{k4.description, k8.description, umlaut.description, kNoMemory.description}));
  EXPECT_TRUE(names("NVIDIA").empty()) << "the caller lowercases the request";

  EXPECT_EQ(adapter_choice(k8, GpuBackend::Dx12, RenderMode::PinnedDx12),
            pinned(k8, GpuBackend::Dx12, RenderMode::PinnedDx12));
}

TEST(RenderConfig, DebugForms) {
  EXPECT_EQ(debug_string(pinned(k8, GpuBackend::Vulkan, RenderMode::PinnedVulkan).adapter),
            "Pinned { adapter: AdapterDescription(\"NVIDIA GeForce RTX 4070\"), icd: \"/d/nv.json\" }");
  EXPECT_EQ(debug_string(AdapterSelection{}), "Enumerate");
  EXPECT_EQ(debug_string(BackendChoice{GpuBackend::Dx12}), "Only(Dx12)");
  EXPECT_EQ(debug_string(BackendChoice{}), "Default");
}

// On two adapters PinnedDx12 resolves to k8. Without Dx12 the next rung is the Vulkan alternate,
// which takes the second in the ranking, k4. A single adapter has no alternate, so the search
// moves on to hardened enumeration.
TEST(RenderConfig, PlatformWithoutDx12FallsToTheNextRung) {
  const std::vector<ProbedAdapter> two{k4, k8};
  const std::vector<ProbedAdapter> one{k4};
  auto fit = [](std::vector<ProbedAdapter> adapters, RenderMode mode) {
    return fit_render_config_to_platform(resolve_render_config(adapters, {}, mode).value(), adapters, {});
  };
  EXPECT_EQ(fit(two, RenderMode::PinnedDx12), pinned(k4, GpuBackend::Vulkan, RenderMode::PinnedVulkanAlternate));
  EXPECT_EQ(fit(one, RenderMode::PinnedDx12), kEnumerateHardened);
  EXPECT_EQ(fit(two, RenderMode::CpuRenderer).adapter.kind, Kind::Cpu) << "the software rasteriser stands in";
}

// Tells an unset variable from an empty one. The value is copied, because the pointer from getenv
// may become invalid when the environment is changed.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// The calls act on one process environment and one GpuOptions, so their order matters: each later
// step must also clear what the earlier ones left behind.
TEST(RenderConfig, ApplySetsOrRemovesTheLoaderVariables) {
  GpuOptions options;
  apply_render_config(pinned(k4, GpuBackend::Vulkan, RenderMode::PinnedVulkanAlternate), options);
  EXPECT_EQ(env("VK_LOADER_DRIVERS_SELECT"), "amd.json");
  EXPECT_EQ(env("VK_DRIVER_FILES"), "/d/amd.json");
  EXPECT_EQ(env("VK_ICD_FILENAMES"), "/d/amd.json");
  EXPECT_EQ(env("VK_LOADER_LAYERS_DISABLE"), "~implicit~");
  EXPECT_EQ(options.backends, BackendChoice{GpuBackend::Vulkan});

  // The last component of this path is "..", which is no usable file name. The driver filter set
  // by the previous call must therefore be removed, while the full path is still passed on.
  const ProbedAdapter no_file{1, "X", "/d/..", {}};
  apply_render_config(pinned(no_file, GpuBackend::Dx12, RenderMode::PinnedDx12), options);
  EXPECT_EQ(env("VK_LOADER_DRIVERS_SELECT"), std::nullopt);
  EXPECT_EQ(env("VK_DRIVER_FILES"), "/d/..");

  apply_render_config({{}, {}, RenderMode::Unpinned}, options);
  for (auto name : {"VK_LOADER_DRIVERS_SELECT", "VK_DRIVER_FILES", "VK_ICD_FILENAMES", "VK_LOADER_LAYERS_DISABLE"}) {
    EXPECT_EQ(env(name), std::nullopt) << name;
  }
  EXPECT_FALSE(options.software_rasteriser);
  // After the unpinned choice a lone integrated adapter on Gl is still accepted, so nothing
  // remains of the earlier pinning to one backend.
  const OfferedAdapter offered[] = {{"gpu", DeviceType::IntegratedGpu, OfferedBackend::Gl}};
  EXPECT_EQ(options.select_adapter(offered, true), 0u);
}

TEST(RenderConfig, SelectorRanksAndPins) {
  const OfferedAdapter integrated_vk{"iGPU", DeviceType::IntegratedGpu, OfferedBackend::Vulkan};
  const OfferedAdapter discrete_dx{"dGPU", DeviceType::DiscreteGpu, OfferedBackend::Dx12};
  const OfferedAdapter discrete_vk{"dGPU", DeviceType::DiscreteGpu, OfferedBackend::Vulkan};
  const OfferedAdapter warp{"WARP", DeviceType::Cpu, OfferedBackend::Dx12};
  // The final false says that this adapter cannot present to the surface; the others leave that
  // field at its default.
  const OfferedAdapter no_present{"dGPU2", DeviceType::DiscreteGpu, OfferedBackend::Vulkan, false};
  const AdapterSelection enumerate{};
  const std::vector<OfferedAdapter> a{integrated_vk, discrete_dx};
  const std::vector<OfferedAdapter> b{discrete_dx, discrete_vk};
  const std::vector<OfferedAdapter> c{no_present, warp, integrated_vk};
  // In the first list the discrete device wins although it is offered through Dx12, so the device
  // type outweighs the backend. In the second both are discrete, and Vulkan decides.
  EXPECT_EQ(select_native_adapter(enumerate, a, true), 1u);
  EXPECT_EQ(select_native_adapter(enumerate, b, true), 1u);
  // The discrete adapter drops out because it cannot present, and the integrated one then ranks
  // above the CPU device.
  EXPECT_EQ(select_native_adapter(enumerate, c, true), 2u) << "cannot present to the surface";
  EXPECT_EQ(select_native_adapter(enumerate, c, false), 0u) << "without a surface all are compatible";
  EXPECT_EQ(select_native_adapter({Kind::Pinned, "iGPU", "/i.json"}, a, true), 0u);
  // A pinned name that is not offered falls back to the normal ranking, which gives the discrete
  // adapter at index 1.
  EXPECT_EQ(select_native_adapter({Kind::Pinned, "igpu", "/i.json"}, a, true), 1u) << "names match byte for byte";
  EXPECT_EQ(select_native_adapter({Kind::Cpu, {}, {}}, c, true), 1u);
  // A CPU selection has no such fallback: without a CPU device it is an error, even though real
  // GPUs are offered.
  EXPECT_EQ(select_native_adapter({Kind::Cpu, {}, {}}, a, true).error(), "no CPU (WARP) adapter available");
  EXPECT_FALSE(select_native_adapter(enumerate, {}, true));
}

}  // namespace
