#include "quillhaven_hardening/mitigations.hpp"

#include "krev_core/write_once.hpp"

namespace quillhaven_hardening {
namespace {

krev_core::WriteOnce<MitigationReport>& report_cell() {
  static krev_core::WriteOnce<MitigationReport> cell;
  return cell;
}

// Windows policy numbers and flag words.
struct PolicyRequest {
  int policy;
  std::uint32_t flags;
};
PolicyRequest request_of(MitigationPolicy policy) {
  switch (policy) {
    case MitigationPolicy::ExtensionPointDisable: return {6, 1};
    case MitigationPolicy::ImageLoadRestrictions: return {10, 7};
    case MitigationPolicy::CodeIntegrityGuard: break;
  }
  return {8, 1};
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

std::string_view to_string(CodeIntegrityMode mode) {
  switch (mode) {
    case CodeIntegrityMode::Automatic: return "automatic";
    case CodeIntegrityMode::Always: return "always";
    case CodeIntegrityMode::Never: break;
  }
  return "never";
}

std::optional<CodeIntegrityMode> parse_code_integrity_mode(std::string_view name) {
  for (auto mode : {CodeIntegrityMode::Automatic, CodeIntegrityMode::Always, CodeIntegrityMode::Never}) {
    if (to_string(mode) == name) return mode;
  }
  return std::nullopt;
}

std::string_view to_string(HardeningSkipReason reason) {
  switch (reason) {
    case HardeningSkipReason::UnhardenedRenderMode: return "the render mode does not harden";
    case HardeningSkipReason::NoHardeningFlag: return "--no-hardening";
    case HardeningSkipReason::TurnedOffInSettings: return "turned off in settings";
    case HardeningSkipReason::SettingUnreadable: break;
  }
  return "the setting could not be read";
}

std::string_view to_string(MitigationPolicy policy) {
  switch (policy) {
    case MitigationPolicy::ExtensionPointDisable: return "extension point disable";
    case MitigationPolicy::ImageLoadRestrictions: return "image load restrictions";
    case MitigationPolicy::CodeIntegrityGuard: break;
  }
  return "code integrity guard";
}

std::string to_string(const MitigationOutcome& outcome) {
  using O = MitigationOutcome;
  return std::visit(
      Overloaded{
          [](const O::Applied&) { return std::string("applied"); },
          [](const O::Skipped& s) { return "skipped (" + std::string(to_string(s.reason)) + ")"; },
          [](const O::SkippedForTextServices& s) {
            std::string text = "skipped for " + std::to_string(s.services.size()) + " text service(s):";
            for (const auto& service : s.services) text += " " + to_string(service) + ";";
            return text;
          },
          [](const O::ProbeFailed& p) { return "skipped, the text service probe failed: " + p.error.to_string(); },
          [](const O::Rejected& r) { return "rejected by the kernel (" + win32_status_text(r.status) + ")"; },
          [](const O::NotSupported&) { return std::string("not supported on this platform"); }},
      outcome.value);
}

std::string MitigationReport::to_text() const {
  if (entries.empty()) return "Process mitigations: none attempted\n";
  std::string out = "Process mitigations:\n";
  for (const auto& entry : entries) {
    out += "  ";
    out += to_string(entry.policy);
    out += ": " + to_string(entry.outcome) + "\n";
  }
  return out;
}

MitigationReport apply_process_mitigations(CodeIntegritySetting code_integrity, std::optional<HardeningSkipReason> skip,
                                           qh_platform::ProcessHardening& process, const TextServiceProbe& probe) {
  using O = MitigationOutcome;
  MitigationReport report;
  const auto all = {MitigationPolicy::ExtensionPointDisable, MitigationPolicy::ImageLoadRestrictions,
                    MitigationPolicy::CodeIntegrityGuard};
  auto request = [&](MitigationPolicy policy) -> O {
    if (!process.supported()) return O{O::NotSupported{}};
    const auto [number, flags] = request_of(policy);
    auto result = process.set_mitigation_policy(number, flags);
    if (!result) return O{O::Rejected{result.error()}};
    return O{O::Applied{}};
  };
  if (skip) {
    for (auto policy : all) report.entries.push_back({policy, O{O::Skipped{*skip}}});
  } else {
    if (process.supported()) process.add_fail_critical_errors();
    report.entries.push_back(
        {MitigationPolicy::ExtensionPointDisable, request(MitigationPolicy::ExtensionPointDisable)});
    report.entries.push_back(
        {MitigationPolicy::ImageLoadRestrictions, request(MitigationPolicy::ImageLoadRestrictions)});
    O guard{O::NotSupported{}};
    if (std::holds_alternative<CodeIntegrityUnreadable>(code_integrity)) {
      guard = O{O::Skipped{HardeningSkipReason::SettingUnreadable}};
    } else {
      switch (std::get<CodeIntegrityMode>(code_integrity)) {
        case CodeIntegrityMode::Never: guard = O{O::Skipped{HardeningSkipReason::TurnedOffInSettings}}; break;
        case CodeIntegrityMode::Always: guard = request(MitigationPolicy::CodeIntegrityGuard); break;
        case CodeIntegrityMode::Automatic:
          if (!process.supported()) break;  // nothing to decide where the policy does not exist
          if (auto services = probe(); !services) {
            guard = O{O::ProbeFailed{services.error()}};
          } else {
            std::erase_if(*services,
                          [](const TextService& s) { return s.publisher.kind == ModulePublisher::Kind::Microsoft; });
            guard = services->empty() ? request(MitigationPolicy::CodeIntegrityGuard)
                                      : O{O::SkippedForTextServices{std::move(*services)}};
          }
          break;
      }
    }
    report.entries.push_back({MitigationPolicy::CodeIntegrityGuard, std::move(guard)});
  }
  report_cell().set(report);
  return report;
}

MitigationReport apply_process_mitigations(CodeIntegritySetting code_integrity,
                                           std::optional<HardeningSkipReason> skip) {
  auto process = qh_platform::make_host_process_hardening();
  auto registry = qh_platform::make_host_registry();
  auto modules = qh_platform::make_host_module_source();
  return apply_process_mitigations(code_integrity, skip, *process,
                                   [&] { return probe_text_services(*registry, *modules); });
}

const MitigationReport* mitigation_report() { return report_cell().get(); }

}  // namespace quillhaven_hardening
