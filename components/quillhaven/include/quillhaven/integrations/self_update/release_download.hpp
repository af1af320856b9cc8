#pragma once
// The download of a release asset that the release check announced: the ZIP archive is fetched over https
// into memory, checked against its signed description exactly as the self-update checks its archive, and
// only then is its program written beside the running one as "quillhaven.tmp.exe" (with "quillhaven.pdb").
// Swapping the programs is the frame loop's work.

#include "krev_core/error_report.hpp"
#include "krev_data_mgr/http.hpp"
#include "quillhaven/integrations/self_update/self_update.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::self_update {

inline constexpr std::string_view UPDATE_TMP_EXE_NAME = "quillhaven.tmp.exe";
inline constexpr std::string_view UPDATE_PDB_NAME = "quillhaven.pdb";
inline constexpr std::uint64_t kMaxReleaseDownloadBytes = 400ULL << 20;

struct ReleaseDownload {
  std::string url;  // the asset's download address; only https is fetched
  // The signed description of the archive: its version, its file name (the address's last segment), its
  // SHA-256 and the Ed25519 signature over the three.
  Manifest manifest;
  std::string verifying_key;
  krev_data_mgr::http::HttpOptions options;  // user agent, proxy and time-outs
  std::string ca_file;                       // empty: the system's certificate store
  std::uint64_t max_archive_bytes = kMaxReleaseDownloadBytes;
  std::uint64_t max_unpacked_bytes = kMaxReleaseDownloadBytes;  // all entries written, together
};

// Bytes received so far and the total the answer announced (0 when it announced none).
using DownloadProgress = std::function<void(std::uint64_t received, std::uint64_t total)>;

// What an archive entry's stored name makes of it: byte for byte, so "QUILLHAVEN.EXE" is no program, and
// any folder part is ignored.
enum class UpdateEntryKind : std::uint8_t { Program, DebugSymbols, Other };
UpdateEntryKind update_entry_kind(std::string_view stored_name);

// The folder of the running program joined with "quillhaven.tmp.exe"; the bare name without one.
std::filesystem::path update_tmp_exe_path(const std::optional<std::filesystem::path>& running_program);

// Downloads, verifies and writes. A stale temporary program is deleted first, and a failure leaves none
// behind: the path is returned only for a program fully written from a verified archive.
[[nodiscard]] std::expected<std::filesystem::path, krev_core::ErrorReport> run_update_download(
    const ReleaseDownload& request, const std::filesystem::path& tmp_exe, const DownloadProgress& progress);

}  // namespace quillhaven::self_update
