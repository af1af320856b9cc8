/*
 * Picks the render mode for a launch and leaves a trace on disk, so that a launch which dies early
 * pushes the next one to a safer mode. Arming saves the mode with a fingerprint of program version
 * and adapters, then writes a marker file; clearing removes the marker. If the marker is still
 * there at the next choice, the saved mode is advanced one step. The wrappers without an expected
 * result turn failures into log warnings, so startup goes on.
 */
#include "quillhaven/boot/startup/render_mode.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"
#include "krev_core/write_once.hpp"
#include "qh_platform/files.hpp"
#include "quillhaven/boot/startup/cli.hpp"
#include "quillhaven_config/paths.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

namespace quillhaven::boot::startup {
namespace {

namespace fs = std::filesystem;

// Indexed by the numeric value of RenderMode, so the order must match the enum. The same names are
// saved to disk and parsed back: after a rename, an older saved file no longer parses and the
// choice falls back to PinnedVulkan.
constexpr std::array<std::string_view, 6> kNames = {"pinned-vulkan",     "pinned-dx12", "pinned-vulkan-alternate",
                                                    "unpinned-hardened", "unpinned",    "cpu-renderer"};

krev_core::WriteOnce<RenderMode>& active_cell() {
  static krev_core::WriteOnce<RenderMode> cell;
  return cell;
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto start = s.find_first_not_of(kSpace);
  if (start == std::string_view::npos) return {};
  return s.substr(start, s.find_last_not_of(kSpace) - start + 1);
}

// Call this before anything else can overwrite errno; the marker's writer does so ahead of
// ::close.
std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::string_view to_string(RenderMode mode) { return kNames[static_cast<std::size_t>(mode)]; }

std::optional<RenderMode> parse_render_mode(std::string_view text) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == text) return static_cast<RenderMode>(i);
  }
  return std::nullopt;
}

// Relies on CpuRenderer being the last enum value, where the ladder ends: "pinned-dx12" (1)
// becomes "pinned-vulkan-alternate" (2), while "cpu-renderer" (5) stays put.
RenderMode next_safer(RenderMode mode) {
  return mode == RenderMode::CpuRenderer ? mode : static_cast<RenderMode>(static_cast<int>(mode) + 1);
}

void set_active_render_mode(RenderMode mode) { active_cell().set(mode); }

std::optional<RenderMode> active_render_mode() {
  const auto* mode = active_cell().get();
  return mode != nullptr ? std::optional(*mode) : std::nullopt;
}

std::string adapter_fingerprint(std::span<const ProbedAdapter> adapters) {
  std::vector<std::string> entries;
  for (const auto& adapter : adapters) entries.push_back(adapter.description + "=" + adapter.icd.string());
  // Sorting makes the result independent of probing order: A and B give "A=x;B=y" either way
  // round. Equal entries are kept, so two identical adapters differ from one.
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) out += (i == 0 ? "" : ";") + entries[i];
  return out;
}

std::string render_fingerprint(std::string_view adapter_fingerprint) {
  return std::string(kProgramVersion) + " " + std::string(adapter_fingerprint);
}

std::string StartupMarkerError::to_string() const {
  return "failed to write " + path.string() + ": " + error.message();
}

// An unreadable or short file, an unknown name or a different fingerprint all give PinnedVulkan,
// so a new program version or changed adapters restart the ladder from the top.
RenderMode choose_render_mode(std::string_view adapter_fingerprint, const std::optional<fs::path>& data_dir) {
  if (!data_dir) {
    krev_core::logging::get("quillhaven::boot")->warn("No storage directory available: render fallback disabled");
    return RenderMode::PinnedVulkan;
  }
  const auto text = qh_platform::read_file(*data_dir / kRenderModeFile);
  if (!text || !krev_core::is_valid_utf8(*text)) return RenderMode::PinnedVulkan;
  std::vector<std::string_view> lines;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    lines.push_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  if (lines.size() < 2) return RenderMode::PinnedVulkan;
  const auto saved = parse_render_mode(trim(lines[0]));
  if (!saved) return RenderMode::PinnedVulkan;
  const std::string expected = render_fingerprint(adapter_fingerprint);
  // With no adapters the fingerprint ends in a space, which trimming strips from the saved line;
  // the expected text must be trimmed too or the two would never match.
  if (trim(lines[1]) != trim(expected)) return RenderMode::PinnedVulkan;
  std::error_code ec;
  // An error while looking for the marker counts as no marker, which keeps the saved mode.
  return fs::exists(*data_dir / kStartupMarkerFile, ec) ? next_safer(*saved) : *saved;
}

RenderMode choose_render_mode(std::string_view adapter_fingerprint) {
  return choose_render_mode(adapter_fingerprint, quillhaven_config::app_data_dir());
}

std::expected<void, StartupMarkerError> try_arm_startup_marker(std::string_view adapter_fingerprint, RenderMode mode,
                                                               const fs::path& data_dir) {
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  if (ec) return std::unexpected(StartupMarkerError{data_dir, ec});

  // Written before the marker, because the next launch needs the mode to know what to step on
  // from.
  const auto mode_file = data_dir / kRenderModeFile;
  {
    std::ofstream out(mode_file, std::ios::binary | std::ios::trunc);
    out << to_string(mode) << '\n' << render_fingerprint(adapter_fingerprint) << '\n';
    // Closing flushes the buffer, so a late error such as a full disk shows up in the stream state
    // tested next.
    out.close();
    if (!out) return std::unexpected(StartupMarkerError{mode_file, std::make_error_code(std::errc::io_error)});
  }

  const auto marker = data_dir / kStartupMarkerFile;
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(StartupMarkerError{marker, last_error()});
  const std::string_view name = to_string(mode);
  std::size_t written = 0;
  std::error_code failure;
  while (written < name.size()) {
    const auto n = ::write(fd, name.data() + written, name.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A short write continues from the new offset, but zero bytes count as an I/O error, since
    // retrying could loop forever.
    if (n <= 0) {
      failure = n < 0 ? last_error() : std::make_error_code(std::errc::io_error);
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // The marker must be on disk before a driver can take the process down.
  if (!failure && ::fsync(fd) != 0) failure = last_error();
  ::close(fd);
  if (failure) return std::unexpected(StartupMarkerError{marker, failure});
  return {};
}

void arm_startup_marker(std::string_view adapter_fingerprint, RenderMode mode) {
  auto dir = quillhaven_config::app_data_dir();
  if (!dir) return;
  if (auto armed = try_arm_startup_marker(adapter_fingerprint, mode, *dir); !armed) {
    krev_core::logging::get("quillhaven::boot")
        ->warn("Failed to write the startup marker, render fallback disabled: {}", armed.error().to_string());
  }
}

std::expected<void, StartupMarkerError> try_clear_startup_marker(const fs::path& data_dir) {
  const auto marker = data_dir / kStartupMarkerFile;
  if (::unlink(marker.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(StartupMarkerError{marker, last_error()});
  }
  return {};
}

void clear_startup_marker() {
  auto dir = quillhaven_config::app_data_dir();
  if (!dir) return;
  if (auto cleared = try_clear_startup_marker(*dir); !cleared) {
    krev_core::logging::get("quillhaven::boot")
        ->warn("Failed to clear the startup marker: {}", cleared.error().to_string());
  }
}

// fetch_add returns the count before the call, so only the first caller sees 0 and touches the
// disk. A failed first removal is not tried again.
void clear_startup_marker_once() {
  static std::atomic<int> calls{0};
  if (calls.fetch_add(1) == 0) clear_startup_marker();
}

}  // namespace quillhaven::boot::startup
