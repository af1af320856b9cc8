#pragma once
// The download of a release asset that the release check announced: the ZIP archive is fetched over https
// into memory, checked against the signed description published beside it exactly as the self-update
// checks its archive, and only then is its program written beside the running one as "quillhaven.tmp.exe"
// (with "quillhaven.pdb"). Swapping the programs is the frame loop's work.

#include "krev_core/error_report.hpp"
#include "krev_data_mgr/http.hpp"
#include "quillhaven/data/network/http_clients.hpp"
#include "quillhaven/integrations/self_update/self_update.hpp"
#include "quillhaven/state/task/background_task.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace quillhaven_config::tables {
class Runtime;
}

namespace quillhaven::integrations::self_update {

inline constexpr std::string_view UPDATE_TMP_EXE_NAME = "quillhaven.tmp.exe";
inline constexpr std::string_view UPDATE_PDB_NAME = "quillhaven.pdb";
// The signed description of a release archive, published in the same folder as the archive; the same
// format as the self-update's version file.
inline constexpr std::string_view RELEASE_MANIFEST_NAME = "version-quillhaven.json";
inline constexpr std::uint64_t kMaxReleaseDownloadBytes = 400ULL << 20;
inline constexpr std::size_t kMaxReleaseManifestBytes = 64 * 1024;

struct ReleaseDownload {
  std::string url;            // the asset's download address; only https is fetched
  std::string verifying_key;  // the public half of the release signing key, 64 hexadecimal digits
  // User agent, proxy and connect time-out; the download sets its own read time-out, caps and https rule.
  krev_data_mgr::http::HttpOptions options;
  std::stop_token stop;
  std::uint64_t max_archive_bytes = kMaxReleaseDownloadBytes;
  std::uint64_t max_unpacked_bytes = kMaxReleaseDownloadBytes;  // all entries written, together
};

// The request as the program makes it: the program's client options with the proxy chosen at start.
ReleaseDownload release_download_request(std::string url, const std::optional<data::network::ProxyConfig>& proxy,
                                         std::string verifying_key);

// Bytes received so far and the total the answer announced (0 when it announced none).
using DownloadProgress = std::function<void(std::uint64_t received, std::uint64_t total)>;

// What an archive entry's stored name makes of it: byte for byte, so "QUILLHAVEN.EXE" is no program, and
// any folder part is ignored.
enum class UpdateEntryKind : std::uint8_t { Program, DebugSymbols, Other };
UpdateEntryKind update_entry_kind(std::string_view stored_name);

// The folder of the running program joined with "quillhaven.tmp.exe"; the bare name without one.
std::filesystem::path update_tmp_exe_path(const std::optional<std::filesystem::path>& running_program);

// The signed description's address: the asset's address with its last segment replaced.
[[nodiscard]] std::optional<std::string> release_manifest_url(std::string_view asset_url);

// Downloads, verifies and writes. A stale temporary program is deleted first, and a failure leaves none
// behind: the path is returned only for a program fully written from a verified archive of a version newer
// than the running program. A failure is also logged (target quillhaven::task::networking).
[[nodiscard]] std::expected<std::filesystem::path, krev_core::ErrorReport> run_update_download(
    const ReleaseDownload& request, const std::filesystem::path& tmp_exe, const DownloadProgress& progress);

// Spawns the download on `runtime` and returns the update-download task: its progress queue wakes `gui`,
// and its one result is UpdateDownloaded with the temporary program, or the failure.
state::task::BackgroundTask start_update_download(quillhaven_config::tables::Runtime& runtime, ReleaseDownload request,
                                                  util::ui_channel::GuiHandle gui, std::filesystem::path tmp_exe);
// The same for the running program, whose folder receives the temporary program.
state::task::BackgroundTask start_update_download(quillhaven_config::tables::Runtime& runtime, std::string url,
                                                  util::ui_channel::GuiHandle gui,
                                                  const std::optional<data::network::ProxyConfig>& proxy,
                                                  std::string verifying_key);

}  // namespace quillhaven::integrations::self_update
