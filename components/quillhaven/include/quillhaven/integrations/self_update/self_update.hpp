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
#include <string>
#include <string_view>
#include <variant>

namespace quillhaven::integrations::self_update {

using data::network::UpdateError;

// This build's own version for the self-updater (not the one the command line prints).
inline constexpr std::string_view RUNNING_VERSION = quillhaven::util::version::UPDATE_VERSION;
inline constexpr std::string_view VERSION_FILE_PATH = "/telechargement/version-quillhaven.json";

struct Manifest {
  std::string version;
  std::string zip;
  std::string sha256;
  std::string signature;  // Ed25519, 128 hexadecimal digits, over manifest_signed_bytes
  std::string notes;
  bool operator==(const Manifest&) const = default;
};

struct UpdateState {
  struct Idle {};
  struct Checking {};
  struct UpToDate {};
  struct Available {
    Manifest manifest;
  };
  struct Installing {
    std::string progress;
  };
  struct Installed {
    std::string version;
    std::filesystem::path program;
  };
  struct Failed {
    std::string text;
  };
  std::variant<Idle, Checking, UpToDate, Available, Installing, Installed, Failed> value;
};

using SelfUpdateSlot = util::threads::Locked<UpdateState>;
// The process-wide state; Idle at start.
SelfUpdateSlot& current_update_state();

// What the threads need besides the manifest. The server address is a setting; the verifying key is the
// public half of the key the manifests are signed with (64 hexadecimal digits).
struct UpdateContext {
  std::string version_file_url;  // server address + VERSION_FILE_PATH
  std::string verifying_key;
  SelfUpdateSlot* state = &current_update_state();
  // The running program file; the error is the system's text.
  std::function<std::expected<std::filesystem::path, std::string>()> program_path;
  std::function<std::filesystem::path()> temp_folder;
  std::uint64_t max_archive_bytes = 400ULL << 20;
  std::uint64_t max_program_bytes = 512ULL << 20;
};
// The context of this process: its own program file and temporary folder.
UpdateContext process_update_context(std::string server_address, std::string verifying_key);

// The version file: one JSON object with the text members version, zip, sha256, signature and notes
// (or an array of the five texts); other shapes fail with a text naming "struct Manifest".
[[nodiscard]] std::expected<Manifest, std::string> parse_manifest(std::string_view json);

// The one byte string the signature covers: the version, the archive name and the archive's digest,
// each on its own tagged line. Empty when a field could make the string ambiguous (a control character,
// a digest that is not 64 hexadecimal digits).
std::string manifest_signed_bytes(const Manifest& manifest);

// One GET of at most 64 KiB within 20 seconds.
[[nodiscard]] std::expected<Manifest, UpdateError> fetch_update_manifest(const std::string& version_file_url);
[[nodiscard]] std::expected<void, UpdateError> verify_update_signature(const Manifest& manifest,
                                                                       std::string_view verifying_key);
// Semantic versions after trimming and one leading "v"; true when `offered` orders above `running`.
[[nodiscard]] std::expected<bool, UpdateError> is_newer_version(std::string_view offered, std::string_view running);
// Whether the archive name may be fetched beside the version file.
bool archive_name_allowed(std::string_view zip);

// "quillhaven-qrv-maj-<pid>-<nanoseconds since 1970>".
std::string work_folder_name(std::uint64_t pid, std::int64_t unix_nanos);

// Verifies the signature, downloads the archive, checks its digest, extracts the program into a work
// folder made exclusively, and puts it in place of `program`, keeping the old one as "<program>.old".
// A failed replacement puts the old program back. Returns the replaced program's path.
[[nodiscard]] std::expected<std::filesystem::path, UpdateError> download_and_verify_update(
    const std::string& version_file_url, const Manifest& manifest, const std::filesystem::path& program,
    const std::filesystem::path& work_folder, std::string_view verifying_key, SelfUpdateSlot& state,
    std::uint64_t max_archive_bytes = 400ULL << 20, std::uint64_t max_program_bytes = 512ULL << 20);

// Writes the program of the archive bytes (the one at the top, else the first in a folder) to `target`, a
// new file; refuses a program larger than `max_bytes`.
[[nodiscard]] std::expected<void, UpdateError> extract_update_program(std::string_view archive,
                                                                      const std::filesystem::path& target,
                                                                      std::uint64_t max_bytes);

// Puts `staged` (a file beside `program`) in place of `program`, keeping the old one as "<program>.old";
// when the second rename fails the old program is renamed back. `rename_file` is ::rename in the program.
using RenameFile = std::function<int(const char* from, const char* to)>;
[[nodiscard]] std::expected<void, UpdateError> replace_program(const std::filesystem::path& staged,
                                                               const std::filesystem::path& program,
                                                               const RenameFile& rename_file);

// The jobs of "clan-update-check" and "clan-update-install".
void clan_update_check_thread(const UpdateContext& context);
void clan_update_install_thread(Manifest manifest, const UpdateContext& context);

// Starters: the check unless one is running or an install is running or done; the install from
// Available unless a check or an install is running. Each returns whether it started its thread.
bool start_update_check(UpdateContext context);
bool start_update_install(UpdateContext context);

}  // namespace quillhaven::integrations::self_update
