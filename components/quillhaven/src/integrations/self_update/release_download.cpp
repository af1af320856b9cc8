#include "quillhaven/integrations/self_update/release_download.hpp"

#include "digest.hpp"

#include "krev_core/logging.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

namespace quillhaven::self_update {
namespace {

namespace fs = std::filesystem;

using detail::sha256_hex;

// The last path segment of the address, without query or fragment.
std::string file_name_of(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  const std::size_t scheme = url.find("://");
  const std::string_view path = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(slash + 1));
}

struct Transfer {
  std::string body;
  std::uint64_t cap = 0;
  bool too_large = false;
  const DownloadProgress* progress = nullptr;
  CURL* curl = nullptr;
};

std::size_t on_chunk(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (transfer.body.size() + n > transfer.cap) {
    transfer.too_large = true;
    return 0;
  }
  transfer.body.append(data, n);
  curl_off_t total = -1;
  curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
  if (*transfer.progress) {
    (*transfer.progress)(transfer.body.size(), total > 0 ? static_cast<std::uint64_t>(total) : 0);
  }
  return n;
}

std::expected<std::string, krev_core::ErrorReport> fetch_archive(const ReleaseDownload& request,
                                                                 const DownloadProgress& progress) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) {
    return std::unexpected(
        krev_core::ErrorReport("libcurl gave no handle").context("failed to build HTTP client for update download"));
  }
  Transfer transfer;
  transfer.cap = request.max_archive_bytes;
  transfer.progress = &progress;
  transfer.curl = curl.get();
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // https only, redirects included.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, request.options.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_archive_bytes));
  if (request.options.connect_timeout.count() > 0) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.options.connect_timeout.count()));
  }
  // A stalled transfer ends; a large one on a slow line does not.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 30L);
  if (!request.options.proxy.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXY, request.options.proxy.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, request.options.no_proxy.c_str());
  } else {
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  }
  if (!request.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, request.ca_file.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_chunk);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  const CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400 && status <= 599) {
    return std::unexpected(
        krev_core::ErrorReport("HTTP status " + std::to_string(status)).context("HTTP error status for update file"));
  }
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected(
        krev_core::ErrorReport("the archive is larger than " + std::to_string(request.max_archive_bytes) + " bytes")
            .context("failed to get update body chunk"));
  }
  if (code != CURLE_OK) {
    const std::string text = krev_data_mgr::http::redact_urls(curl_easy_strerror(code));
    return std::unexpected(krev_core::ErrorReport(text).context(
        status == 0 ? "failed to get HTTP response for update file" : "failed to get update body chunk"));
  }
  return std::move(transfer.body);
}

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
    if (static_cast<std::uint64_t>(n) > budget) return std::unexpected(std::string("the unpacked update is too large"));
    budget -= static_cast<std::uint64_t>(n);
    for (zip_int64_t done = 0; done < n;) {
      const ssize_t written = ::write(out.fd, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (written < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(target.string() + ": " + std::error_code(errno, std::generic_category()).message());
      }
      done += written;
    }
  }
  if (::fsync(out.fd) != 0) {
    return std::unexpected(target.string() + ": " + std::error_code(errno, std::generic_category()).message());
  }
  return {};
}

}  // namespace

UpdateEntryKind update_entry_kind(std::string_view stored_name) {
  if (stored_name.size() < 4) return UpdateEntryKind::Other;
  if (stored_name.ends_with(".exe")) return UpdateEntryKind::Program;
  if (stored_name.ends_with(".pdb")) return UpdateEntryKind::DebugSymbols;
  return UpdateEntryKind::Other;
}

fs::path update_tmp_exe_path(const std::optional<fs::path>& running_program) {
  if (running_program && running_program->has_parent_path()) {
    return running_program->parent_path() / UPDATE_TMP_EXE_NAME;
  }
  return fs::path(UPDATE_TMP_EXE_NAME);
}

std::expected<fs::path, krev_core::ErrorReport> run_update_download(const ReleaseDownload& request,
                                                                    const fs::path& tmp_exe,
                                                                    const DownloadProgress& progress) {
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
  if (auto verified = verify_update_signature(request.manifest, request.verifying_key); !verified) {
    return fail(krev_core::ErrorReport(verified.error().to_string()).context("the update is not signed"));
  }
  if (file_name_of(request.url) != request.manifest.zip) {
    return fail(krev_core::ErrorReport("the address names another file than the signed " + request.manifest.zip)
                    .context("the update is not signed"));
  }

  auto archive = fetch_archive(request, progress);
  if (!archive) return fail(std::move(archive.error()));
  if (sha256_hex(*archive) != detail::to_lower_ascii(request.manifest.sha256)) {
    return fail(
        krev_core::ErrorReport(UpdateError::digest_mismatch(request.manifest.sha256, sha256_hex(*archive)).to_string())
            .context("the update is not signed"));
  }

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive->data(), archive->size(), 0, &error);
  zip_t* raw = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  if (raw == nullptr) {
    if (source) zip_source_free(source);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail(krev_core::ErrorReport(text).context("failed to create ZipArchive reader"));
  }
  zip_error_fini(&error);
  std::unique_ptr<zip_t, decltype(&zip_discard)> zip(raw, &zip_discard);

  const fs::path folder = tmp_exe.has_parent_path() ? tmp_exe.parent_path() : fs::path(".");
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

}  // namespace quillhaven::self_update
