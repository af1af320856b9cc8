#include "quillhaven/integrations/self_update/self_update.hpp"

#include "digest.hpp"

#include "krev_core/json_depth.hpp"
#include "krev_core/logging.hpp"
#include "qh_platform/process.hpp"
#include "quillhaven/data/network/http_clients.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace quillhaven::integrations::self_update {
namespace {

using detail::sha256_hex;
using detail::to_lower_ascii;

using Kind = UpdateError::Kind;
namespace fs = std::filesystem;

constexpr std::size_t kManifestDepth = 8;

auto logger() { return krev_core::logging::get("quillhaven::self_update"); }

std::string system_error_text(int code) { return std::error_code(code, std::generic_category()).message(); }

std::optional<std::vector<unsigned char>> from_hex(std::string_view hex, std::size_t bytes) {
  if (hex.size() != bytes * 2) return std::nullopt;
  std::vector<unsigned char> out(bytes);
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < bytes; ++i) {
    const int hi = nibble(hex[2 * i]);
    const int lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return out;
}

std::string_view json_type_name(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean";
    case nlohmann::json::value_t::string: return "string";
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "number";
  }
}

void set_state(SelfUpdateSlot& slot, UpdateState next) {
  slot.with([&](UpdateState& state) { std::swap(state, next); });
  // `next` now holds the old value and goes after the lock.
}

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
};

std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

bool identifier_ok(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  }
  return true;
}

std::optional<SemVer> parse_semver(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.starts_with('v')) text.remove_prefix(1);
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    auto build = text.substr(plus + 1);
    text = text.substr(0, plus);
    std::size_t start = 0;
    while (true) {
      const auto dot = build.find('.', start);
      if (!identifier_ok(build.substr(start, dot - start))) return std::nullopt;
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
  }
  SemVer v;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    auto pre = text.substr(dash + 1);
    text = text.substr(0, dash);
    std::size_t start = 0;
    while (true) {
      const auto dot = pre.find('.', start);
      auto id = pre.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
      if (!identifier_ok(id)) return std::nullopt;
      const bool numeric = id.find_first_not_of("0123456789") == std::string_view::npos;
      if (numeric && !parse_number(id)) return std::nullopt;
      v.pre.emplace_back(id);
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const auto dot = text.find('.', start);
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto number = parse_number(text.substr(start, i < 2 ? dot - start : std::string_view::npos));
    if (!number) return std::nullopt;
    *parts[i] = *number;
    start = dot + 1;
  }
  return v;
}

int compare_pre(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const bool an = a[i].find_first_not_of("0123456789") == std::string::npos;
    const bool bn = b[i].find_first_not_of("0123456789") == std::string::npos;
    if (an && bn) {
      const auto x = *parse_number(a[i]);
      const auto y = *parse_number(b[i]);
      if (x != y) return x < y ? -1 : 1;
    } else if (an != bn) {
      return an ? -1 : 1;
    } else if (a[i] != b[i]) {
      return a[i] < b[i] ? -1 : 1;
    }
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A file created only here: it must not exist, and a link in its place is not followed.
struct OwnedFd {
  int fd = -1;
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
};

std::expected<void, std::string> write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const auto n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

std::expected<void, UpdateError> extract_update_program(std::string_view archive, const fs::path& target,
                                                        std::uint64_t max_bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  if (source == nullptr) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(UpdateError::with_text(Kind::ZipUnreadable, text));
  }
  zip_t* raw = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (raw == nullptr) {
    zip_source_free(source);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(UpdateError::with_text(Kind::ZipUnreadable, text));
  }
  zip_error_fini(&error);
  std::unique_ptr<zip_t, decltype(&zip_discard)> zip(raw, &zip_discard);

  // The program at the top of the archive, else the first one in a folder.
  zip_int64_t index = zip_name_locate(zip.get(), std::string(data::network::UPDATE_EXECUTABLE_NAME).c_str(), 0);
  if (index < 0) {
    const std::string suffix = "/" + std::string(data::network::UPDATE_EXECUTABLE_NAME);
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count && index < 0; ++i) {
      const char* name = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), 0);
      if (name != nullptr && std::string_view(name).ends_with(suffix)) index = i;
    }
  }
  if (index < 0) return std::unexpected(UpdateError::of(Kind::ExecutableMissing));
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
    return std::unexpected(UpdateError::with_text(Kind::ZipUnreadable, zip_strerror(zip.get())));
  }
  if ((stat.valid & ZIP_STAT_SIZE) && stat.size > max_bytes) return std::unexpected(UpdateError::of(Kind::TooLarge));
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
      zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(index), 0), &zip_fclose);
  if (!file) return std::unexpected(UpdateError::with_text(Kind::ZipUnreadable, zip_strerror(zip.get())));

  OwnedFd out{::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700)};
  if (out.fd < 0)
    return std::unexpected(UpdateError::with_text(Kind::TempFile, target.string() + " : " + system_error_text(errno)));
  std::vector<char> buffer(1 << 16);
  std::uint64_t total = 0;
  while (true) {
    const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
    if (n < 0) return std::unexpected(UpdateError::with_text(Kind::ZipUnreadable, zip_file_strerror(file.get())));
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    if (total > max_bytes) return std::unexpected(UpdateError::of(Kind::TooLarge));
    if (auto written = write_all(out.fd, buffer.data(), static_cast<std::size_t>(n)); !written) {
      return std::unexpected(UpdateError::with_text(Kind::TempFile, target.string() + " : " + written.error()));
    }
  }
  if (::fsync(out.fd) != 0) {
    return std::unexpected(UpdateError::with_text(Kind::TempFile, target.string() + " : " + system_error_text(errno)));
  }
  return {};
}

namespace {

// Copies the extracted program next to the running one, so the final step is a rename on one file system.
std::expected<fs::path, UpdateError> stage_beside(const fs::path& extracted, const fs::path& program) {
  const fs::path staged = program.string() + ".new-" + std::to_string(::getpid());
  std::error_code ec;
  fs::remove(staged, ec);
  OwnedFd in{::open(extracted.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  if (in.fd < 0)
    return std::unexpected(
        UpdateError::with_text(Kind::TempFile, extracted.string() + " : " + system_error_text(errno)));
  OwnedFd out{::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755)};
  if (out.fd < 0)
    return std::unexpected(UpdateError::with_text(Kind::TempFile, staged.string() + " : " + system_error_text(errno)));
  std::vector<char> buffer(1 << 16);
  while (true) {
    const auto n = ::read(in.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fs::remove(staged, ec);
      return std::unexpected(
          UpdateError::with_text(Kind::TempFile, extracted.string() + " : " + system_error_text(errno)));
    }
    if (n == 0) break;
    if (auto written = write_all(out.fd, buffer.data(), static_cast<std::size_t>(n)); !written) {
      fs::remove(staged, ec);
      return std::unexpected(UpdateError::with_text(Kind::TempFile, staged.string() + " : " + written.error()));
    }
  }
  if (::fsync(out.fd) != 0) {
    const int code = errno;
    fs::remove(staged, ec);
    return std::unexpected(UpdateError::with_text(Kind::TempFile, staged.string() + " : " + system_error_text(code)));
  }
  return staged;
}

// Removes the work folder whatever happens after it was made.
struct WorkFolder {
  fs::path path;
  ~WorkFolder() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

}  // namespace

std::expected<void, UpdateError> replace_program(const fs::path& staged, const fs::path& program,
                                                 const RenameFile& rename_file) {
  const fs::path old = program.string() + ".old";
  std::error_code ec;
  fs::remove(old, ec);
  if (ec) logger()->warn("update: could not remove {}: {}", old.string(), ec.message());
  if (rename_file(program.c_str(), old.c_str()) != 0) {
    const std::string text = system_error_text(errno);
    logger()->warn("update: could not rename {} to {}: {}", program.string(), old.string(), text);
    fs::remove(staged, ec);
    return std::unexpected(UpdateError::with_text(Kind::ReplaceFailed, text));
  }
  if (rename_file(staged.c_str(), program.c_str()) != 0) {
    const std::string text = system_error_text(errno);
    logger()->warn("update: could not move the new program in place: {}", text);
    if (rename_file(old.c_str(), program.c_str()) != 0) {
      logger()->error("update: could not put the old program back from {}: {}", old.string(), system_error_text(errno));
    }
    fs::remove(staged, ec);
    return std::unexpected(UpdateError::with_text(Kind::ReplaceFailed, text));
  }
  return {};
}

SelfUpdateSlot& current_update_state() {
  static SelfUpdateSlot slot;
  return slot;
}

UpdateContext process_update_context(std::string server_address, std::string verifying_key) {
  while (server_address.ends_with('/')) server_address.pop_back();
  UpdateContext context;
  context.version_file_url = server_address + std::string(VERSION_FILE_PATH);
  context.verifying_key = std::move(verifying_key);
  context.program_path = []() -> std::expected<fs::path, std::string> {
    std::error_code ec;
    auto path = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected(ec.message());
    return path;
  };
  context.temp_folder = [] {
    std::error_code ec;
    auto path = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : path;
  };
  return context;
}

std::expected<Manifest, std::string> parse_manifest(std::string_view json) {
  if (!krev_core::json_nesting_within(json, kManifestDepth)) return std::unexpected("nesting too deep");
  auto value = nlohmann::json::parse(json, nullptr, false);
  if (value.is_discarded()) return std::unexpected("invalid JSON");
  Manifest manifest;
  std::string* fields[] = {&manifest.version, &manifest.zip, &manifest.sha256, &manifest.signature, &manifest.notes};
  static constexpr std::string_view kNames[] = {"version", "zip", "sha256", "signature", "notes"};
  if (value.is_array()) {
    if (value.size() != 5) {
      return std::unexpected("invalid length " + std::to_string(value.size()) +
                             ", expected struct Manifest with 5 elements");
    }
    for (std::size_t i = 0; i < 5; ++i) {
      if (!value[i].is_string()) {
        return std::unexpected("invalid type: " + std::string(json_type_name(value[i])) + ", expected a string");
      }
      *fields[i] = value[i].get<std::string>();
    }
    return manifest;
  }
  if (!value.is_object()) {
    return std::unexpected("invalid type: " + std::string(json_type_name(value)) + ", expected struct Manifest");
  }
  for (std::size_t i = 0; i < 5; ++i) {
    auto member = value.find(kNames[i]);
    if (member == value.end()) return std::unexpected("missing field `" + std::string(kNames[i]) + "`");
    if (!member->is_string()) {
      return std::unexpected("invalid type: " + std::string(json_type_name(*member)) + ", expected a string");
    }
    *fields[i] = member->get<std::string>();
  }
  return manifest;
}

std::string manifest_signed_bytes(const Manifest& manifest) {
  auto clean = [](std::string_view text) {
    for (unsigned char c : text) {
      if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
  };
  if (!clean(manifest.version) || !clean(manifest.zip) || !from_hex(manifest.sha256, 32)) return {};
  return "quillhaven-update-v1\nversion:" + manifest.version + "\nzip:" + manifest.zip +
         "\nsha256:" + to_lower_ascii(manifest.sha256) + "\n";
}

std::expected<Manifest, UpdateError> fetch_update_manifest(const std::string& version_file_url) {
  auto body = data::network::fetch_with_update_agent(version_file_url, std::chrono::seconds(20), 64 * 1024);
  if (!body) return std::unexpected(std::move(body.error()));
  auto manifest = parse_manifest(*body);
  if (!manifest) return std::unexpected(UpdateError::with_text(Kind::VersionFileUnreadable, manifest.error()));
  return std::move(*manifest);
}

std::expected<void, UpdateError> verify_update_signature(const Manifest& manifest, std::string_view verifying_key) {
  const auto key = from_hex(verifying_key, 32);
  if (!key) return std::unexpected(UpdateError::of(Kind::SigningKeyInvalid));
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size()), &EVP_PKEY_free);
  if (!pkey) return std::unexpected(UpdateError::of(Kind::SigningKeyInvalid));
  const auto signature = from_hex(manifest.signature, 64);
  const std::string message = manifest_signed_bytes(manifest);
  if (!signature || message.empty()) return std::unexpected(UpdateError::of(Kind::SignatureInvalid));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
      EVP_DigestVerify(ctx.get(), signature->data(), signature->size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    return std::unexpected(UpdateError::of(Kind::SignatureInvalid));
  }
  return {};
}

std::expected<bool, UpdateError> is_newer_version(std::string_view offered, std::string_view running) {
  const auto a = parse_semver(offered);
  if (!a) return std::unexpected(UpdateError::with_text(Kind::VersionUnreadable, std::string(offered)));
  const auto b = parse_semver(running);
  if (!b) return std::unexpected(UpdateError::with_text(Kind::VersionUnreadable, std::string(running)));
  if (a->major != b->major) return a->major > b->major;
  if (a->minor != b->minor) return a->minor > b->minor;
  if (a->patch != b->patch) return a->patch > b->patch;
  return compare_pre(a->pre, b->pre) > 0;
}

bool archive_name_allowed(std::string_view zip) {
  if (zip.empty() || zip.front() == '.' || zip.size() < 4) return false;
  if (to_lower_ascii(zip.substr(zip.size() - 4)) != ".zip") return false;
  for (char c : zip) {
    const bool ok =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string work_folder_name(std::uint64_t pid, std::int64_t unix_nanos) {
  return "quillhaven-qrv-maj-" + std::to_string(pid) + "-" + std::to_string(unix_nanos < 0 ? 0 : unix_nanos);
}

std::expected<fs::path, UpdateError> download_and_verify_update(const std::string& version_file_url,
                                                                const Manifest& manifest, const fs::path& program,
                                                                const fs::path& work_folder,
                                                                std::string_view verifying_key, SelfUpdateSlot& state,
                                                                std::uint64_t max_archive_bytes,
                                                                std::uint64_t max_program_bytes) {
  // Nothing is fetched, written or renamed before the manifest's signature holds.
  if (auto verified = verify_update_signature(manifest, verifying_key); !verified) {
    return std::unexpected(verified.error());
  }
  if (!archive_name_allowed(manifest.zip)) {
    return std::unexpected(UpdateError::with_text(Kind::ArchiveNameRefused, manifest.zip));
  }
  set_state(state, {UpdateState::Installing{"téléchargement de l'archive..."}});
  const auto slash = version_file_url.rfind('/');
  const std::string archive_url =
      (slash == std::string::npos ? version_file_url + "/" : version_file_url.substr(0, slash + 1)) + manifest.zip;
  auto archive = data::network::fetch_with_update_agent(archive_url, std::chrono::seconds(600),
                                                        static_cast<std::size_t>(max_archive_bytes));
  if (!archive) return std::unexpected(std::move(archive.error()));
  const std::string digest = sha256_hex(*archive);
  if (digest != to_lower_ascii(manifest.sha256)) {
    return std::unexpected(UpdateError::digest_mismatch(to_lower_ascii(manifest.sha256), digest));
  }

  set_state(state, {UpdateState::Installing{"extraction..."}});
  // Made here and nowhere else: an existing folder or a link in its place is refused, not reused.
  if (::mkdir(work_folder.c_str(), 0700) != 0) {
    return std::unexpected(
        UpdateError::with_text(Kind::TempFile, work_folder.string() + " : " + system_error_text(errno)));
  }
  WorkFolder cleanup{work_folder};
  const fs::path extracted = work_folder / data::network::UPDATE_EXECUTABLE_NAME;
  if (auto done = extract_update_program(*archive, extracted, max_program_bytes); !done) {
    return std::unexpected(done.error());
  }
  archive->clear();

  set_state(state, {UpdateState::Installing{"remplacement de l'exe..."}});
  auto staged = stage_beside(extracted, program);
  if (!staged) return std::unexpected(staged.error());
  if (auto replaced = replace_program(*staged, program, &::rename); !replaced) return std::unexpected(replaced.error());
  return program;
}

namespace {
void check_for_update(const UpdateContext& context);
void install_update(Manifest manifest, const UpdateContext& context);

// A job that ends by a panic leaves Failed, not a state the window would show as running for ever; the
// panic goes on to the thread's guard, which logs it.
template <class Job>
void failing_on_panic(SelfUpdateSlot& slot, Job job) {
  try {
    job();
  } catch (...) {
    set_state(slot,
              {UpdateState::Failed{"erreur interne : " + util::threads::panic_message(std::current_exception())}});
    throw;
  }
}
}  // namespace

void clan_update_check_thread(const UpdateContext& context) {
  failing_on_panic(*context.state, [&] { check_for_update(context); });
}

void clan_update_install_thread(Manifest manifest, const UpdateContext& context) {
  failing_on_panic(*context.state, [&] { install_update(std::move(manifest), context); });
}

namespace {
void check_for_update(const UpdateContext& context) {
  UpdateState next;
  auto outcome = [&]() -> std::expected<UpdateState, UpdateError> {
    auto manifest = KREV_TRY(fetch_update_manifest(context.version_file_url));
    KREV_TRY(verify_update_signature(manifest, context.verifying_key));
    const bool newer = KREV_TRY(is_newer_version(manifest.version, RUNNING_VERSION));
    if (newer) return UpdateState{UpdateState::Available{std::move(manifest)}};
    return UpdateState{UpdateState::UpToDate{}};
  }();
  next = outcome ? std::move(*outcome) : UpdateState{UpdateState::Failed{outcome.error().to_string()}};
  set_state(*context.state, std::move(next));
}

void install_update(Manifest manifest, const UpdateContext& context) {
  UpdateState next;
  auto program = context.program_path();
  if (!program) {
    next.value = UpdateState::Failed{"emplacement de l'exe inconnu : " + program.error()};
  } else {
    const auto nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const fs::path work = context.temp_folder() / work_folder_name(static_cast<std::uint64_t>(::getpid()), nanos);
    auto replaced =
        download_and_verify_update(context.version_file_url, manifest, *program, work, context.verifying_key,
                                   *context.state, context.max_archive_bytes, context.max_program_bytes);
    if (replaced) {
      next.value = UpdateState::Installed{manifest.version, std::move(*replaced)};
    } else {
      next.value = UpdateState::Failed{replaced.error().to_string()};
    }
  }
  set_state(*context.state, std::move(next));
}
}  // namespace

bool start_update_check(UpdateContext context) {
  const bool start = context.state->with([](UpdateState& state) {
    using S = UpdateState;
    if (std::holds_alternative<S::Checking>(state.value) || std::holds_alternative<S::Installing>(state.value) ||
        std::holds_alternative<S::Installed>(state.value)) {
      return false;
    }
    state.value = S::Checking{};
    return true;
  });
  if (start)
    util::threads::spawn_named_thread("clan-update-check",
                                      [context = std::move(context)] { clan_update_check_thread(context); });
  return start;
}

bool start_update_install(UpdateContext context) {
  std::optional<Manifest> manifest = context.state->with([](UpdateState& state) -> std::optional<Manifest> {
    using S = UpdateState;
    auto* available = std::get_if<S::Available>(&state.value);
    if (available == nullptr) return std::nullopt;
    Manifest copy = available->manifest;
    state.value = S::Installing{"préparation..."};
    return copy;
  });
  if (!manifest) return false;
  util::threads::spawn_named_thread("clan-update-install",
                                    [context = std::move(context), manifest = std::move(*manifest)]() mutable {
                                      clan_update_install_thread(std::move(manifest), context);
                                    });
  return true;
}

namespace detail {

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

}  // namespace detail

}  // namespace quillhaven::integrations::self_update
