/*
 * Downloads a release archive over https, unpacks its program to a temporary path and reports the
 * result as a background task. run_update_download is the spine: it fetches the manifest that lies
 * beside the archive, checks its signature, file name and version, and only then fetches the
 * archive, compares its digest and unpacks it. Steps return an error report, and the shared
 * failure path also tries to remove the temporary program. start_update_download runs all this on
 * the runtime and gives the caller two channels, one for progress and one for the outcome. The
 * archive stays in memory until its entries are written.
 */
#include "quillhaven/integrations/self_update/release_download.hpp"

#include "digest.hpp"

#include "krev_core/logging.hpp"

#include "quillhaven/data/network/release_check.hpp"
#include "quillhaven/util/threads/thread.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

namespace quillhaven::integrations::self_update {
namespace {

namespace fs = std::filesystem;
namespace http = krev_data_mgr::http;

// Handed to the progress sender in start_update_download, which reports every received chunk
// without thinning them out itself.
constexpr auto kProgressRepaintDelay = std::chrono::milliseconds(100);

using detail::sha256_hex;

// The last path segment of the address, without query or fragment.
std::string file_name_of(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  const std::size_t scheme = url.find("://");
  const std::string_view path = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(slash + 1));
}

krev_core::ErrorReport status_error(std::uint16_t status, std::string_view context) {
  return krev_core::ErrorReport("HTTP status " + std::to_string(status)).context(std::string(context));
}

// Builds the options both requests share. The caller's options are the base, and the settings
// below override whatever they held, so https and the redirect limit do not depend on the caller.
http::HttpOptions download_options(const ReleaseDownload& request) {
  http::HttpOptions options = request.options;
  options.https_only = true;
  // A large archive on a slow line may take long; a stalled one may not.
  options.timeout = std::chrono::seconds(0);
  options.read_timeout = data::network::READ_TIMEOUT;
  options.max_redirects = data::network::RedirectRule::follow_up_to(10).limit();
  // The small manifest limit is the default of the whole client. fetch_archive raises it for its
  // own request, so a request that sets no limit of its own stays at the manifest's size.
  options.max_body = kMaxReleaseManifestBytes;
  return options;
}

// Gets and parses the manifest but proves nothing about it: the caller must pass the result to
// verify_update_signature before using a field. A missing or unreadable manifest is reported as an
// unsigned update, while a transport failure keeps the wording of a failed download.
std::expected<Manifest, krev_core::ErrorReport> fetch_manifest(const http::Client& client,
                                                               const ReleaseDownload& request) {
  const std::string context = "the update is not signed";
  const auto url = release_manifest_url(request.url);
  if (!url) return std::unexpected(krev_core::ErrorReport("the update address names no file").context(context));
  http::RequestOptions options;
  options.stop = request.stop;
  auto answer = client.get(*url, options);
  if (!answer) {
    return std::unexpected(krev_core::ErrorReport(answer.error().text)
                               .context("failed to get the signed description of the update file")
                               .context("failed to get HTTP response for update file"));
  }
  // A redirect that was not followed also lands here, so its body is never parsed as a manifest.
  if (answer->status < 200 || answer->status > 299) {
    return std::unexpected(
        status_error(answer->status, "no signed description beside the update file").context(context));
  }
  auto manifest = parse_manifest(answer->body);
  if (!manifest) return std::unexpected(krev_core::ErrorReport(manifest.error()).context(context));
  return std::move(*manifest);
}

// Returns the whole body in memory, still unchecked; the caller compares its digest. Failures are
// sorted from the most specific to the least, because the first match decides the wording the user
// sees.
std::expected<std::string, krev_core::ErrorReport> fetch_archive(const http::Client& client,
                                                                 const ReleaseDownload& request,
                                                                 const DownloadProgress& progress) {
  http::RequestOptions options;
  options.stop = request.stop;
  options.max_body = static_cast<std::size_t>(request.max_archive_bytes);
  // The callback is set only when there is one, since an empty std::function throws when it is
  // called.
  if (progress) options.on_body = progress;
  auto answer = client.get(request.url, options);
  if (!answer) {
    const auto& error = answer.error();
    if (error.kind == http::HttpError::Kind::TooLarge) {
      return std::unexpected(
          krev_core::ErrorReport("the archive is larger than " + std::to_string(request.max_archive_bytes) + " bytes")
              .context("failed to get update body chunk"));
    }
    // The transfer may break after an error status has already arrived. The status then says more
    // than the broken transfer, so it is reported in its place.
    if (error.after_head && error.head_status >= 400 && error.head_status <= 599) {
      return std::unexpected(status_error(error.head_status, "HTTP error status for update file"));
    }
    // A redirect's head counts for nothing: only the archive's own answer has a body to break off.
    const bool body_broke = error.after_head && error.head_status >= 200 && error.head_status <= 299;
    return std::unexpected(
        krev_core::ErrorReport(error.text)
            .context(body_broke ? "failed to get update body chunk" : "failed to get HTTP response for update file"));
  }
  if (answer->status >= 400 && answer->status <= 599) {
    return std::unexpected(status_error(answer->status, "HTTP error status for update file"));
  }
  // A redirect that was not followed, or an odd success, is no archive.
  if (answer->status < 200 || answer->status > 299) {
    return std::unexpected(status_error(answer->status, "failed to get HTTP response for update file"));
  }
  return std::move(answer->body);
}

// Closes the descriptor on every return path of write_entry. The value -1 stands for a failed open
// and is left alone. A copy of this struct would close the same descriptor twice, so it is built
// in place and not passed on.
struct OwnedFd {
  int fd = -1;
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
};

// Copies one entry into a new file at `target`, counting its bytes against `budget`.
std::expected<void, std::string> write_entry(zip_t* zip, zip_uint64_t index, const fs::path& target,
                                             std::uint64_t& budget) {
  std::error_code ec;
  // Removing first and then creating with O_EXCL means the entry goes into a new file: a link or
  // file that appears at the name in between makes the open fail instead of being written through.
  // An error of the removal is ignored because that open reports it.
  fs::remove(target, ec);
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(zip, index, 0), &zip_fclose);
  if (!file) return std::unexpected(std::string(zip_strerror(zip)));
  OwnedFd out{::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700)};
  if (out.fd < 0)
    return std::unexpected(target.string() + ": " + std::error_code(errno, std::generic_category()).message());
  std::vector<char> buffer(1 << 16);
  while (true) {
    const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
    if (n < 0) return std::unexpected(std::string(zip_file_strerror(file.get())));
    if (n == 0) break;
    // Checked before the chunk is written, against the bytes really unpacked and not the size the
    // archive states. With 100 bytes of budget left, a chunk of 101 fails and none of that chunk
    // reaches the disk. The budget belongs to the caller and runs on across entries.
    if (static_cast<std::uint64_t>(n) > budget) return std::unexpected(std::string("the unpacked update is too large"));
    budget -= static_cast<std::uint64_t>(n);
    // write may take fewer bytes than offered, so the rest is offered again from `done`; EINTR
    // means nothing was written and the same range is retried.
    for (zip_int64_t done = 0; done < n;) {
      const ssize_t written = ::write(out.fd, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (written < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(target.string() + ": " + std::error_code(errno, std::generic_category()).message());
      }
      done += written;
    }
  }
  // Some write errors surface only when the data is flushed, so the entry counts as written only
  // after this succeeds.
  if (::fsync(out.fd) != 0) {
    return std::unexpected(target.string() + ": " + std::error_code(errno, std::generic_category()).message());
  }
  return {};
}

}  // namespace

// Looks at the ending alone, so folders in the stored name play no part. The match is
// case-sensitive: "bin/app.exe" is the program, "app.EXE" is Other and gets skipped by the
// unpacking loop.
UpdateEntryKind update_entry_kind(std::string_view stored_name) {
  if (stored_name.size() < 4) return UpdateEntryKind::Other;
  if (stored_name.ends_with(".exe")) return UpdateEntryKind::Program;
  if (stored_name.ends_with(".pdb")) return UpdateEntryKind::DebugSymbols;
  return UpdateEntryKind::Other;
}

// Places the download beside the running program when its folder is known. Otherwise the bare name
// is used, which resolves against the current working directory.
fs::path update_tmp_exe_path(const std::optional<fs::path>& running_program) {
  if (running_program && running_program->has_parent_path()) {
    return running_program->parent_path() / UPDATE_TMP_EXE_NAME;
  }
  return fs::path(UPDATE_TMP_EXE_NAME);
}

std::optional<std::string> release_manifest_url(std::string_view asset_url) {
  const std::string_view bare = asset_url.substr(0, asset_url.find_first_of("?#"));
  const std::size_t scheme = bare.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  const std::size_t slash = bare.rfind('/');
  if (slash == std::string_view::npos || slash < scheme + 3 || bare.find('/', scheme + 3) == std::string_view::npos ||
      slash + 1 == bare.size()) {
    return std::nullopt;
  }
  return std::string(bare.substr(0, slash + 1)) + std::string(RELEASE_MANIFEST_NAME);
}

ReleaseDownload release_download_request(std::string url, const std::optional<data::network::ProxyConfig>& proxy,
                                         std::string verifying_key) {
  ReleaseDownload request;
  request.url = std::move(url);
  request.verifying_key = std::move(verifying_key);
  request.options = data::network::app_client_options(proxy, data::network::RedirectRule::follow_up_to(10));
  return request;
}

// Returns `tmp_exe` once a program has been written there. The order of the checks matters: the
// manifest's fields are used only after its signature holds, and the large download starts only
// after name and version fit. The function blocks until done, and start_update_download is what
// moves it off the caller's thread.
std::expected<fs::path, krev_core::ErrorReport> run_update_download(const ReleaseDownload& request,
                                                                    const fs::path& tmp_exe,
                                                                    const DownloadProgress& progress) {
  // Every failure below goes through here, so that the partly written program is removed and the
  // reason is logged once.
  auto fail = [&](krev_core::ErrorReport report) -> std::expected<fs::path, krev_core::ErrorReport> {
    std::error_code ec;
    fs::remove(tmp_exe, ec);
    krev_core::logging::get("quillhaven::task::networking")->warn("update download failed: {}", report.to_string());
    return std::unexpected(std::move(report));
  };
  // Whatever an earlier attempt left must never be taken for this one's program.
  std::error_code ec;
  fs::remove(tmp_exe, ec);

  if (!detail::to_lower_ascii(request.url).starts_with("https://")) {
    return fail(krev_core::ErrorReport("the update address is not https")
                    .context("failed to get HTTP response for update file"));
  }
  std::optional<http::Client> client;
  try {
    client.emplace(download_options(request));
  } catch (const std::exception& error) {
    return fail(krev_core::ErrorReport(error.what()).context("failed to build HTTP client for update download"));
  }

  auto manifest = fetch_manifest(*client, request);
  if (!manifest) return fail(std::move(manifest.error()));
  if (auto verified = verify_update_signature(*manifest, request.verifying_key); !verified) {
    return fail(krev_core::ErrorReport(verified.error().to_string()).context("the update is not signed"));
  }
  // Ties the signed manifest to the address asked for. Without it, a valid manifest for one
  // archive could be paired with the address of another.
  if (file_name_of(request.url) != manifest->zip) {
    return fail(krev_core::ErrorReport("the address names another file than the signed " + manifest->zip)
                    .context("the update is not signed"));
  }
  // An older release, signed in its day, must not be replayed as an update.
  auto newer = is_newer_version(manifest->version, data::network::PROGRAM_VERSION);
  // A version that cannot be parsed is refused the same way as an equal or older one.
  if (!newer || !*newer) {
    return fail(krev_core::ErrorReport("the signed version " + manifest->version + " is not newer than " +
                                       std::string(data::network::PROGRAM_VERSION))
                    .context("the update is not newer than the running program"));
  }

  auto archive = fetch_archive(*client, request, progress);
  if (!archive) return fail(std::move(archive.error()));
  if (sha256_hex(*archive) != detail::statement_digest(manifest->sha256)) {
    return fail(
        krev_core::ErrorReport(
            UpdateError::digest_mismatch(detail::statement_digest(manifest->sha256), sha256_hex(*archive)).to_string())
            .context("the update is not signed"));
  }

  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer with the caller, so libzip reads `archive` in place. `archive` is
  // declared before `zip` and therefore outlives it; it must not be moved from or changed while
  // entries are read.
  zip_source_t* source = zip_source_buffer_create(archive->data(), archive->size(), 0, &error);
  zip_t* raw = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  if (raw == nullptr) {
    // libzip takes over the source only when the open succeeds, so on failure it is freed here.
    // The error text is copied before zip_error_fini releases it.
    if (source) zip_source_free(source);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail(krev_core::ErrorReport(text).context("failed to create ZipArchive reader"));
  }
  zip_error_fini(&error);
  std::unique_ptr<zip_t, decltype(&zip_discard)> zip(raw, &zip_discard);

  const fs::path folder = tmp_exe.has_parent_path() ? tmp_exe.parent_path() : fs::path(".");
  // One budget covers all unpacked entries together. Bytes spent on debug symbols stay spent even
  // when that entry fails and its file is removed.
  std::uint64_t budget = request.max_unpacked_bytes;
  bool program_written = false;
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw_name = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (raw_name == nullptr)
      return fail(krev_core::ErrorReport(zip_strerror(zip.get())).context("failed to get zip inner file by index"));
    const UpdateEntryKind kind = update_entry_kind(raw_name);
    if (kind == UpdateEntryKind::Program) {
      // The last program entry wins; a failed one leaves no program behind.
      program_written = false;
      if (auto written = write_entry(zip.get(), static_cast<zip_uint64_t>(i), tmp_exe, budget); !written) {
        return fail(krev_core::ErrorReport(written.error()).context("failed to decompress update file to disk"));
      }
      program_written = true;
    } else if (kind == UpdateEntryKind::DebugSymbols) {
      // The debug symbols are a convenience; losing them fails nothing.
      const fs::path pdb = folder / UPDATE_PDB_NAME;
      if (!write_entry(zip.get(), static_cast<zip_uint64_t>(i), pdb, budget)) fs::remove(pdb, ec);
    }
  }
  if (!program_written) {
    return fail(
        krev_core::ErrorReport("the archive holds no program").context("failed to decompress update file to disk"));
  }
  return tmp_exe;
}

// Starts the download and returns at once. The queue is shared between the progress sender inside
// the job and the receiver in the returned task, while the outcome travels through its own
// channel.
state::task::BackgroundTask start_update_download(quillhaven_config::tables::Runtime& runtime, ReleaseDownload request,
                                                  util::ui_channel::GuiHandle gui, fs::path tmp_exe) {
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  auto queue = std::make_shared<util::ui_channel::UiQueue<state::task::ProgressPair>>();
  util::ui_channel::UiProgressSender<state::task::ProgressPair> progress(queue, std::move(gui), kProgressRepaintDelay);
  runtime.spawn([request = std::move(request), tmp_exe = std::move(tmp_exe), progress = std::move(progress),
                 sender = std::move(sender)] {
    // Starts as a failure, so a value is ready to send whichever path the job takes.
    state::task::BackgroundTaskOutcome outcome = std::unexpected(krev_core::ErrorReport("update download failed"));
    try {
      auto written = run_update_download(request, tmp_exe, [&](std::uint64_t received, std::uint64_t total) {
        // A closed GUI side hands the event back; the download goes on.
        (void)progress.send(state::task::ProgressPair{received, total});
      });
      if (written) {
        outcome =
            state::task::BackgroundTaskResult{state::task::BackgroundTaskResult::UpdateDownloaded{std::move(*written)}};
      } else {
        outcome = std::unexpected(std::move(written.error()));
      }
    } catch (...) {
      // An exception bypasses the cleanup in run_update_download, so the temporary program is
      // removed here as well.
      std::error_code ec;
      fs::remove(tmp_exe, ec);
      const std::string text = util::threads::panic_message(std::current_exception());
      krev_core::logging::get("quillhaven::task::networking")->error("update download panicked: {}", text);
      outcome = std::unexpected(krev_core::ErrorReport(text).context("update download failed"));
    }
    (void)sender.send(std::move(outcome));
  });
  return state::task::BackgroundTask{state::task::BackgroundTaskKind{state::task::BackgroundTaskKind::DownloadingUpdate{
                                         std::nullopt, state::task::ProgressReceiver(queue)}},
                                     std::move(receiver)};
}

state::task::BackgroundTask start_update_download(quillhaven_config::tables::Runtime& runtime, std::string url,
                                                  util::ui_channel::GuiHandle gui,
                                                  const std::optional<data::network::ProxyConfig>& proxy,
                                                  std::string verifying_key) {
  std::optional<fs::path> running;
  std::error_code ec;
  // When the link cannot be read, `running` stays empty and the temporary program goes to the
  // working directory.
  if (auto path = fs::read_symlink("/proc/self/exe", ec); !ec) running = std::move(path);
  return start_update_download(runtime, release_download_request(std::move(url), proxy, std::move(verifying_key)),
                               std::move(gui), update_tmp_exe_path(running));
}

}  // namespace quillhaven::integrations::self_update
