#include "quillhaven_hardening/mitigations.hpp"
#include "quillhaven_hardening/modules.hpp"
#include "quillhaven_hardening/registry.hpp"

#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace quillhaven_hardening;
using qh_platform::FakeModuleSource;
using qh_platform::FakeProcessHardening;
using qh_platform::FakeRegistry;
namespace fs = std::filesystem;
constexpr auto HKLM = RegistryHive::LocalMachine;
constexpr auto HKCU = RegistryHive::CurrentUser;

class TempFolder : public krev_core::TempDir {
 public:
  std::string touch(const std::string& name) const {
    std::ofstream(path() / name) << "x";
    return (path() / name).string();
  }
};

TEST(RegistryStrings, SplitsDropsEmptyPiecesAndExpands) {
  FakeRegistry reg;
  reg.set_env("SystemRoot", "/win");
  reg.set_strings(HKLM, "K", "multi", qh_platform::kRegMultiSz, {"a", "", "b"});
  reg.set_strings(HKLM, "K", "expand", qh_platform::kRegExpandSz, {"%SystemRoot%\\ime.dll"});
  reg.set_strings(HKLM, "K", "plain", qh_platform::kRegSz, {"%SystemRoot%"});
  // "ab" followed by an odd byte that is not a whole unit.
  reg.set_value(HKLM, "K", "odd", {qh_platform::kRegSz, {'a', 0, 'b', 0, 'c'}});
  EXPECT_EQ(read_registry_strings(reg, HKLM, "K", "multi"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(read_registry_strings(reg, HKLM, "K", "expand"), (std::vector<std::string>{"/win\\ime.dll"}));
  EXPECT_EQ(read_registry_strings(reg, HKLM, "K", "plain"), (std::vector<std::string>{"%SystemRoot%"}));
  EXPECT_EQ(read_registry_strings(reg, HKLM, "K", "odd"), (std::vector<std::string>{"ab"}));
  EXPECT_TRUE(read_registry_strings(reg, HKLM, "K", "missing").empty());
  EXPECT_TRUE(read_registry_strings(reg, HKLM, "Nope", "multi").empty());
}

TEST(RegistryStrings, RegistryErrorTexts) {
  EXPECT_EQ((RegistryError{RegistryError::Kind::OpenKey, "SOFTWARE\\Microsoft\\CTF\\TIP", 2}).to_string(),
            "failed to open registry key SOFTWARE\\Microsoft\\CTF\\TIP: win32 status 2");
  EXPECT_EQ((RegistryError{RegistryError::Kind::EnumerateSubkeys, "X", 4294967295u}).to_string(),
            "failed to enumerate subkeys of X: win32 status 4294967295");
}

void register_service(FakeRegistry& reg, RegistryHive hive, const std::string& clsid, const std::string& path,
                      std::uint32_t type = qh_platform::kRegSz) {
  reg.set_strings(hive, std::string("SOFTWARE\\Classes\\CLSID\\") + clsid + "\\InprocServer32", "", type, {path});
}

TEST(TextServices, WalksBothHivesOnceAndResolvesServersInOrder) {
  TempFolder dir;
  const auto user_dll = dir.touch("user.dll");
  const auto machine_dll = dir.touch("machine.dll");
  const auto ms_dll = dir.touch("ms.dll");
  const auto bare_dll = dir.touch("bare.dll");
  FakeRegistry reg;
  reg.set_env("Folder", dir.path().string());
  reg.add_key(HKCU, std::string(kTextServicesKey) + "\\{AAA}");
  for (auto name : {"{aaa}", "{BBB}", "{CCC}", "{DDD}"}) reg.add_key(HKLM, std::string(kTextServicesKey) + "\\" + name);
  register_service(reg, HKCU, "{AAA}", user_dll);
  register_service(reg, HKLM, "{AAA}", machine_dll);
  register_service(reg, HKCU, "{BBB}", (dir.path() / "gone.dll").string());  // missing here, found in HKLM
  register_service(reg, HKLM, "{BBB}", "%Folder%/ms.dll", qh_platform::kRegExpandSz);
  register_service(reg, HKLM, "{CCC}", (dir.path() / "missing.dll").string());
  register_service(reg, HKLM, "{DDD}", bare_dll);
  FakeModuleSource modules;
  modules.versions[user_dll] = {" Contoso ", "IME"};
  modules.versions[ms_dll] = {"Microsoft Corporation", std::nullopt};
  modules.versions[bare_dll] = {"  ", std::nullopt};

  auto services = probe_text_services(reg, modules);
  ASSERT_TRUE(services) << services.error().to_string();
  ASSERT_EQ(services->size(), 3u);
  EXPECT_EQ(to_string((*services)[0]), user_dll + " (Contoso)");
  EXPECT_EQ((*services)[0].clsid, "{AAA}");
  EXPECT_EQ(to_string((*services)[1]), ms_dll + " (Microsoft)");
  EXPECT_EQ(to_string((*services)[2]), bare_dll + " (unidentified)");
}

TEST(TextServices, OnlyTheMachineKeyFailsTheProbe) {
  FakeRegistry reg;
  FakeModuleSource modules;
  reg.add_key(HKLM, kTextServicesKey);
  EXPECT_TRUE(probe_text_services(reg, modules).value().empty()) << "no user key is fine";
  reg.fail_open(HKLM, kTextServicesKey, 2);
  auto failed = probe_text_services(reg, modules);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "failed to open registry key SOFTWARE\\Microsoft\\CTF\\TIP: win32 status 2");
}

TEST(TextServices, MicrosoftPublisher) {
  const std::pair<const char*, bool> cases[] = {{"Microsoft", true},          {"  MICROSOFT CORPORATION ", true},
                                                {"Microsoft-Contoso", false}, {"Microsofty", false},
                                                {"Contoso Microsoft", false}, {"", false}};
  for (const auto& [name, expected] : cases) EXPECT_EQ(is_microsoft_publisher(name), expected) << name;
}

TEST(ModuleReport, ListsOnlyForeignModulesWithTheirNames) {
  FakeModuleSource source;
  source.roots = {"/usr/lib/", "/lib"};
  source.modules =
      std::vector<std::string>{"/opt/q/quillhaven", "/usr/lib/libc.so.6", "/libfoo/x.so", "/opt/Q/other.so",
                               "/home/u/a.so",      "/home/u/b.so",       "/home/u/c.so", "/home/u/a.so"};
  source.versions["/home/u/a.so"] = {"Contoso", "Overlay"};
  source.versions["/home/u/b.so"] = {std::nullopt, "Only Product"};
  source.versions["/home/u/c.so"] = {" ", ""};
  auto modules = find_foreign_modules(source, "/opt/q");
  EXPECT_EQ(format_module_report(modules),
            "Loaded modules outside Windows and the application directory: 6\n"
            "  /libfoo/x.so (no version information)\n"
            "  /opt/Q/other.so (no version information)\n"
            "  /home/u/a.so (Contoso, Overlay)\n"
            "  /home/u/b.so (Only Product)\n"
            "  /home/u/c.so (no version information)\n"
            "  /home/u/a.so (Contoso, Overlay)\n");
  EXPECT_EQ(format_module_report(std::vector<ForeignModule>{}),
            "Loaded modules outside Windows and the application directory: none\n");
  source.modules = std::nullopt;
  EXPECT_EQ(format_module_report(find_foreign_modules(source, "/opt/q")),
            "Loaded modules outside Windows and the application directory: not available on this platform\n");
}

// The process-wide cells are checked in a child process, which starts with them empty.
TEST(ModuleReportDeathTest, ScanOfThisProcessIsStoredOnce) {
  EXPECT_EXIT(
      {
        bool ok = foreign_modules() == nullptr && format_module_report().empty();
        scan_foreign_modules();
        ok = ok && foreign_modules() != nullptr && foreign_modules()->has_value();
        FakeModuleSource other;
        other.modules = std::vector<std::string>{"/x/y.so"};
        scan_foreign_modules(other);
        for (const auto& m : **foreign_modules()) ok = ok && !m.path.starts_with("/usr/lib/") && m.path != "/x/y.so";
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

struct MitigationCase {
  const char* name;
  CodeIntegritySetting setting;
  std::optional<HardeningSkipReason> skip;
  bool probe_fails;
  bool foreign_service;
  std::map<int, qh_platform::Win32Status> refusals;
  const char* text;
};

TEST(Mitigations, ReportFollowsSettingSkipAndProbe) {
  using M = CodeIntegrityMode;
  const MitigationCase cases[] = {
      {"flag",
       M::Always,
       HardeningSkipReason::NoHardeningFlag,
       false,
       false,
       {},
       "Process mitigations:\n  extension point disable: skipped (--no-hardening)\n"
       "  image load restrictions: skipped (--no-hardening)\n  code integrity guard: skipped (--no-hardening)\n"},
      {"unpinned",
       M::Always,
       HardeningSkipReason::UnhardenedRenderMode,
       false,
       false,
       {},
       "Process mitigations:\n  extension point disable: skipped (the render mode does not harden)\n"
       "  image load restrictions: skipped (the render mode does not harden)\n"
       "  code integrity guard: skipped (the render mode does not harden)\n"},
      {"never",
       M::Never,
       std::nullopt,
       false,
       false,
       {{10, 87}},
       "Process mitigations:\n  extension point disable: applied\n"
       "  image load restrictions: rejected by the kernel (win32 status 87)\n"
       "  code integrity guard: skipped (turned off in settings)\n"},
      {"unreadable",
       CodeIntegrityUnreadable{},
       std::nullopt,
       false,
       false,
       {},
       "Process mitigations:\n  extension point disable: applied\n  image load restrictions: applied\n"
       "  code integrity guard: skipped (the setting could not be read)\n"},
      {"always",
       M::Always,
       std::nullopt,
       true,
       true,
       {{8, 5}},
       "Process mitigations:\n  extension point disable: applied\n  image load restrictions: applied\n"
       "  code integrity guard: rejected by the kernel (win32 status 5)\n"},
      {"auto-foreign",
       M::Automatic,
       std::nullopt,
       false,
       true,
       {},
       "Process mitigations:\n  extension point disable: applied\n  image load restrictions: applied\n"
       "  code integrity guard: skipped for 1 text service(s): C:\\ime.dll (Contoso);\n"},
      {"auto-microsoft",
       M::Automatic,
       std::nullopt,
       false,
       false,
       {},
       "Process mitigations:\n  extension point disable: applied\n  image load restrictions: applied\n"
       "  code integrity guard: applied\n"},
      {"auto-probe-failed",
       M::Automatic,
       std::nullopt,
       true,
       false,
       {},
       "Process mitigations:\n  extension point disable: applied\n  image load restrictions: applied\n"
       "  code integrity guard: skipped, the text service probe failed: failed to open registry key "
       "SOFTWARE\\Microsoft\\CTF\\TIP: win32 status 2\n"},
  };
  for (const auto& c : cases) {
    FakeProcessHardening process;
    process.refusals = c.refusals;
    int probes = 0;
    auto probe = [&]() -> std::expected<std::vector<TextService>, RegistryError> {
      ++probes;
      if (c.probe_fails) return std::unexpected(RegistryError{RegistryError::Kind::OpenKey, kTextServicesKey, 2});
      std::vector<TextService> services{{"{m}", "C:\\ms.dll", {ModulePublisher::Kind::Microsoft, {}}}};
      if (c.foreign_service) services.push_back({"{c}", "C:\\ime.dll", {ModulePublisher::Kind::Company, "Contoso"}});
      return services;
    };
    auto report = apply_process_mitigations(c.setting, c.skip, process, probe);
    EXPECT_EQ(report.to_text(), c.text) << c.name;
    EXPECT_EQ(process.error_mode_changed, !c.skip) << c.name;
    const bool automatic = !c.skip && std::holds_alternative<CodeIntegrityMode>(c.setting) &&
                           std::get<CodeIntegrityMode>(c.setting) == M::Automatic;
    EXPECT_EQ(probes, automatic ? 1 : 0) << c.name;
    if (c.skip) {
      EXPECT_TRUE(process.requests.empty()) << c.name;
    }
  }
}

TEST(Mitigations, FlagsOfEachPolicy) {
  FakeProcessHardening process;
  apply_process_mitigations(CodeIntegrityMode::Always, std::nullopt, process, nullptr);
  EXPECT_EQ(process.requests, (std::vector<std::pair<int, std::uint32_t>>{{6, 1}, {10, 7}, {8, 1}}));
  EXPECT_EQ(MitigationReport{}.to_text(), "Process mitigations: none attempted\n");
}

TEST(MitigationsDeathTest, TheFirstReportIsStored) {
  EXPECT_EXIT(
      {
        FakeProcessHardening process;
        bool ok = mitigation_report() == nullptr;
        auto first = apply_process_mitigations(CodeIntegrityMode::Always, std::nullopt, process, nullptr);
        apply_process_mitigations(CodeIntegrityMode::Never, HardeningSkipReason::NoHardeningFlag, process, nullptr);
        ok = ok && mitigation_report() != nullptr && mitigation_report()->to_text() == first.to_text();
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Mitigations, LinuxHostSaysWhatApplies) {
  auto report = apply_process_mitigations(CodeIntegrityMode::Automatic, std::nullopt);
  EXPECT_EQ(report.to_text(),
            "Process mitigations:\n  extension point disable: not supported on this platform\n"
            "  image load restrictions: not supported on this platform\n"
            "  code integrity guard: not supported on this platform\n");
  EXPECT_EQ(apply_process_mitigations(CodeIntegrityMode::Never, std::nullopt).entries[2].outcome.value.index(), 1u);
}

}  // namespace
