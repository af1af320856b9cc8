#include "krev_replays/replay_file.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "container/byte_reader.hpp"
#include "container/container_format.hpp"
#include "container/packet_inflate.hpp"
#include "krev_core/try.hpp"
#include "krev_core/utf8.hpp"

namespace krev_replays {
namespace {

using detail::ByteReader;

// Chunk of ciphertext deciphered before it is handed to zlib; small enough to stay in cache.
constexpr std::size_t kChunk = 64 * 1024;

ParseError io_error(int code) { return parse_errors::Io{code, std::strerror(code)}; }

class FileHandle {
 public:
  explicit FileHandle(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly out.size() bytes or fails; a short file is reported as `short_read`.
[[nodiscard]] std::expected<void, ParseError> read_exact(int fd, std::span<std::uint8_t> out, ParseError short_read) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error(errno));
    }
    if (n == 0) return std::unexpected(std::move(short_read));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// The size of an opened regular file; anything else (missing, a folder) is an I/O error.
[[nodiscard]] std::expected<std::uint64_t, ParseError> regular_file_size(const FileHandle& file) {
  if (file.fd() < 0) return std::unexpected(io_error(errno));
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return std::unexpected(io_error(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(io_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  return static_cast<std::uint64_t>(st.st_size);
}

// read_exact fills every byte or fails, so the buffer is not zeroed first.
[[nodiscard]] std::expected<PacketBytes, ParseError> read_whole_file(const std::filesystem::path& path) {
  FileHandle file(path);
  const auto size = KREV_TRY(regular_file_size(file));
  // No replay comes near this; a larger file is not read into memory.
  if (size > detail::kMaxReplayFileSize) return std::unexpected(io_error(EFBIG));
  PacketBytes bytes(static_cast<std::size_t>(size));
  KREV_TRY(read_exact(file.fd(), bytes, parse_errors::IncompleteReplay{}));
  return bytes;
}

struct Head {
  std::uint32_t meta_len = 0;
};

// Checks magic, version and that the metadata fits in `file_len` bytes.
[[nodiscard]] std::expected<Head, ParseError> parse_head(std::span<const std::uint8_t> head, std::uint64_t file_len) {
  if (head.size() < detail::kHeadSize) return std::unexpected(parse_errors::InvalidPacketData{});
  if (!std::equal(detail::kReplayMagic.begin(), detail::kReplayMagic.end(), head.begin())) {
    return std::unexpected(parse_errors::InvalidPacketData{});
  }
  ByteReader reader(head.subspan(4));
  const auto version = *reader.read<std::uint32_t>();
  const auto meta_len = *reader.read<std::uint32_t>();
  if (version != detail::kReplayFormatVersion) {
    return std::unexpected(parse_errors::UnsupportedReplayVersion{version});
  }
  if (meta_len > file_len - detail::kHeadSize) {
    return std::unexpected(parse_errors::InvalidMetaLength{meta_len, file_len});
  }
  return Head{meta_len};
}

struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

// Fetched once: the implicit fetch behind EVP_aes_128_ctr() would look it up again at every open. Null when
// the library cannot provide it, which the open reports.
// Never freed: a thread may still be setting it up while the process exits.
const EVP_CIPHER* packet_cipher() {
  static const EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CTR", nullptr);
  return cipher;
}

// Deciphers and inflates the packet section in one pass, chunk by chunk.
[[nodiscard]] std::expected<PacketBytes, ParseError> open_packet_section(ByteReader& reader) {
  const auto packet_len = reader.read<std::uint32_t>();
  const auto iv = reader.take(detail::kIvSize);
  if (!packet_len || !iv) return std::unexpected(parse_errors::IncompleteReplay{});
  const auto cipher_len = reader.remaining();
  if (*packet_len > detail::kMaxPacketStreamSize) return std::unexpected(parse_errors::InvalidPacketData{});
  // Too few bytes to inflate to the declared size: the file ends early.
  if (*packet_len > static_cast<std::uint64_t>(cipher_len) * detail::kMaxDeflateRatio) {
    return std::unexpected(parse_errors::IncompleteReplay{});
  }
  const std::uint8_t* cipher = reader.position();

  CipherContext cipher_ctx;
  const EVP_CIPHER* cipher_kind = packet_cipher();
  if (cipher_ctx.ctx == nullptr || cipher_kind == nullptr ||
      EVP_DecryptInit_ex2(cipher_ctx.ctx, cipher_kind, detail::kPacketSectionKey.data(), iv->data(), nullptr) != 1) {
    return std::unexpected(parse_errors::Io{ENOMEM, "could not set up the packet stream decoder"});
  }

  detail::PacketInflater inflater(*packet_len);
  // Every byte is deciphered into before it is read, so the buffer is not zeroed first.
  const std::size_t chunk_size = std::min(kChunk, std::max<std::size_t>(cipher_len, 1));
  PacketBytes chunk(chunk_size);
  for (std::size_t offset = 0; offset < cipher_len;) {
    const std::size_t n = std::min(chunk_size, cipher_len - offset);
    int produced = 0;
    if (EVP_DecryptUpdate(cipher_ctx.ctx, chunk.data(), &produced, cipher + offset, static_cast<int>(n)) != 1 ||
        static_cast<std::size_t>(produced) != n) {
      return std::unexpected(parse_errors::InvalidPacketData{});
    }
    offset += n;
    KREV_TRY(inflater.feed(std::span(chunk.data(), n), offset == cipher_len));
  }
  return inflater.finish();
}

[[nodiscard]] std::expected<ReplayMeta, ParseError> parse_meta_text(std::string_view text, bool owned) {
  if (const std::size_t valid = krev_core::valid_utf8_prefix(text); valid != text.size()) {
    if (owned) return std::unexpected(parse_errors::InvalidUtf8Owned{Utf8Error{valid}});
    return std::unexpected(parse_errors::InvalidUtf8{Utf8Error{valid}});
  }
  return ReplayMeta::from_json(text);
}

krev_core::ErrorReport with_path(ParseError error, const std::filesystem::path& path,
                                 std::optional<FileFault> fault = std::nullopt) {
  auto text = error.to_string();
  auto report = krev_core::ErrorReport::from(std::move(error), std::move(text));
  if (!fault) return std::move(report).context("path: " + path.string());
  fault->path = path;
  return std::move(report).context(std::move(*fault), "path: " + path.string());
}

// A read that failed before the bytes were in hand.
FileFault read_fault(const ParseError& error) {
  return {error.kind() == ParseError::Kind::Io ? FileFault::Kind::Unreadable : FileFault::Kind::CutShort, 0, {}};
}

}  // namespace

std::expected<ReplayFile, ParseError> ReplayFile::from_bytes(std::span<const std::uint8_t> bytes) {
  auto head = KREV_TRY(parse_head(bytes, bytes.size()));
  ByteReader reader(bytes.subspan(detail::kHeadSize));
  const auto meta_text = *reader.take_text(head.meta_len);

  ReplayFile replay;
  auto meta = KREV_TRY(parse_meta_text(meta_text, false));
  replay.meta = std::move(meta);
  replay.raw_meta = std::string(meta_text);

  const auto block_count = reader.read<std::uint32_t>();
  // Each block needs at least its 4-byte length.
  if (!block_count || *block_count > reader.remaining() / 4) return std::unexpected(parse_errors::IncompleteReplay{});
  replay.extra_blocks.reserve(*block_count);
  for (std::uint32_t i = 0; i < *block_count; ++i) {
    const auto len = reader.read<std::uint32_t>();
    const auto block = len ? reader.take(*len) : std::nullopt;
    if (!block) return std::unexpected(parse_errors::IncompleteReplay{});
    replay.extra_blocks.emplace_back(block->begin(), block->end());
  }

  auto packets = KREV_TRY(open_packet_section(reader));
  replay.packet_data = std::move(packets);
  return replay;
}

FileFault FileFault::of(const ParseError& error, std::span<const std::uint8_t> bytes) {
  using K = FileFault::Kind;
  const auto fault = [&](K kind) { return FileFault{kind, bytes.size(), {}}; };
  if (error.kind() == ParseError::Kind::Io) return fault(K::Unreadable);
  if (bytes.empty()) return fault(K::Empty);
  const std::size_t magic = std::min(bytes.size(), detail::kReplayMagic.size());
  if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(magic), detail::kReplayMagic.begin())) {
    return fault(K::NotAReplay);
  }
  switch (error.kind()) {
    case ParseError::Kind::UnsupportedReplayVersion: return fault(K::UnsupportedVersion);
    case ParseError::Kind::IncompleteReplay:
    case ParseError::Kind::InvalidMetaLength: return fault(K::CutShort);
    // With the magic in place, only a head cut short fails this way before the packet section.
    case ParseError::Kind::InvalidPacketData: return fault(bytes.size() < detail::kHeadSize ? K::CutShort : K::Damaged);
    default: return fault(K::Damaged);
  }
}

std::expected<ReplayFile, krev_core::ErrorReport> ReplayFile::from_file(const std::filesystem::path& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return std::unexpected(with_path(bytes.error(), path, read_fault(bytes.error())));
  auto replay = from_bytes(*bytes);
  if (!replay) return std::unexpected(with_path(replay.error(), path, FileFault::of(replay.error(), *bytes)));
  return std::move(*replay);
}

std::expected<ReplayFile, ParseError> ReplayFile::from_parts(std::vector<std::uint8_t> meta_json,
                                                             std::vector<std::uint8_t> packet_data) {
  ReplayFile replay;
  replay.raw_meta.assign(meta_json.begin(), meta_json.end());
  auto meta = KREV_TRY(parse_meta_text(replay.raw_meta, false));
  replay.meta = std::move(meta);
  replay.packet_data.assign(packet_data.begin(), packet_data.end());
  return replay;
}

std::expected<std::vector<std::uint8_t>, ParseError> read_replay_meta_bytes(const std::filesystem::path& path) {
  FileHandle file(path);
  const auto size = KREV_TRY(regular_file_size(file));
  const std::uint64_t file_len = size;
  std::array<std::uint8_t, detail::kHeadSize> head_bytes{};
  if (file_len < head_bytes.size()) return std::unexpected(parse_errors::InvalidPacketData{});
  KREV_TRY(read_exact(file.fd(), head_bytes, parse_errors::InvalidPacketData{}));
  auto head = KREV_TRY(parse_head(head_bytes, file_len));
  std::vector<std::uint8_t> meta(head.meta_len);
  KREV_TRY(read_exact(file.fd(), meta, parse_errors::InvalidMetaLength{head.meta_len, file_len}));
  return meta;
}

std::expected<ReplayMeta, krev_core::ErrorReport> ReplayMeta::from_file(const std::filesystem::path& path) {
  auto bytes = read_replay_meta_bytes(path);
  if (!bytes) return std::unexpected(with_path(bytes.error(), path));
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  auto meta = parse_meta_text(text, true);
  if (!meta) return std::unexpected(with_path(meta.error(), path));
  return std::move(*meta);
}

void prepare_packet_cipher() {
  // A context initialised once also sets up what the first decipher needs beyond the look-up.
  const EVP_CIPHER* cipher = packet_cipher();
  CipherContext warm;
  if (cipher != nullptr && warm.ctx != nullptr) {
    (void)EVP_DecryptInit_ex2(warm.ctx, cipher, detail::kPacketSectionKey.data(), detail::kPacketSectionKey.data(),
                              nullptr);
  }
}

}  // namespace krev_replays
