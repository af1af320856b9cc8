/*
 * Feeds two adapter probes with prepared input, a FakeRegistry for the Windows display class key
 * and a temporary directory tree for Linux DRM devices, and compares the ProbedAdapter lists with
 * exact expectations. Manifest files are created on disk because a probe's choice depends on which
 * of them exist. The registry result also goes through format_adapter_list, so data and printed
 * text are checked from one input. The failure cases show where a missing source is an error and
 * where it is just an empty list.
 */
#include "quillhaven/boot/startup/adapters.hpp"

#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace {

using namespace quillhaven::boot::startup;
using qh_platform::FakeRegistry;
using qh_platform::RegistryHive;
namespace fs = std::filesystem;

class TempFolder : public krev_core::TempDir {
 public:
  // The parent folders are created first because an ofstream does not create directories. The
  // temporary stream closes at the end of its statement, so the content is on disk before the path
  // is returned.
  fs::path write(const fs::path& relative, const std::string& text) const {
    fs::create_directories((path() / relative).parent_path());
    std::ofstream(path() / relative) << text;
    return path() / relative;
  }
};

TEST(AdapterProbe, RegistryRules) {
  TempFolder dir;
  // Just a path: this file is never written, which is why it ends up in the unused list of the
  // first adapter.
  const auto a = (dir.path() / "a.json").string();
  const auto b = dir.write("b.json", "{}").string();
  const auto c = dir.write("c.json", "{}").string();
  const std::string cls = kDisplayClassKey;
  FakeRegistry reg;
  // Gives the %Drivers% reference in subkey 0002 something to expand to.
  reg.set_env("Drivers", dir.path().string());
  // Two manifests of which only the second exists; memory as a DWORD.
  reg.set_strings(RegistryHive::LocalMachine, cls + "\\0000", "VulkanDriverName", qh_platform::kRegMultiSz, {a, b});
  reg.set_strings(RegistryHive::LocalMachine, cls + "\\0000", "DriverDesc", qh_platform::kRegSz, {"NVIDIA GeForce"});
  reg.set_dword(RegistryHive::LocalMachine, cls + "\\0000", "HardwareInformation.qwMemorySize", 2147483648u);
  // No description: left out.
  reg.set_strings(RegistryHive::LocalMachine, cls + "\\0001", "VulkanDriverName", qh_platform::kRegSz, {b});
  // Expandable manifest path; zero memory counts as none.
  reg.set_strings(RegistryHive::LocalMachine, cls + "\\0002", "VulkanDriverName", qh_platform::kRegExpandSz,
                  {"%Drivers%/c.json"});
  reg.set_strings(RegistryHive::LocalMachine, cls + "\\0002", "DriverDesc", qh_platform::kRegSz, {"Intel"});
  reg.set_qword(RegistryHive::LocalMachine, cls + "\\0002", "HardwareInformation.qwMemorySize", 0);
  // Binary memory of 8 bytes; a too-short one would be none.
  reg.set_strings(RegistryHive::LocalMachine, cls + "\\0003", "VulkanDriverName", qh_platform::kRegSz, {c});
  reg.set_strings(RegistryHive::LocalMachine, cls + "\\0003", "DriverDesc", qh_platform::kRegSz, {"AMD"});
  // Nine bytes are stored. The expected size comes from the first eight read as little-endian: the
  // 2 in byte 4 gives 2 * 2^32 = 8589934592, and the trailing 9 has no effect.
  reg.set_value(RegistryHive::LocalMachine, cls + "\\0003", "HardwareInformation.qwMemorySize",
                {qh_platform::kRegBinary, {0, 0, 0, 0, 2, 0, 0, 0, 9}});
  // Each of these keys has a manifest that exists and a description, so it would be listed if its
  // name were accepted. They fail on the name alone: it is not exactly four digits.
  for (auto name : {"Properties", "000", "00001", "Configuration"}) {
    reg.set_strings(RegistryHive::LocalMachine, cls + "\\" + name, "VulkanDriverName", qh_platform::kRegSz, {b});
    reg.set_strings(RegistryHive::LocalMachine, cls + "\\" + name, "DriverDesc", qh_platform::kRegSz, {"Ghost"});
  }
  // A subkey that cannot be opened is passed over; the probe as a whole must still succeed with
  // the other adapters.
  reg.fail_open(RegistryHive::LocalMachine, cls + "\\0004", 5);

  auto adapters = probe_registry_adapters(reg);
  ASSERT_TRUE(adapters);
  // The comparison depends on order: the entries follow subkeys 0000, 0002 and 0003. The last
  // field of each holds manifests that were named but not chosen.
  const std::vector<ProbedAdapter> expected = {
      {2147483648u, "NVIDIA GeForce", b, {a}},
      {std::nullopt, "Intel", dir.path().string() + "/c.json", {}},
      {std::uint64_t{8589934592}, "AMD", c, {}},
  };
  EXPECT_EQ(*adapters, expected);
  // Sizes are printed in units of 2^30 bytes with one decimal, so 2147483648 becomes 2.0 GiB.
  EXPECT_EQ(format_adapter_list(*adapters),
            "NVIDIA GeForce\n  memory: 2.0 GiB\n  driver: " + b + "\n  unused: " + a +
                "\nIntel\n  memory: not reported by the driver\n  driver: " + dir.path().string() +
                "/c.json\nAMD\n  memory: 8.0 GiB\n  driver: " + c + "\n");
}

TEST(AdapterProbe, ClassKeyFailures) {
  FakeRegistry reg;
  // Nothing has been stored yet, so the class key itself is missing. That is an error, not an
  // empty list.
  auto missing = probe_registry_adapters(reg);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(),
            "failed to open registry key SYSTEM\\CurrentControlSet\\Control\\Class\\"
            "{4d36e968-e325-11ce-bfc1-08002be10318}: win32 status 2");
  // The injected failure must surface as its own kind, distinct from the failed open above.
  reg.fail_enum(RegistryHive::LocalMachine, kDisplayClassKey, 1018);
  EXPECT_EQ(probe_registry_adapters(reg).error().kind, RegistryError::Kind::EnumerateSubkeys);
  EXPECT_EQ(format_adapter_list({}), "No display adapters with a Vulkan driver were found.\n");
}

TEST(AdapterProbe, DrmDevicesWithTheirDriversManifests) {
  TempFolder dir;
  const auto drm = dir.path() / "drm";
  dir.write("drm/card0/device/uevent", "DRIVER=amdgpu\nPCI_ID=1002:73BF\n");
  dir.write("drm/card0/device/vendor", "0x1002\n");
  dir.write("drm/card0/device/mem_info_vram_total", "17163091968\n");
  // A connector entry beside the card itself; it must not turn into another adapter.
  dir.write("drm/card0-DP-1/status", "connected\n");
  // There is no mem_info_vram_total for this card, so its memory is expected to be nullopt.
  dir.write("drm/card1/device/uevent", "DRIVER=i915\nPCI_ID=8086:3E92\n");
  dir.write("drm/card1/device/vendor", "0x8086\n");
  dir.write("drm/card2/device/uevent", "DRIVER=simpledrm\n");  // no Vulkan driver
  // Two manifests fit the amdgpu card. The x86_64 one from etc is expected as the driver, and the
  // i686 one from usr goes to the unused list.
  const auto etc_radeon = dir.write("etc/radeon_icd.x86_64.json", "{}");
  const auto usr_radeon = dir.write("usr/radeon_icd.i686.json", "{}");
  const auto intel = dir.write("usr/intel_icd.x86_64.json", "{}");
  dir.write("usr/lvp_icd.x86_64.json", "{}");

  // The folder "none" does not exist; a missing manifest folder must not make the probe fail.
  auto adapters = probe_drm_adapters(drm, {dir.path() / "etc", dir.path() / "usr", dir.path() / "none"});
  ASSERT_TRUE(adapters);
  const std::vector<ProbedAdapter> expected = {
      {std::uint64_t{17163091968}, "AMD amdgpu (1002:73BF)", etc_radeon, {usr_radeon}},
      {std::nullopt, "Intel i915 (8086:3E92)", intel, {}},
  };
  EXPECT_EQ(*adapters, expected);
  // Unlike the missing registry class key, a missing DRM folder is a success with no adapters.
  EXPECT_EQ(probe_drm_adapters(dir.path() / "no-drm", {}).value(), std::vector<ProbedAdapter>{});
}

}  // namespace
