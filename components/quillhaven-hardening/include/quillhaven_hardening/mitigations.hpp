#pragma once
// The process hardens itself early in start-up; what happened to each policy is kept in a report
// that the log and the crash log show.

#include "qh_platform/process.hpp"
#include "quillhaven_hardening/modules.hpp"
#include "quillhaven_hardening/registry.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillhaven_hardening {

// The setting `code_integrity`.
enum class CodeIntegrityMode { Automatic, Always, Never };
std::string_view to_string(CodeIntegrityMode mode);
std::optional<CodeIntegrityMode> parse_code_integrity_mode(std::string_view name);

// The setting as start-up read it: a mode, or Unreadable when the database could not be read.
struct CodeIntegrityUnreadable {};
using CodeIntegritySetting = std::variant<CodeIntegrityMode, CodeIntegrityUnreadable>;

enum class HardeningSkipReason { UnhardenedRenderMode, NoHardeningFlag, TurnedOffInSettings, SettingUnreadable };
std::string_view to_string(HardeningSkipReason reason);

enum class MitigationPolicy { ExtensionPointDisable, ImageLoadRestrictions, CodeIntegrityGuard };
std::string_view to_string(MitigationPolicy policy);

struct MitigationOutcome {
  struct Applied {};
  struct Skipped {
    HardeningSkipReason reason;
  };
  struct SkippedForTextServices {
    std::vector<TextService> services;  // never empty
  };
  struct ProbeFailed {
    RegistryError error;
  };
  struct Rejected {
    Win32Status status;
  };
  struct NotSupported {};
  std::variant<Applied, Skipped, SkippedForTextServices, ProbeFailed, Rejected, NotSupported> value;
};
std::string to_string(const MitigationOutcome& outcome);

struct MitigationEntry {
  MitigationPolicy policy;
  MitigationOutcome outcome;
};

struct MitigationReport {
  std::vector<MitigationEntry> entries;
  // "Process mitigations:" and one "  {policy}: {outcome}" line per entry, or
  // "Process mitigations: none attempted"; always ends with a line feed.
  std::string to_text() const;
};

// Yields the registered text services for the automatic code-integrity mode.
using TextServiceProbe = std::function<std::expected<std::vector<TextService>, RegistryError>()>;

// Asks for the three policies (or records why not) and stores a copy of the report once per process.
MitigationReport apply_process_mitigations(CodeIntegritySetting code_integrity, std::optional<HardeningSkipReason> skip,
                                           qh_platform::ProcessHardening& process, const TextServiceProbe& probe);
// The host's process facilities and text-service probe.
MitigationReport apply_process_mitigations(CodeIntegritySetting code_integrity,
                                           std::optional<HardeningSkipReason> skip);

// The first report stored in this process; null before apply_process_mitigations.
const MitigationReport* mitigation_report();

}  // namespace quillhaven_hardening
