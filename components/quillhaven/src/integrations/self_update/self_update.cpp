/*
 * Checks an update server for a newer signed program, installs it over the running one and
 * restarts into it. A check fetches the manifest, verifies its signature and compares versions; an
 * install verifies again, downloads the archive into memory, compares its digest, unpacks it into
 * a fresh work folder and swaps the program by a rename. Both run on threads of their own and
 * report through the context's state slot, whose Checking and Installing states also keep a second
 * job from starting. The replaced program stays as a ".old" file until remove_old_executable
 * deletes it together with stray ".new" files.
 */
#include "quillhaven/integrations/self_update/self_update.hpp"

#include "digest.hpp"

#include "krev_core/file_descriptor.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/try.hpp"
#include "quillhaven/app/frame_windows/process_launcher.hpp"
#include "quillhaven/data/network/http_clients.hpp"
#include "quillhaven/util/threads/thread.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sodium.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace quillhaven::integrations::self_update {
namespace {

using detail::sha256_hex;
using detail::statement_digest;
using detail::to_lower_ascii;

using Kind = UpdateError::Kind;
namespace fs = std::filesystem;

auto logger() { return krev_core::logging::get("quillhaven::self_update"); }

// Words of the interface in the language shown now.
std::string tr(std::string_view key, std::initializer_list<std::pair<std::string_view, std::string_view>> values = {}) {
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text(key), values);
}

std::string system_error_text(int code) { return std::error_code(code, std::generic_category()).message(); }

// Only ASCII letters are folded, so any other character must match byte for byte.
bool ascii_iequals(std::string_view a, std::string_view b) { return to_lower_ascii(a) == to_lower_ascii(b); }

// --- Text helpers -----------------------------------------------------------------------------------------

// The length of the UTF-8 sequence at the start of `text` and its code point; {1, none} for a bad byte.
std::pair<std::size_t, std::optional<char32_t>> decode_front(std::string_view text) {
  // Reads the first byte unchecked, so `text` must not be empty; both loops in trim_space test for
  // that first.
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {1, lead};
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  // A length of 0 is a continuation byte standing where a sequence should begin. A sequence cut
  // off by the end of the text is refused here too, before the loop could read past it.
  if (length == 0 || text.size() < length) return {1, std::nullopt};
  // Keeps the payload bits of the lead byte. For C3 A9 the length is 2 and the mask 0x1F, which
  // leaves 3; the loop then forms (3 << 6) | 0x29 = 0xE9.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return {1, std::nullopt};
    code = (code << 6) | (next & 0x3F);
  }
  return {length, code};
}

bool unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Removes white space in the Unicode sense from both ends.
std::string_view trim_space(std::string_view text) {
  while (!text.empty()) {
    auto [length, code] = decode_front(text);
    // A malformed byte ends the trimming and stays in the text, so whatever parses the text next
    // still sees it.
    if (!code || !unicode_space(*code)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // Step back to the start of the last sequence.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    // For a text ending in C2 A0 the step back goes from A0 to C2, and the two bytes decode as one
    // no-break space. The decoded length must reach exactly to the end; otherwise the tail is not
    // one whole character and is left in place.
    auto [length, code] = decode_front(text.substr(start));
    if (!code || start + length != text.size() || !unicode_space(*code)) break;
    text.remove_suffix(length);
  }
  return text;
}

// Exactly `bytes * 2` ASCII hexadecimal digits of either case, high half first.
std::optional<std::vector<unsigned char>> from_hex(std::string_view hex, std::size_t bytes) {
  // The exact length is part of the check: 32 bytes need 64 digits, and a longer or shorter text
  // is refused, not padded or cut. Callers trim white space beforehand, since a blank is no digit.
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
    // "a7" gives 10 * 16 + 7 = 167.
    out[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return out;
}

// How many more bytes of the archive make the window's progress move.
constexpr std::uint64_t kProgressStep = 64 * 1024;

void set_state(SelfUpdateSlot& slot, UpdateState next) {
  slot.with([&](UpdateState& state) { std::swap(state, next); });
  // `next` now holds the old value and goes after the lock.
}

// --- The version file reader ------------------------------------------------------------------------------

// Counts how far the parser has read, so that a fault found by the handler can name its line and column.
struct CountingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
  const char* at = nullptr;
  // Points to a counter outside the iterator. The parser works on copies, so a count kept inside
  // one copy would be lost to parse_manifest.
  std::size_t* furthest = nullptr;
  reference operator*() const { return *at; }
  CountingIterator& operator++() {
    ++at;
    *furthest = std::max(*furthest, static_cast<std::size_t>(at - base));
    return *this;
  }
  CountingIterator operator++(int) {
    auto copy = *this;
    ++*this;
    return copy;
  }
  bool operator==(const CountingIterator& other) const { return at == other.at; }
  // parse_manifest fills this struct by position, so the order at, furthest, base is part of its
  // use.
  const char* base = nullptr;
};

std::string at_position(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Reads the manifest from parser events without building a document. key() points field_ at the
// member to fill, and the next value either lands there or is refused for its type. Unknown fields
// are skipped with everything nested in them. A handler that returns false stops the parse, and
// `fault` then holds the reason.
class ManifestReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::string fault;
  // Complete only when the parse returned true; after a failure some fields may already be filled,
  // so parse_manifest hands it out only on success.
  Manifest manifest;

  // A null is a value of the wrong type like any other, so `notes` may be left out but may not be
  // null.
  bool null() override { return value("null"); }
  bool boolean(bool) override { return value("boolean"); }
  bool number_integer(number_integer_t) override { return value("integer"); }
  bool number_unsigned(number_unsigned_t) override { return value("integer"); }
  bool number_float(number_float_t, const string_t&) override { return value("floating point"); }
  bool binary(binary_t&) override { return value("bytes"); }
  bool string(string_t& text) override {
    if (depth_ == 1 && field_ != nullptr) {
      *field_ = std::move(text);
      // Cleared so that the pointer never outlives the value it was meant for.
      field_ = nullptr;
      return true;
    }
    return value("string");
  }
  bool start_object(std::size_t) override {
    // Only the outermost object is the manifest itself. A later one is a value: refused for a
    // known field, otherwise entered and skipped.
    if (depth_ == 0) {
      ++depth_;
      return true;
    }
    if (!value("map")) return false;
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    if (depth_ > 0) return true;
    // Runs when the outermost object closes. Only the first four names are required; the fifth,
    // `notes`, stays empty when absent.
    for (std::size_t i = 0; i < 4; ++i) {
      if (!seen_[i]) return fail("missing field `" + std::string(kNames[i]) + "`");
    }
    return true;
  }
  bool start_array(std::size_t) override {
    // An array raises the depth as an object does, so a string inside it is at depth 2 and cannot
    // be taken for a field's text.
    if (!value("sequence")) return false;
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& name) override {
    // Keys inside nested objects are ignored, so {"extra": {"version": "9"}} does not set the
    // version.
    if (depth_ != 1) return true;
    // Stays null for an unknown name, which is what makes value() and string() skip the value that
    // follows.
    field_ = nullptr;
    for (std::size_t i = 0; i < 5; ++i) {
      if (name != kNames[i]) continue;
      // A repeated field is refused, so the manifest cannot depend on which of two values wins.
      if (seen_[i]) return fail("duplicate field `" + name + "`");
      seen_[i] = true;
      field_ = fields()[i];
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    // nlohmann's message already carries the line and column.
    std::string text = error.what();
    if (auto bracket = text.find("] "); text.starts_with("[json.exception") && bracket != std::string::npos) {
      text = text.substr(bracket + 2);
    }
    fault = text;
    return false;
  }

  // Tells parse_manifest where the fault came from. A fault of this handler has no position yet
  // and gets one added; a parser message already has its own.
  bool handler_failed = false;

 private:
  // The order is shared with fields() and seen_, and the required names must come first because
  // end_object checks just the first four.
  static constexpr std::array<std::string_view, 5> kNames = {"version", "zip", "sha256", "signature", "notes"};
  std::array<std::string*, 5> fields() {
    return {&manifest.version, &manifest.zip, &manifest.sha256, &manifest.signature, &manifest.notes};
  }
  // A value other than a string: refused where a field or the whole document is expected, else skipped.
  bool value(std::string_view type) {
    if (depth_ == 0) return fail("invalid type: " + std::string(type) + ", expected struct Manifest");
    if (depth_ == 1 && field_ != nullptr) return fail("invalid type: " + std::string(type) + ", expected a string");
    return true;
  }
  bool fail(std::string text) {
    fault = std::move(text);
    handler_failed = true;
    return false;
  }
  // 0 is outside the document, 1 is inside the manifest object, and higher values are inside
  // nested values that are skipped.
  std::size_t depth_ = 0;
  std::string* field_ = nullptr;
  std::array<bool, 5> seen_{};
};

// --- Ed25519 key decoding ---------------------------------------------------------------------------------

using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
// Gives null when the allocation fails, so the caller tests the result before use.
Bn bn() { return Bn(BN_new(), &BN_free); }

// Whether 32 bytes are the encoding of a point of the curve (RFC 8032, 5.1.3): y below p, and x^2 =
// (y^2 - 1) / (d y^2 + 1) solvable, with x = 0 only under a clear sign bit. The order is not looked at:
// a small-order key is refused by the verification.
bool decodes_as_point(const unsigned char* key) {
  std::array<unsigned char, 32> big{};
  // The key stores y with its lowest byte first, while BN_bin2bn expects the highest first, so the
  // bytes are reversed. The top bit of the key's last byte, now in big[0], is the sign of x and
  // must be cleared before y is read.
  for (std::size_t i = 0; i < 32; ++i) big[i] = key[31 - i];
  const bool sign = (big[0] & 0x80) != 0;
  big[0] &= 0x7F;
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
  auto p = bn(), y = bn(), d = bn(), y2 = bn(), u = bn(), v = bn(), w = bn(), e = bn(), t = bn(), one = bn();
  if (!ctx || !p || !y || !d || !y2 || !u || !v || !w || !e || !t || !one) return false;
  BN_one(one.get());
  // p = 2^255 - 19
  BN_lshift(p.get(), one.get(), 255);
  BN_sub_word(p.get(), 19);
  BN_bin2bn(big.data(), 32, y.get());
  // A y of p or more is a second spelling of a smaller number and is refused, so each point has
  // one accepted encoding.
  if (BN_cmp(y.get(), p.get()) >= 0) return false;
  // d = -121665 / 121666 mod p
  auto num = bn(), den = bn();
  BN_set_word(num.get(), 121665);
  // Negative numbers are written as their distance from p: -121665 becomes p - 121665.
  BN_sub(num.get(), p.get(), num.get());
  BN_set_word(den.get(), 121666);
  if (BN_mod_inverse(den.get(), den.get(), p.get(), ctx.get()) == nullptr) return false;
  BN_mod_mul(d.get(), num.get(), den.get(), p.get(), ctx.get());
  BN_mod_sqr(y2.get(), y.get(), p.get(), ctx.get());
  BN_mod_sub(u.get(), y2.get(), one.get(), p.get(), ctx.get());
  BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), ctx.get());
  BN_mod_add(v.get(), v.get(), one.get(), p.get(), ctx.get());
  // u = y^2 - 1 is zero for y = 1 and y = p - 1, where x is 0. Zero has no negative, so a set sign
  // bit is refused. The case must leave here, because Euler's criterion below gives 0, not 1, for
  // w = 0.
  if (BN_is_zero(u.get())) return !sign;  // x = 0
  if (BN_mod_inverse(w.get(), v.get(), p.get(), ctx.get()) == nullptr) return false;
  // w is now u / v, the value x^2 must have.
  BN_mod_mul(w.get(), u.get(), w.get(), p.get(), ctx.get());
  // Euler's criterion: w is a square when w^((p-1)/2) = 1.
  BN_sub(e.get(), p.get(), one.get());
  BN_rshift1(e.get(), e.get());
  BN_mod_exp(t.get(), w.get(), e.get(), p.get(), ctx.get());
  return BN_is_one(t.get()) == 1;
}

// --- Semantic versions ------------------------------------------------------------------------------------

struct SemVer {
  // The three numbers are compared first, in this order; `pre` and `build` hold the dot-separated
  // identifiers that follow '-' and '+'.
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
  std::vector<std::string> build;
  bool has_build = false;
};

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Refuses an empty text, signs, blanks and leading zeros: "0" passes, "01" does not. The limit of
// 19 digits keeps the sum from overflowing, since the largest 19-digit number is below 2^64;
// longer numbers are refused even where they would fit.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (!all_digits(text) || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

bool identifier_ok(std::string_view id) {
  if (id.empty()) return false;
  return std::ranges::all_of(id, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Splits at dots and checks each part. An empty part is refused, so "rc..1", a trailing dot and an
// empty text all give nullopt, and a returned list holds at least one identifier.
std::optional<std::vector<std::string>> identifiers(std::string_view text, bool numeric_without_leading_zero) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    const auto id = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!identifier_ok(id)) return std::nullopt;
    // Applies to pre-releases, where "rc.01" is refused. Build metadata is parsed with the flag
    // off and may contain "007".
    if (numeric_without_leading_zero && all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
    out.emplace_back(id);
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

// Accepts surrounding white space and one lower-case 'v'. "v1.4.0-rc.2+5" gives 1, 4, 0 with pre
// {"rc", "2"} and build {"5"}.
std::optional<SemVer> parse_semver(std::string_view text) {
  text = trim_space(text);
  if (text.starts_with('v')) text.remove_prefix(1);
  SemVer v;
  // The '+' part is cut off first because build metadata may itself contain '-'. Looking for the
  // dash first would split "1.0.0+a-b" in the wrong place.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    auto build = identifiers(text.substr(plus + 1), false);
    if (!build) return std::nullopt;
    v.build = std::move(*build);
    v.has_build = true;
    text = text.substr(0, plus);
  }
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    auto pre = identifiers(text.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    v.pre = std::move(*pre);
    text = text.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const auto dot = text.find('.', start);
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto number = parse_number(text.substr(start, i < 2 ? dot - start : std::string_view::npos));
    if (!number) return std::nullopt;
    *parts[i] = *number;
    // After the third number `dot` is npos and this wraps to 0, which does no harm because the
    // loop ends there.
    start = dot + 1;
  }
  return v;
}

// Numeric identifiers by value (of any length), below alphanumeric ones, which compare in ASCII order.
int compare_identifier(std::string_view a, std::string_view b) {
  const bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    while (a.size() > 1 && a[0] == '0') a.remove_prefix(1);
    while (b.size() > 1 && b[0] == '0') b.remove_prefix(1);
    // With leading zeros gone, the longer number is the larger: "9" is below "10". Numbers of
    // equal length then compare correctly as text, so no length can overflow.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  } else if (an != bn) {
    // A numeric identifier ranks lower, so "1.0.0-2" comes before "1.0.0-rc".
    return an ? -1 : 1;
  }
  return a == b ? 0 : (a < b ? -1 : 1);
}

// The first differing identifier decides. If one list is the beginning of the other, the shorter
// ranks lower: "rc" comes before "rc.1".
int compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (const int c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Returns -1, 0 or 1. is_newer_version accepts only 1, so equal versions do not count as an
// update.
int compare_semver(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A release ranks above its pre-releases.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  if (const int c = compare_lists(a.pre, b.pre); c != 0) return c;
  // Equal precedence: build metadata decides last, none below some.
  if (a.has_build != b.has_build) return a.has_build ? 1 : -1;
  return compare_lists(a.build, b.build);
}

// --- Files ------------------------------------------------------------------------------------------------

struct OwnedFd {
  // -1 marks a failed open, which the destructor leaves alone. Copying the struct would lead to a
  // double close, so it is built in place and kept local.
  int fd = -1;
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
};

// Repeats until the whole range is taken, since write may accept only part of it. An interrupted
// call wrote nothing and is simply repeated.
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

// Copies `from` into `to`, opened with `create_flags` (O_TRUNC or O_EXCL) and never through a link, with
// `mode` and synced.
std::expected<void, std::string> copy_with_mode(const fs::path& from, const fs::path& to, unsigned mode,
                                                int create_flags) {
  // O_NOFOLLOW refuses a link as the last part of the path, for the source here and for the target
  // below.
  OwnedFd in{::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  if (in.fd < 0) return std::unexpected(system_error_text(errno));
  OwnedFd out{::open(to.c_str(), O_WRONLY | O_CREAT | create_flags | O_NOFOLLOW | O_CLOEXEC, mode)};
  if (out.fd < 0) return std::unexpected(system_error_text(errno));
  std::vector<char> buffer(1 << 16);
  while (true) {
    const auto n = ::read(in.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(system_error_text(errno));
    if (n == 0) break;
    // A failure here leaves a partly written target behind; this function does not remove it.
    KREV_TRY(write_all(out.fd, buffer.data(), static_cast<std::size_t>(n)));
  }
  // The mode asked for, whatever the process's file creation mask took away.
  if (::fchmod(out.fd, mode) != 0 || ::fsync(out.fd) != 0) return std::unexpected(system_error_text(errno));
  return {};
}

// Copies `from` into `to`, replacing a file of that name (not following a link there).
std::expected<void, std::string> copy_replacing(const fs::path& from, const fs::path& to, unsigned mode) {
  std::error_code ec;
  // The link itself is removed, not what it points to. Without this, O_NOFOLLOW would make the
  // open in copy_with_mode fail.
  if (fs::is_symlink(to, ec)) fs::remove(to, ec);
  return copy_with_mode(from, to, mode, O_TRUNC);
}

// Removes the work folder whatever happens after it was made.
struct WorkFolder {
  fs::path path;
  ~WorkFolder() {
    std::error_code ignored;
    // An empty path means there is nothing to remove. Errors are ignored because a destructor has
    // nobody to report them to.
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

// An entry name that stays inside the folder it is extracted to: relative, no drive, no ".." above the top.
bool safe_relative(std::string_view name) {
  // Both slash styles and a drive such as "C:" are covered, because an archive may have been
  // packed on another system.
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  if (name.find('\0') != std::string_view::npos) return false;
  // Counts how deep the name has gone. "a/../b" runs 1, 0, 1 and passes; "a/../../b" runs 1, 0, -1
  // and is refused. Empty parts and "." do not change the count.
  int depth = 0;
  std::size_t start = 0;
  while (start <= name.size()) {
    const auto end = name.find_first_of("/\\", start);
    const auto part = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

std::string_view last_component(std::string_view name) {
  const auto slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool is_symlink_entry(zip_t* zip, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  // An entry whose attributes cannot be read is treated as no link. For archives packed on Unix
  // the file mode sits in the upper 16 bits, hence the shift before the type is compared.
  if (zip_file_get_external_attributes(zip, index, 0, &opsys, &attributes) != 0) return false;
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

UpdateError zip_error(std::string text) { return UpdateError::with_text(Kind::ZipUnreadable, std::move(text)); }

}  // namespace

// --- Process-wide state -----------------------------------------------------------------------------------

SelfUpdateSlot& update_state_slot() {
  // Created on first use and shared by the whole process; current_update_state hands out a copy,
  // so readers hold no reference into the slot.
  static SelfUpdateSlot slot;
  return slot;
}

UpdateState current_update_state() { return update_state_slot().copy(); }

std::string UpdateState::Installing::shown() const { return std::string(quillhaven_i18n::text(progress_key)); }

// Resolved when shown, not when stored, so the text follows the current interface language. A
// structured error comes first. Otherwise the reason is catalogue words or the raw text, placed
// into the sentence that `key` names, or shown alone when there is no key.
std::string UpdateState::Failed::shown() const {
  if (error) return error->to_string();
  const std::string reason = reason_key.empty() ? text : std::string(quillhaven_i18n::text(reason_key));
  return key.empty() ? reason : tr(key, {{"reason", reason}});
}

// A plain flag without a lock, unlike the state slot, so its users must stay on one thread.
bool& update_window_open() {
  static bool open = false;
  return open;
}

std::expected<fs::path, std::string> running_program_path() {
  // Read once and kept, an error included. After an install the rename has taken the running
  // file's name away, and on Linux a fresh read of the link would then give a path marked as
  // deleted.
  static const std::expected<fs::path, std::string> path = []() -> std::expected<fs::path, std::string> {
    std::error_code ec;
    auto link = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected(ec.message());
    return link;
  }();
  return path;
}

bool update_server_allowed(std::string_view server_address) {
  const std::string lower = to_lower_ascii(server_address);
  // An https address passes when something follows the eight characters of the scheme. Plain http
  // goes on to the checks below, which admit only this machine.
  if (lower.starts_with("https://")) return lower.size() > 8;
  if (!lower.starts_with("http://")) return false;
  const auto host = data::network::url_host(server_address);
  if (!host) return false;
  if (*host == "localhost" || *host == "[::1]" || *host == "::1") return true;
  in_addr address{};
  return ::inet_pton(AF_INET, host->c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

UpdateContext process_update_context(std::string server_address) {
  while (server_address.ends_with('/')) server_address.pop_back();
  UpdateContext context;
  // The trailing slashes were removed above so that the path is appended to the address the same
  // way whether or not the user typed one.
  context.version_file_url = server_address + std::string(VERSION_FILE_PATH);
  (void)running_program_path();  // read now, before any rename
  context.program_path = [] { return running_program_path(); };
  context.temp_folder = [] {
    std::error_code ec;
    auto path = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : path;
  };
  return context;
}

// --- Manifest and signature -------------------------------------------------------------------------------

std::expected<Manifest, std::string> parse_manifest(std::string_view json) {
  // The handler, both iterators and `furthest` work together: the iterators record how far the
  // parser has read, and a fault found by the handler is given that position.
  ManifestReader reader;
  std::size_t furthest = 0;
  CountingIterator first{json.data(), &furthest, json.data()};
  CountingIterator last{json.data() + json.size(), &furthest, json.data()};
  bool ok = false;
  try {
    // The last argument makes the parse strict, so anything but white space after the closing
    // brace is an error.
    ok = nlohmann::json::sax_parse(first, last, &reader, nlohmann::json::input_format_t::json, true);
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  if (!ok) {
    // The handler rejects a token just after it was read, so `furthest` lies at or shortly after
    // the offending place.
    if (reader.handler_failed) return std::unexpected(reader.fault + at_position(json, furthest));
    return std::unexpected(reader.fault.empty() ? std::string("invalid JSON") : reader.fault);
  }
  return std::move(reader.manifest);
}

std::string signed_update_statement(const Manifest& manifest) {
  // These exact bytes are what the signature covers. The order, the line breaks and the final
  // newline are part of the format: any change here makes existing signatures fail. The digest is
  // normalised, so white space or upper-case letters in the manifest's digest do not matter.
  std::string statement(SIGNED_STATEMENT_TAG);
  statement += "\nversion=" + manifest.version;
  statement += "\nzip=" + manifest.zip;
  statement += "\nsha256=" + statement_digest(manifest.sha256);
  statement += "\n";
  return statement;
}

std::expected<Manifest, UpdateError> fetch_update_manifest(const std::string& version_file_url) {
  // Returns a manifest that is only parsed. check_for_update verifies it before using any of its
  // fields.
  auto body = data::network::fetch_with_update_agent(version_file_url, std::chrono::seconds(20), kMaxManifestBytes);
  if (!body) return std::unexpected(std::move(body.error()));
  auto manifest = parse_manifest(*body);
  if (!manifest) return std::unexpected(UpdateError::with_text(Kind::ManifestUnreadable, manifest.error()));
  return std::move(*manifest);
}

std::expected<void, UpdateError> verify_update_signature(const Manifest& manifest, std::string_view key_text) {
  // The key first, so that a faulty built-in key always says so.
  const auto key = from_hex(trim_space(key_text), crypto_sign_PUBLICKEYBYTES);
  // A text of the wrong length and 32 bytes that are no curve point give the same error, which
  // separates a wrong key from a refused signature.
  if (!key || !decodes_as_point(key->data())) return std::unexpected(UpdateError::of(Kind::SigningKeyInvalid));
  const auto signature = from_hex(trim_space(manifest.signature), crypto_sign_BYTES);
  if (!signature) return std::unexpected(UpdateError::of(Kind::SignatureRefused));
  // sodium_init returns 1 when the library is already set up, so repeated calls are fine and only
  // a negative value is a failure.
  if (sodium_init() < 0) return std::unexpected(UpdateError::of(Kind::SignatureRefused));
  const std::string statement = signed_update_statement(manifest);
  // libsodium refuses a non-reduced S, a small-order R and a small-order key.
  if (crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(statement.data()),
                                  statement.size(), key->data()) != 0) {
    return std::unexpected(UpdateError::of(Kind::SignatureRefused));
  }
  return {};
}

// Tells whether `offered` ranks above `running`. A version that cannot be parsed is an error
// carrying that text, not a false, so the user is not told that the program is up to date.
std::expected<bool, UpdateError> is_newer_version(std::string_view offered, std::string_view running) {
  const auto a = parse_semver(offered);
  if (!a) return std::unexpected(UpdateError::with_text(Kind::VersionUnreadable, std::string(offered)));
  const auto b = parse_semver(running);
  if (!b) return std::unexpected(UpdateError::with_text(Kind::VersionUnreadable, std::string(running)));
  return compare_semver(*a, *b) > 0;
}

// --- Download and install ---------------------------------------------------------------------------------

std::expected<std::string, UpdateError> build_archive_url(std::string_view version_file_url, std::string_view zip) {
  const auto refused = [&] {
    return std::unexpected(UpdateError::with_text(Kind::ArchiveNameRefused, std::string(zip)));
  };
  // The leading-dot test also refuses a bare ".zip". The length is tested before substr, which
  // would otherwise be given a wrapped-around start.
  if (zip.empty() || zip.front() == '.' || zip.size() < 4 || to_lower_ascii(zip.substr(zip.size() - 4)) != ".zip") {
    return refused();
  }
  // The allowed characters include no slash, '%', '?' or '#', so the name stays a single path
  // segment in the version file's folder.
  const bool plain = std::ranges::all_of(zip, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' ||
           c == '_';
  });
  if (!plain) return refused();
  const auto slash = version_file_url.rfind('/');
  if (slash == std::string_view::npos) return refused();
  return std::string(version_file_url.substr(0, slash)) + "/" + std::string(zip);
}

std::expected<std::string, UpdateError> download_update_archive(const std::string& address, std::string_view sha256,
                                                                std::uint64_t max_bytes,
                                                                const DownloadProgress& progress) {
  auto body = data::network::fetch_with_update_agent(address, std::chrono::seconds(600),
                                                     static_cast<std::size_t>(max_bytes), progress);
  if (!body) return std::unexpected(std::move(body.error()));
  // Both digests are lower-case hexadecimal, so a plain string comparison is enough. The body is
  // returned only when they match.
  const std::string expected = statement_digest(sha256);
  std::string found = sha256_hex(*body);
  if (found != expected) return std::unexpected(UpdateError::digest_mismatch(expected, std::move(found)));
  return std::move(*body);
}

// Unpacks just the program and a few accompanying files, each directly into `temp_folder` under
// its last name component. Files written before a failure stay there; download_and_verify_update
// removes the folder with its WorkFolder.
std::expected<ExtractedUpdate, UpdateError> extract_update_archive(std::string_view archive,
                                                                   const fs::path& temp_folder,
                                                                   std::uint64_t max_unpacked_bytes) {
  std::error_code ec;
  fs::create_directories(temp_folder, ec);
  if (ec) return std::unexpected(UpdateError::with_text(Kind::TempFile, ec.message()));

  zip_error_t error;
  zip_error_init(&error);
  // The 0 means libzip neither copies nor frees the bytes, so `archive` must stay valid until the
  // handle is discarded at the end of this function.
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  zip_t* raw = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  if (raw == nullptr) {
    // The source passes to the archive handle only on success; after a failed open it still
    // belongs to this function.
    if (source != nullptr) zip_source_free(source);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(zip_error(std::move(text)));
  }
  zip_error_fini(&error);
  std::unique_ptr<zip_t, decltype(&zip_discard)> zip(raw, &zip_discard);

  ExtractedUpdate extracted;
  bool have_program = false;
  // Shared by all entries, so many small files cannot exceed the limit together. It counts the
  // bytes that come out, not the sizes the archive states.
  std::uint64_t budget = max_unpacked_bytes;
  std::vector<char> buffer(1 << 16);
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip.get(), index, ZIP_FL_ENC_RAW, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
      return std::unexpected(zip_error(zip_strerror(zip.get())));
    }
    const std::string_view name = stat.name;
    // Folders and links are skipped without an error, as are names that would leave the folder. An
    // archive holding nothing else ends in ExecutableMissing.
    if (name.ends_with('/') || name.ends_with('\\') || is_symlink_entry(zip.get(), index)) continue;
    if (!safe_relative(name)) continue;
    const std::string_view leaf = last_component(name);
    if (leaf.empty()) continue;

    fs::path destination;
    bool program = false;
    if (ascii_iequals(leaf, data::network::UPDATE_EXECUTABLE_NAME)) {
      // The first program entry wins; later ones of the same name are skipped, whatever folder
      // they are in.
      if (have_program) continue;
      // Written under the fixed name, not the spelling of the archive, so differences in letter
      // case disappear here.
      destination = temp_folder / data::network::UPDATE_EXECUTABLE_NAME;
      program = true;
    } else if (ascii_iequals(leaf, "license") || ascii_iequals(leaf, "lisez-moi.txt")) {
      destination = temp_folder / std::string(leaf);
    } else {
      continue;
    }

    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(zip.get(), index, 0), &zip_fclose);
    if (!file) return std::unexpected(zip_error(zip_strerror(zip.get())));
    // 0600 is enough for the work folder: replace_executable later sets the final mode on its own
    // copy. O_TRUNC lets a second accompanying file of the same name replace the first.
    OwnedFd out{::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (out.fd < 0) return std::unexpected(UpdateError::with_text(Kind::TempFile, system_error_text(errno)));
    while (true) {
      const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
      if (n < 0) return std::unexpected(zip_error(zip_file_strerror(file.get())));
      if (n == 0) break;
      // Tested before the subtraction, which would wrap around on an unsigned value.
      if (static_cast<std::uint64_t>(n) > budget) return std::unexpected(UpdateError::of(Kind::TooLarge));
      budget -= static_cast<std::uint64_t>(n);
      if (auto written = write_all(out.fd, buffer.data(), static_cast<std::size_t>(n)); !written) {
        return std::unexpected(zip_error(written.error()));
      }
    }
    if (program) {
      extracted.program = destination;
      have_program = true;
    } else {
      extracted.accompanying.push_back(destination);
    }
  }
  if (!have_program) return std::unexpected(UpdateError::of(Kind::ExecutableMissing));
  return extracted;
}

std::expected<void, std::string> copy_program_file(const fs::path& from, const fs::path& to, unsigned mode) {
  // A new file: whatever stands at that name now is not ours to write through.
  return copy_with_mode(from, to, mode, O_EXCL);
}

namespace {

// The ".old" file an install of this process made. A second install keeps it: it is the program that runs,
// the one known to start, and the new file at the program's path has never been started. The open descriptor
// holds the file's inode, so no other file can come to share its identity.
struct KeptOld {
  fs::path path;
  krev_core::FileDescriptor file;
};

util::threads::Locked<std::optional<KeptOld>>& kept_old() {
  // Lives as long as the process and, through its lock, may be used from several install threads.
  // It is empty until an install has succeeded.
  static util::threads::Locked<std::optional<KeptOld>> kept;
  return kept;
}

bool made_by_this_process(const fs::path& replaced) {
  struct stat named {};
  // lstat looks at the name itself, so a link put at that place is compared as a link and does not
  // match the remembered file.
  if (::lstat(replaced.c_str(), &named) != 0) return false;
  return kept_old().with([&](const std::optional<KeptOld>& kept) {
    struct stat held {};
    // Device and inode together identify a file. The path alone would not do, because another file
    // may have been put under that name since.
    return kept && kept->path == replaced && ::fstat(kept->file.get(), &held) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
  });
}

void remember_kept_old(const fs::path& replaced) {
  krev_core::FileDescriptor file(::open(replaced.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  kept_old().with([&](std::optional<KeptOld>& kept) {
    // If the file cannot be opened, the record is cleared. The next install then treats the ".old"
    // file as a stranger's and replaces it.
    if (file) {
      kept = KeptOld{replaced, std::move(file)};
    } else {
      kept.reset();
    }
  });
}

// "<program>.<pid>.<random>.new": in the program's folder, so that the rename over the program is one step.
fs::path new_program_sibling(const fs::path& program) {
  std::random_device random;
  // Two 32-bit draws form one 64-bit tag, printed with leading zeros as exactly 16 digits;
  // is_left_new_program relies on that width. The buffer has one more place for the terminating
  // zero.
  const auto tag = (static_cast<std::uint64_t>(random()) << 32) | random();
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(tag));
  return program.string() + "." + std::to_string(::getpid()) + "." + hex + ".new";
}

// Whether `entry` is a name that new_program_sibling gives for the program `name`, left by a process that
// has ended (a running one may be writing it).
bool is_left_new_program(std::string_view name, std::string_view entry) {
  // The sum is the shortest possible name: dot, one pid digit, dot, 16 hex digits and ".new". With
  // the check of the 16 digits below, it guarantees that the pid is not empty, which std::stol
  // would answer with an exception.
  if (!entry.starts_with(name) || !entry.ends_with(".new") || entry.size() < name.size() + 1 + 1 + 1 + 16 + 4) {
    return false;
  }
  entry = entry.substr(name.size(), entry.size() - name.size() - 4);  // ".<pid>.<16 hex digits>"
  // For ".4711.00000000000000ab" the last dot is at 5, the pid is "4711" and 16 digits follow.
  const auto dot = entry.rfind('.');
  if (entry[0] != '.' || dot == 0 || entry.size() - dot - 1 != 16) return false;
  const auto pid = entry.substr(1, dot - 1);
  const auto hex = entry.substr(dot + 1);
  // Nine digits always fit pid_t, so neither the conversion nor the cast can overflow.
  if (pid.size() > 9 || !std::ranges::all_of(pid, [](char c) { return c >= '0' && c <= '9'; }) ||
      !std::ranges::all_of(hex, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
    return false;
  }
  const auto writer = static_cast<pid_t>(std::stol(std::string(pid)));
  // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone means it is gone;
  // EPERM means it runs under another user, and its file is kept. If the number has been reused by
  // another process, the file stays until a later call.
  return writer != ::getpid() && ::kill(writer, 0) != 0 && errno == ESRCH;
}

// Makes the replaced file name the program as it is now: a second name of the same file, or a synced copy
// where the file system has no hard links.
std::expected<void, std::string> keep_as_old(const fs::path& program, const fs::path& replaced, unsigned mode) {
  // A hard link costs no copying and leaves the program's own path untouched. link fails when the
  // name exists, which is why the caller removes a foreign ".old" first.
  if (::link(program.c_str(), replaced.c_str()) == 0) return {};
  const int error = errno;
  // These errors mean that a link cannot be made here at all, so a copy is tried. Others, such as
  // a full disk or a missing right, are reported.
  if (error != EPERM && error != EOPNOTSUPP && error != EMLINK && error != ENOSYS) {
    return std::unexpected(system_error_text(error));
  }
  return copy_with_mode(program, replaced, mode, O_EXCL);
}

// The renames are durable only once the folder's entries are on disk.
void sync_folder(const fs::path& folder) {
  // An empty folder comes from a program path without a directory part and means the working
  // directory. A failure is only logged, since the new program is already in place by then.
  OwnedFd fd{::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (fd.fd < 0 || ::fsync(fd.fd) != 0) {
    logger()->warn("mise a jour clan : dossier {} non synchronise : {}", folder.string(), system_error_text(errno));
  }
}

}  // namespace

// Puts `new_program` at the path of `program` and returns the path of the ".old" file. Until the
// rename, a failure leaves the program's path as it was; after it, the install counts as done and
// later trouble is only logged. `copy` is a parameter, with copy_program_file as the matching
// implementation: it must create the target with the given mode.
std::expected<fs::path, UpdateError> replace_executable(const fs::path& program, const fs::path& new_program,
                                                        std::span<const fs::path> accompanying,
                                                        const CopyProgram& copy) {
  const auto failed = [](std::string key, std::vector<std::pair<std::string, std::string>> fill = {}) {
    return std::unexpected(UpdateError::worded(Kind::ReplaceFailed, std::move(key), std::move(fill)));
  };
  std::error_code ec;
  // An empty file is refused as well, because it would replace a working program with one that
  // cannot start. file_size reports a failure through `ec`, so that is tested last.
  if (!fs::is_regular_file(new_program, ec) || fs::file_size(new_program, ec) == 0 || ec) {
    return failed("ui.update.replace_new_missing");
  }
  const fs::path replaced = program.string() + ".old";
  // Decided before anything changes. True means that an earlier install of this process made the
  // ".old" file, and then neither the steps below nor their error paths touch it.
  const bool keep_replaced = made_by_this_process(replaced);
  // symlink_status looks at the name itself, so a dangling link counts as present and is removed
  // too.
  if (!keep_replaced && fs::exists(fs::symlink_status(replaced, ec))) {
    if (!fs::remove(replaced, ec) || ec) {
      return failed("ui.update.replace_old_not_removed", {{"file", replaced.string()}, {"reason", ec.message()}});
    }
  }
  // The new program gets the old one's permissions, so that it can be started.
  struct stat old_stat {};
  // The mask keeps the permission bits together with setuid, setgid and sticky, and drops the file
  // type. If the old program cannot be examined, 0755 keeps the new one startable.
  const unsigned mode = ::stat(program.c_str(), &old_stat) == 0 ? (old_stat.st_mode & 07777) : 0755;

  // The program's path names a whole program at every moment: the new one is written and synced beside it,
  // the old one gets its second name, and one rename puts the new one in place.
  const fs::path sibling = new_program_sibling(program);
  if (auto copied = copy(new_program, sibling, mode); !copied) {
    fs::remove(sibling, ec);
    return failed("ui.update.replace_new_not_placed", {{"reason", copied.error()}});
  }
  if (!keep_replaced) {
    // Comes after the new program is complete on disk and before the rename, which would otherwise
    // drop the last name of the old file.
    if (auto kept = keep_as_old(program, replaced, mode); !kept) {
      fs::remove(sibling, ec);
      return failed("ui.update.replace_rename_failed", {{"reason", kept.error()}});
    }
  }
  if (::rename(sibling.c_str(), program.c_str()) != 0) {
    // The text is taken first because the removals below may change errno.
    const std::string why = system_error_text(errno);
    fs::remove(sibling, ec);
    // Only a ".old" file made by this very call is taken back.
    if (!keep_replaced) fs::remove(replaced, ec);
    return failed("ui.update.replace_new_not_placed", {{"reason", why}});
  }
  sync_folder(program.parent_path());
  // Recorded only after a successful rename, so a failed install leaves no claim on a file it has
  // removed.
  if (!keep_replaced) remember_kept_old(replaced);
  for (const fs::path& file : accompanying) {
    // The licence and similar files are extras: if one cannot be copied, the install still
    // succeeds.
    if (auto copied = copy_replacing(file, program.parent_path() / file.filename(), 0644); !copied) {
      logger()->warn("mise a jour clan : {} non copie : {}", file.string(), copied.error());
    }
  }
  return replaced;
}

// The time keeps several installs of one process apart. A clock before 1970 gives a negative
// count, which is written as 0 so that the name has no second minus sign in a row.
std::string work_folder_name(std::uint64_t pid, std::int64_t unix_nanos) {
  return "quillhaven-qrv-maj-" + std::to_string(pid) + "-" + std::to_string(unix_nanos < 0 ? 0 : unix_nanos);
}

// Carries out one install from a parsed manifest to the replaced program and returns the ".old"
// path. The state slot is updated at each stage, but the final Installed or Failed is left to
// install_update.
std::expected<fs::path, UpdateError> download_and_verify_update(const std::string& version_file_url,
                                                                const Manifest& manifest, const fs::path& program,
                                                                const fs::path& temp_folder, std::string_view key_text,
                                                                SelfUpdateSlot& state, std::uint64_t max_archive_bytes,
                                                                std::uint64_t max_unpacked_bytes,
                                                                const CopyProgram& copy) {
  // Nothing is fetched, written or renamed before the manifest's signature holds.
  KREV_TRY(verify_update_signature(manifest, key_text));
  const std::string downloading = "ui.update.progress_downloading";
  set_state(state, {UpdateState::Installing{downloading}});
  const std::string address = KREV_TRY(build_archive_url(version_file_url, manifest.zip));
  // The window shows the bytes as they come, the state changing at most once per 64 KiB.
  std::uint64_t shown = 0;
  const DownloadProgress progress = [&](std::uint64_t received, std::uint64_t total) {
    // With a total of 200000, a report at 40000 is dropped, one at 70000 is shown, and the next
    // must reach 135536. The last report equals the total and always passes, so the display can
    // end at the full size.
    if (received < shown + kProgressStep && received != total) return;
    shown = received;
    set_state(state, {UpdateState::Installing{downloading, received, total}});
  };
  // Held in memory and checked against the signed digest before anything touches the disk.
  std::string archive = KREV_TRY(download_update_archive(address, manifest.sha256, max_archive_bytes, progress));

  set_state(state, {UpdateState::Installing{"ui.update.progress_extracting"}});
  // Made here and nowhere else: an existing folder or a link in its place is refused, not reused.
  if (::mkdir(temp_folder.c_str(), 0700) != 0) {
    return std::unexpected(
        UpdateError::worded(Kind::TempFile, "ui.update.folder_failed",
                            {{"folder", temp_folder.string()}, {"reason", system_error_text(errno)}}));
  }
  // Created only after mkdir succeeded, so a folder that was already there is never deleted. It
  // lives until this function returns, because replace_executable still reads the unpacked files.
  WorkFolder cleanup{temp_folder};
  auto extracted = extract_update_archive(archive, temp_folder, max_unpacked_bytes);
  // Frees the archive's memory before the copying starts. This is possible because the extraction
  // has already closed its handle on these bytes.
  archive = std::string();
  if (!extracted) return std::unexpected(std::move(extracted.error()));
  set_state(state, {UpdateState::Installing{"ui.update.progress_replacing"}});
  return replace_executable(program, extracted->program, extracted->accompanying, copy);
}

namespace {
void check_for_update(const UpdateContext& context);
void install_update(Manifest manifest, const UpdateContext& context);

// A job that ends by a panic leaves Failed, not a state the window would show as running for ever; the
// panic goes on to the thread's guard, which logs it.
template <class Job>
void failing_on_panic(SelfUpdateSlot& slot, Job job) {
  try {
    // Runs the job on the current thread; the job sets its own final state when it ends normally.
    job();
  } catch (...) {
    set_state(slot, {UpdateState::Failed{util::threads::panic_message(std::current_exception()),
                                         "ui.update.error_internal"}});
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
  // The lambda gives the early returns of KREV_TRY one place to end, so that success and failure
  // both arrive at the single set_state below.
  auto outcome = [&]() -> std::expected<UpdateState, UpdateError> {
    auto manifest = KREV_TRY(fetch_update_manifest(context.version_file_url));
    // Verified before the versions are compared: a badly signed file fails even when it offers nothing new.
    KREV_TRY(verify_update_signature(manifest, context.verifying_key));
    const bool newer = KREV_TRY(is_newer_version(manifest.version, RUNNING_VERSION));
    if (newer) return UpdateState{UpdateState::Available{std::move(manifest)}};
    return UpdateState{UpdateState::UpToDate{}};
  }();
  set_state(*context.state,
            outcome ? std::move(*outcome) : UpdateState{UpdateState::Failed{.error = std::move(outcome.error())}});
}

void install_update(Manifest manifest, const UpdateContext& context) {
  // Every branch fills this value, and the slot is written once at the end, so the window leaves
  // Installing only when the result is known.
  UpdateState next;
  auto program = context.program_path();
  if (!program) {
    next.value = UpdateState::Failed{program.error(), "ui.update.error_program_unknown"};
  } else {
    const auto nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Only the name is chosen here. The folder is made later with mkdir, which does not create
    // missing parents, so the temporary folder itself must exist.
    const fs::path work = context.temp_folder() / work_folder_name(static_cast<std::uint64_t>(::getpid()), nanos);
    auto replaced =
        download_and_verify_update(context.version_file_url, manifest, *program, work, context.verifying_key,
                                   *context.state, context.max_archive_bytes, context.max_unpacked_bytes);
    if (replaced) {
      next.value = UpdateState::Installed{manifest.version, std::move(*replaced)};
    } else {
      next.value = UpdateState::Failed{.error = std::move(replaced.error())};
    }
  }
  set_state(*context.state, std::move(next));
}
}  // namespace

// Opens the window in any case, but starts a thread only from a state that allows it. The return
// value tells whether a check was started.
bool start_update_check(UpdateContext context) {
  update_window_open() = true;
  // The test and the change to Checking happen under one lock, so two calls at the same moment
  // cannot both start a thread.
  const bool start = context.state->with([](UpdateState& state) {
    using S = UpdateState;
    // Installed also blocks a check, so the offer to restart is not overwritten by a new result.
    if (std::holds_alternative<S::Checking>(state.value) || std::holds_alternative<S::Installing>(state.value) ||
        std::holds_alternative<S::Installed>(state.value)) {
      return false;
    }
    state.value = S::Checking{};
    return true;
  });
  if (start) {
    util::threads::spawn_named_thread("clan-update-check",
                                      [context = std::move(context)] { clan_update_check_thread(context); });
  }
  return start;
}

bool start_update_install(const Manifest& manifest, UpdateContext context) {
  const bool start = context.state->with([](UpdateState& state) {
    using S = UpdateState;
    // Unlike a check, an install may start from Installed. That is the second install for which
    // replace_executable keeps the ".old" file.
    if (std::holds_alternative<S::Checking>(state.value) || std::holds_alternative<S::Installing>(state.value)) {
      return false;
    }
    // Set before the thread exists, so the window shows progress at once and a second call is
    // refused.
    state.value = S::Installing{"ui.update.progress_preparing"};
    return true;
  });
  if (!start) return false;
  // The thread owns its copies of context and manifest, since the caller's may be gone before it
  // runs. `mutable` lets the manifest be moved on.
  util::threads::spawn_named_thread("clan-update-install", [context = std::move(context), manifest]() mutable {
    clan_update_install_thread(std::move(manifest), context);
  });
  return true;
}

// Saves, starts the installed program and ends this one. Each failure before the launch leaves
// this process running with a Failed state. The program path, launcher and save callbacks may be
// absent and are tested; `state` and `exit` are used directly and must be set.
void restart_updated_program(const fs::path& replaced, const RestartPorts& ports) {
  // The reason is outside words, or words of the interface given as their catalogue key.
  const auto fail = [&](std::string text, std::string reason_key = {}) {
    set_state(*ports.state,
              {UpdateState::Failed{std::move(text), "ui.update.error_restart_failed", std::move(reason_key)}});
  };
  if (!ports.program_path) return fail({}, "ui.update.location_unknown");
  auto program = ports.program_path();
  if (!program) return fail(program.error());
  if (!ports.launcher) return fail({}, "ui.update.no_launcher");
  // Checked before the save, so that a program that cannot start costs no save.
  if (::access(program->c_str(), X_OK) != 0) return fail(system_error_text(errno));
  // "Your settings are kept": the state is saved before the new program reads it, and the save task is
  // ended only once that program runs, since a failed start leaves this one running.
  if (ports.save) ports.save();
  // The new program is told which file it replaced, as three separate arguments, so blanks in the
  // path need no quoting.
  const std::vector<std::string> arguments = {"finalize-update", "--replaced", replaced.string()};
  const std::vector<std::string> environment = app::frame_windows::game_environment(environ);
  if (auto launched = ports.launcher->launch(*program, arguments, environment); !launched) {
    // The launch failed and this process lives on, so saving has to be taken up again after the
    // save above.
    if (ports.resume_saving) ports.resume_saving();
    return fail(launched.error());
  }
  logger()->info("restarting into the updated program {}", program->string());
  if (ports.end_saving) ports.end_saving();
  ports.exit(0);
}

// Cleans up what earlier installs left in the program's folder. It works silently: whatever cannot
// be removed stays for a later call.
void remove_old_executable(const std::function<std::expected<fs::path, std::string>()>& program_path) {
  const auto program = program_path();
  if (!program) return;
  const fs::path old = program->string() + ".old";
  std::error_code ec;
  // symlink_status does not follow links, so only a real file is removed; a link or folder of that
  // name is left alone.
  if (fs::is_regular_file(fs::symlink_status(old, ec))) fs::remove(old, ec);
  const std::string name = program->filename().string();
  for (fs::directory_iterator it(program->parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from `ec`, which steers the loop: a file that cannot be removed must not end the
    // walk through the folder.
    std::error_code ignored;
    // The strict name test guards files that merely end in ".new", and the check of the writer's
    // pid spares one that another running install is still filling.
    if (is_left_new_program(name, it->path().filename().string()) &&
        fs::is_regular_file(fs::symlink_status(it->path(), ignored))) {
      fs::remove(it->path(), ignored);
    }
  }
}

namespace detail {

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  // Works on single bytes without the locale, so bytes of UTF-8 sequences pass through unchanged.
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
  out.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    // The high half comes first: the byte 0xA7 gives "a7". SHA-256 has 32 bytes, so the text has
    // 64 characters.
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

// " AB12\n" becomes "ab12". The signed statement and the digest comparisons must share this form,
// or a manifest could pass its signature and still fail against its own archive.
std::string statement_digest(std::string_view sha256) { return to_lower_ascii(trim_space(sha256)); }

}  // namespace detail

}  // namespace quillhaven::integrations::self_update
