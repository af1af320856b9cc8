#pragma once
// The render-mode fallback ladder. Every automatic start records the mode it is about to try and
// leaves a marker file that the window removes once its second frame begins; a marker that survives
// makes the next start try the next, safer mode.

#include "quillhaven/boot/startup/adapters.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace quillhaven::boot::startup {

enum class RenderMode { PinnedVulkan, PinnedDx12, PinnedVulkanAlternate, UnpinnedHardened, Unpinned, CpuRenderer };

std::string_view to_string(RenderMode mode);
// The mode whose name equals the text exactly.
std::optional<RenderMode> parse_render_mode(std::string_view text);
// The next rung down; the last mode is its own successor.
RenderMode next_safer(RenderMode mode);

// The mode the window is started with, stored once before the window starts.
void set_active_render_mode(RenderMode mode);
std::optional<RenderMode> active_render_mode();

inline constexpr const char* kRenderModeFile = "render_mode.txt";
inline constexpr const char* kStartupMarkerFile = "render_boot.marker";

// Each adapter as "description=icd", sorted by bytes, joined by ";".
std::string adapter_fingerprint(std::span<const ProbedAdapter> adapters);
// "1.0.2 " followed by the adapter fingerprint.
std::string render_fingerprint(std::string_view adapter_fingerprint);

struct StartupMarkerError {
  std::filesystem::path path;
  std::error_code error;

  // "failed to write {path}: {error}".
  std::string to_string() const;
};

// The mode to try on this start, from the boot files in `data_dir`; never fails.
RenderMode choose_render_mode(std::string_view adapter_fingerprint,
                              const std::optional<std::filesystem::path>& data_dir);
RenderMode choose_render_mode(std::string_view adapter_fingerprint);

// Records the mode about to be tried and creates the marker; stops at the first step that fails.
[[nodiscard]] std::expected<void, StartupMarkerError> try_arm_startup_marker(std::string_view adapter_fingerprint,
                                                                             RenderMode mode,
                                                                             const std::filesystem::path& data_dir);
// As above in the application-data folder; failures are logged.
void arm_startup_marker(std::string_view adapter_fingerprint, RenderMode mode);

[[nodiscard]] std::expected<void, StartupMarkerError> try_clear_startup_marker(const std::filesystem::path& data_dir);
// Removes the marker from the application-data folder; failures are logged.
void clear_startup_marker();
// clear_startup_marker, at most once per process (the window's second frame).
void clear_startup_marker_once();

}  // namespace quillhaven::boot::startup
