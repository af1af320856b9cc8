#pragma once
// This build's self-updater: a signed version file on the group statistics server describes the newest
// build; the check and install threads publish their outcome in one process-wide state that the update
// window draws from.

#include "quillhaven/data/network/errors.hpp"
#include "quillhaven/util/threads/shared.hpp"
#include "quillhaven/util/version/version.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillhaven::app::frame_windows {
class ProcessLauncher;
}

namespace quillhaven::integrations::self_update {

using data::network::UpdateError;

// This build's own version for the self-updater (not the one the command line prints).
inline constexpr std::string_view RUNNING_VERSION = quillhaven::util::version::UPDATE_VERSION;
inline constexpr std::string_view VERSION_FILE_PATH = "/telechargement/version-quillhaven.json";
inline constexpr std::string_view SIGNED_STATEMENT_TAG = "Quillhaven-QRV maj v1";
inline constexpr std::size_t kMaxManifestBytes = 65536;
inline constexpr std::uint64_t kMaxArchiveBytes = 419430400;  // 400 MiB
// What one archive may unpack to, so that a small archive cannot fill the disk.
inline constexpr std::uint64_t kMaxUnpackedBytes = 512ULL << 20;

struct Manifest {
  std::string version;
  std::string zip;
  std::string sha256;
  std::string signature;  // Ed25519, 128 hexadecimal digits, over signed_update_statement
  std::string notes;      // not signed
  bool operator==(const Manifest&) const = default;
};

struct UpdateState {
  struct Idle {};
  struct Checking {};
  struct UpToDate {};
  struct Available {
    Manifest manifest;
  };
  // Replaced at each step and shown meanwhile, so the step is kept as its catalogue key.
  struct Installing {
    std::string progress_key;
    // While the archive arrives: the bytes received so far and the length the server announced (0: none).
    std::uint64_t received = 0;
    std::uint64_t total = 0;
    // The step in the interface language shown now.
    [[nodiscard]] std::string shown() const;
  };
  struct Installed {
    std::string version;
    std::filesystem::path replaced;  // the old program, "<program>.old"
  };
  // Stays on screen until Retry, so words of the interface are kept as catalogue keys and worded at each draw,
  // following a change of language.
  struct Failed {
    std::string text{};                  // outside words; with `key`, what fills its {reason}
    std::string key{};                   // a catalogue key with a {reason}; empty: the reason alone
    std::string reason_key{};            // the reason is these words of the interface in place of `text`
    std::optional<UpdateError> error{};  // set: its own words, the rest unused
    // The failure in the interface language shown now.
    [[nodiscard]] std::string shown() const;
  };
  std::variant<Idle, Checking, UpToDate, Available, Installing, Installed, Failed> value;
};

using SelfUpdateSlot = util::threads::Locked<UpdateState>;
// The process-wide state; Idle at start.
SelfUpdateSlot& update_state_slot();
// A copy of it, taken under its mutex.
UpdateState current_update_state();
// Whether the update window is shown; the user-interface thread's alone.
bool& update_window_open();

// The path of the running program file, read once: the first call must come before an update renames the
// program, since the system's link then follows the file to its ".old" name.
[[nodiscard]] std::expected<std::filesystem::path, std::string> running_program_path();

// The public half of the key the manifests are signed with (64 hexadecimal digits), fixed when the build is
// configured (QH_UPDATE_VERIFYING_KEY); empty when this build offers no self-update.
extern const std::string_view UPDATE_VERIFYING_KEY;
// Whether this build offers a self-update at all.
inline bool self_update_in_build() { return !UPDATE_VERIFYING_KEY.empty(); }

// What the threads need besides the manifest. The server address is a setting; the key is the build's.
struct UpdateContext {
  std::string version_file_url;  // server address + VERSION_FILE_PATH
  std::string verifying_key{UPDATE_VERIFYING_KEY};
  SelfUpdateSlot* state = &update_state_slot();
  // The running program file; the error is the system's text.
  std::function<std::expected<std::filesystem::path, std::string>()> program_path;
  std::function<std::filesystem::path()> temp_folder;
  std::uint64_t max_archive_bytes = kMaxArchiveBytes;
  std::uint64_t max_unpacked_bytes = kMaxUnpackedBytes;
};
// Whether the server address may carry the update: https, or plain http to a loopback host (for tests).
[[nodiscard]] bool update_server_allowed(std::string_view server_address);
// The context of this process: the build's key, its own program file (read now) and the system's temporary
// folder.
UpdateContext process_update_context(std::string server_address);

// The version file: one JSON object whose members version, zip, sha256 and signature are required texts and
// notes an optional one; other members are ignored. The error names the fault with its line and column.
[[nodiscard]] std::expected<Manifest, std::string> parse_manifest(std::string_view json);

// The four lines the signature covers: the tag, the version and the archive name as received, and the digest
// trimmed and in lower case.
std::string signed_update_statement(const Manifest& manifest);

// One GET of at most 64 KiB within 20 seconds.
[[nodiscard]] std::expected<Manifest, UpdateError> fetch_update_manifest(const std::string& version_file_url);
// Strict Ed25519: S below the group order, no small-order R, no small-order key.
[[nodiscard]] std::expected<void, UpdateError> verify_update_signature(const Manifest& manifest,
                                                                       std::string_view key_text);
// Semantic versions after trimming and one leading "v"; true when `offered` orders above `running`; with equal
// precedence, build metadata orders above none.
[[nodiscard]] std::expected<bool, UpdateError> is_newer_version(std::string_view offered, std::string_view running);

// The archive's address: the version file's with its last segment replaced by `zip`, which must be a plain
// ".zip" name.
[[nodiscard]] std::expected<std::string, UpdateError> build_archive_url(std::string_view version_file_url,
                                                                        std::string_view zip);
// Hears the bytes of the archive received so far and the length the server announced (0: none).
using DownloadProgress = std::function<void(std::uint64_t received, std::uint64_t total)>;
// The archive's bytes, only when their SHA-256 is the announced one.
[[nodiscard]] std::expected<std::string, UpdateError> download_update_archive(
    const std::string& address, std::string_view sha256, std::uint64_t max_bytes = kMaxArchiveBytes,
    const DownloadProgress& progress = {});

struct ExtractedUpdate {
  std::filesystem::path program;
  std::vector<std::filesystem::path> accompanying;  // "license" and "lisez-moi.txt", in archive order
};
// Writes the archive's program (the first "quillhaven.exe" at any depth, any case) and its accompanying
// texts into `temp_folder`; unsafe paths, folders and links are skipped.
[[nodiscard]] std::expected<ExtractedUpdate, UpdateError> extract_update_archive(
    std::string_view archive, const std::filesystem::path& temp_folder,
    std::uint64_t max_unpacked_bytes = kMaxUnpackedBytes);

// Copies `from` to the new file `to` with permission bits `mode`.
using CopyProgram = std::function<std::expected<void, std::string>(const std::filesystem::path& from,
                                                                   const std::filesystem::path& to, unsigned mode)>;
[[nodiscard]] std::expected<void, std::string> copy_program_file(const std::filesystem::path& from,
                                                                 const std::filesystem::path& to, unsigned mode);
// Puts the new program at the program's path with the old one's permissions and keeps the old one as
// "<program>.old": the new one is copied (through `copy`) to a sibling in the same folder and synced, the old
// one gets the ".old" name as a hard link, and a rename puts the sibling over the program, so the path names a
// whole program at every moment. A ".old" that an earlier install of this process made stays: it is the
// program that runs. The accompanying files go beside the program. Returns the replaced path.
[[nodiscard]] std::expected<std::filesystem::path, UpdateError> replace_executable(
    const std::filesystem::path& program, const std::filesystem::path& new_program,
    std::span<const std::filesystem::path> accompanying, const CopyProgram& copy = copy_program_file);

// "quillhaven-qrv-maj-<pid>-<nanoseconds since 1970>".
std::string work_folder_name(std::uint64_t pid, std::int64_t unix_nanos);

// Verifies the signature before anything is fetched, downloads the archive and checks its digest before
// anything is written, extracts into `temp_folder` (made here, exclusively, mode 0700; removed afterwards)
// and replaces the program. Returns the replaced program's path.
[[nodiscard]] std::expected<std::filesystem::path, UpdateError> download_and_verify_update(
    const std::string& version_file_url, const Manifest& manifest, const std::filesystem::path& program,
    const std::filesystem::path& temp_folder, std::string_view key_text, SelfUpdateSlot& state,
    std::uint64_t max_archive_bytes = kMaxArchiveBytes, std::uint64_t max_unpacked_bytes = kMaxUnpackedBytes,
    const CopyProgram& copy = copy_program_file);

// The jobs of "clan-update-check" and "clan-update-install".
void clan_update_check_thread(const UpdateContext& context);
void clan_update_install_thread(Manifest manifest, const UpdateContext& context);

// Shows the window and starts a check unless one runs, an install runs or one is done; whether it started.
bool start_update_check(UpdateContext context);
// Starts the install unless a check or an install runs; whether it started.
bool start_update_install(const Manifest& manifest, UpdateContext context);

// What the restart needs of the program.
struct RestartPorts {
  SelfUpdateSlot* state = &update_state_slot();
  std::function<std::expected<std::filesystem::path, std::string>()> program_path;
  std::shared_ptr<app::frame_windows::ProcessLauncher> launcher;
  // One save before the new program starts, waiting at most 5 seconds; the save task goes on running with
  // its later saves held, so that nothing writes over what the new program reads.
  std::function<void()> save;
  std::function<void()> resume_saving;  // the new program did not start: the save task saves again
  std::function<void()> end_saving;     // the new program started: the save task ends without another save
  std::function<void(int)> exit;        // ends the process
};
// Saves, starts the new program with "finalize-update --replaced <replaced>" in this environment without the
// GPU loader variables, and ends the save task and this process; a failure leaves Failed and the program
// running, still saving.
void restart_updated_program(const std::filesystem::path& replaced, const RestartPorts& ports);

// Deletes "<program>.old" left by an earlier update, and new programs that an interrupted update left beside
// the program; every failure is ignored.
void remove_old_executable(const std::function<std::expected<std::filesystem::path, std::string>()>& program_path);

}  // namespace quillhaven::integrations::self_update
