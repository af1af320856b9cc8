/*
 * Copies chosen virtual files to disk and exports decoded game parameters as JSON or CBOR, both
 * meant to run on background threads. The thread functions wrap plain functions that return an
 * outcome, which they log and report through toasts; extraction and export then send a Finished
 * message as their last step. An extraction flattens the chosen entries into a file list, maps
 * each archive path to a checked path under the output root, optionally converts prototypes to
 * JSON, and writes through a temporary file. A full export decodes the pickle into a tree, may
 * narrow it to the base entry, and streams it through a writer into a temporary file that is
 * renamed at the end; the minimal formats take their content from the loaded provider instead.
 * Jobs share with the rest of the program the progress sender, the toast list and a cancel or
 * found flag, while static atomic counters keep temporary names apart.
 */
#include "quillhaven/ui/file_unpacker/unpacker_jobs.hpp"

#include "dovuzeruro/data/assets_bin.hpp"
#include "dovuzeruro/game_params/decode.hpp"
#include "dovuzeruro/game_params/export.hpp"
#include "dovuzeruro/models/prototype_json.hpp"
#include "dovuzeruro/pickle/value.hpp"
#include "quillhaven/util/ui_channel/default_gui.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <krev_core/utf8.hpp>

#include <krev_core/logging.hpp>
#include <krev_core/replace_file.hpp>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <functional>
#include <iterator>
#include <unordered_set>

namespace quillhaven::ui::file_unpacker {
namespace {

namespace fs = std::filesystem;
using dovuzeruro::data::PrototypeKind;
namespace pickle = dovuzeruro::pickle;
using Level = state::tab_state::Toast::Level;

constexpr std::string_view kLogTarget = "quillhaven::ui::file_unpacker";

std::string system_error_text(int code) { return std::error_code(code, std::generic_category()).message(); }

// Whether `path` lies inside `root` once both are normalised lexically.
bool lies_below(const fs::path& root, const fs::path& path) {
  const fs::path base = root.lexically_normal();
  const fs::path inside = path.lexically_normal();
  auto b = base.begin();
  auto i = inside.begin();
  for (; b != base.end(); ++b, ++i) {
    if (b->empty()) continue;  // the empty part after a trailing separator
    // Whole path parts are compared, not characters, so with the root /out the path /outer/a fails
    // at "out" against "outer" although the strings share a prefix.
    if (i == inside.end() || *b != *i) return false;
  }
  // At least one part must remain after the root's own parts: the root itself does not count as
  // lying below it.
  return i != inside.end();
}

struct CollectedFiles {
  std::vector<VirtualPath> files;
  std::size_t unlisted = 0;  // folders whose entries could not be read
};

// Collects every file below the entries, depth first, the last entry first.
CollectedFiles collect_files(const std::vector<VirtualPath>& entries) {
  // An explicit stack instead of recursion, so deep folder trees cost heap and not call stack.
  // Nothing is deduplicated: a file chosen by itself and again through its folder is listed twice,
  // and the total counts it twice.
  std::vector<VirtualPath> work(entries.begin(), entries.end());
  CollectedFiles collected;
  while (!work.empty()) {
    VirtualPath next = std::move(work.back());
    work.pop_back();
    auto is_file = next.is_file();
    if (!is_file) continue;
    if (*is_file) {
      collected.files.push_back(std::move(next));
      continue;
    }
    auto children = next.read_dir();
    // A folder that cannot be listed is counted and logged but does not stop the walk; the other
    // entries are still collected, and the count reaches the user through the outcome's toast.
    if (!children) {
      ++collected.unlisted;
      krev_core::logging::get(kLogTarget)
          ->warn("Could not list {} for extraction: {}", next.fs_path(), children.error().to_string());
      continue;
    }
    for (auto& child : *children) work.push_back(std::move(child));
  }
  return collected;
}

// Writes all of `bytes`; an interrupted write is retried, one that takes nothing fails.
bool write_all(std::FILE* file, std::span<const std::uint8_t> bytes) {
  // An empty span succeeds without touching the file. After a partial write only the rest is
  // offered again, so with 10 bytes and a first write of 4 the next call gets the remaining 6.
  while (!bytes.empty()) {
    const std::size_t wrote = std::fwrite(bytes.data(), 1, bytes.size(), file);
    if (wrote == 0) {
      if (errno == EINTR) {
        std::clearerr(file);
        continue;
      }
      return false;
    }
    bytes = bytes.subspan(wrote);
  }
  return true;
}

// The result of fclose is dropped here, so this closer suits abandoned files only. A file that is
// to be kept must go through close_checked, which reports a late write error.
struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file != nullptr) std::fclose(file);
  }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Flushes and closes, so a short final write is an error rather than a silently truncated file.
bool close_checked(FileHandle& file) {
  // Needs a handle that holds an open stream. Ownership is released first, so the handle is empty
  // afterwards whatever the result, and a later reset in the callers' cleanup does not close the
  // stream twice.
  std::FILE* raw = file.release();
  const bool flushed = std::fflush(raw) == 0;
  // fclose stands on the left of the && so that the stream is closed even when the flush has
  // already failed.
  return std::fclose(raw) == 0 && flushed;
}

// Why one output file could not be written, and at which step.
struct WriteFailure {
  // The step selects the wording of the message in run_extraction: Create has its own text, while
  // Write and Rename share one.
  enum class Step : std::uint8_t { Create, Write, Rename };
  Step step = Step::Create;
  std::error_code code;

  // A name too long for the file system fails that one file, not the whole job.
  bool name_too_long() const { return code == std::errc::filename_too_long; }
};

// Writes `target` through a temporary sibling that `fill` writes into, renamed over it once flushed and
// closed whole: a write that fails halfway leaves nothing under the real name. The temporary name is short,
// so a target name that is too long only fails at the rename.
std::expected<void, WriteFailure> write_through_temporary(const fs::path& target,
                                                          const std::function<bool(std::FILE*)>& fill) {
  // The process id keeps two processes writing into the same folder apart, the counter keeps
  // threads and successive files of one process apart. The temporary lies beside the target, so
  // the rename stays within one folder and need not copy data.
  static std::atomic<std::uint64_t> staged{0};
  const fs::path temporary = target.parent_path() / fmt::format(".extract.{}.{}.part", ::getpid(), staged.fetch_add(1));
  FileHandle out(std::fopen(temporary.c_str(), "wb"));
  // Nothing exists on disk yet at this point, so this failure returns without the cleanup below.
  if (!out)
    return std::unexpected(WriteFailure{WriteFailure::Step::Create, std::error_code(errno, std::generic_category())});
  // Closes the file if it is still open, then deletes it. The error from the deletion is ignored
  // so that the caller sees the failure that led here.
  const auto discard = [&](WriteFailure failure) {
    out.reset();
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return std::unexpected(std::move(failure));
  };
  // If `fill` fails, the close is skipped and `discard` closes the stream. errno is read while the
  // argument is built, before `discard` runs, because its fclose and remove could overwrite the
  // value.
  if (!fill(out.get()) || !close_checked(out)) {
    return discard(WriteFailure{WriteFailure::Step::Write, std::error_code(errno, std::generic_category())});
  }
  std::error_code renamed;
  fs::rename(temporary, target, renamed);
  if (renamed) return discard(WriteFailure{WriteFailure::Step::Rename, renamed});
  return {};
}

// The result of the send is dropped, so a progress message that cannot be delivered does not end
// the job. The text is copied into the message and handed back to the caller.
std::string send_progress(const util::ui_channel::UiSender<ExtractionMessage>& sender, std::string text,
                          float fraction) {
  (void)sender.send(ExtractionMessage{ExtractionMessage::Progress{text, fraction}});
  return text;
}

// The parameter tree written straight from the pickle values: JSON with two-space indentation (a float that
// is not finite as null) or CBOR (integers beyond 64 bits as bignums). Containers met again on their own path
// and trees nested deeper than the limit are refused rather than recursed into.
// With a sink, the text is handed to it whenever it holds a full buffer, so a large tree is streamed.
class TreeWriter {
 public:
  using Sink = std::function<bool(std::string_view)>;
  // The threshold at which text goes to the sink, not a hard limit: the buffer is tested only when
  // a new value begins, so one long text can push it well past this size.
  static constexpr std::size_t kBufferBytes = 8192;

  // `out` is held by reference and must outlive the writer. With a sink, twice the threshold is
  // reserved, since the text may run past the threshold before the next test; without a sink, the
  // whole output stays in `out`.
  explicit TreeWriter(std::string& out, Sink sink = nullptr) : out_(out), sink_(std::move(sink)) {
    if (sink_) out_.reserve(2 * kBufferBytes);
  }

  // Hands the rest of the text to the sink; false when the sink failed, now or before.
  [[nodiscard]] bool finish() {
    // After an earlier failure the sink is not called again, so the output never continues behind
    // a gap. The text is cleared in any case, even without a sink, so a caller that wants the text
    // in memory must not call this.
    if (sink_ && !out_.empty() && !sink_failed_) sink_failed_ = !sink_(out_);
    out_.clear();
    return !sink_failed_;
  }

  [[nodiscard]] std::expected<void, std::string> json(const pickle::Value& value, int depth = 0) {
    // Testing here, at the start of each value, also ends the recursion soon after the sink has
    // failed, as every enclosing container passes the error up.
    if (!drain()) return std::unexpected(std::string(kSinkFailed));
    switch (value.kind()) {
      case pickle::Kind::None: out_ += "null"; return {};
      case pickle::Kind::Bool: out_ += *value.as<bool>() ? "true" : "false"; return {};
      case pickle::Kind::Int: append_integer(*value.as<std::int64_t>()); return {};
      case pickle::Kind::BigInt: {
        // BigInt bytes are in two's complement, so 16 bytes cover -2^127 to 2^127 - 1; longer
        // values are refused.
        if (value.as<pickle::BigInt>()->bytes.size() > 16) return std::unexpected(std::string(kTooLarge));
        out_ += value.as<pickle::BigInt>()->to_decimal();
        return {};
      }
      case pickle::Kind::Float: json_float(*value.as<double>()); return {};
      case pickle::Kind::Text: json_text(*value.text()); return {};
      case pickle::Kind::Bytes: {
        // Bytes become an array of numbers on a single line, unlike lists, which get one line per
        // item: the bytes 01 FF are written as [1, 255].
        out_ += '[';
        bool first = true;
        for (unsigned char c : value.as<pickle::Bytes>()->data) {
          if (!first) out_ += ", ";
          first = false;
          out_ += std::to_string(c);
        }
        out_ += ']';
        return {};
      }
      default: break;
    }
    // Scalars have already returned, so the limit applies to containers only. Depth starts at 0,
    // so a container at depth 511 is still written and one at depth 512 is refused, while a number
    // at depth 512 passes.
    if (depth >= kMaxDepth) return std::unexpected(std::string("GameParams nested too deeply"));
    // Containers are compared by address and only against those still open around this one. A list
    // that is referenced twice side by side is therefore legal and is written out twice; a list
    // that contains itself is refused.
    if (std::ranges::find(on_path_, &value) != on_path_.end()) {
      return std::unexpected(std::string("recursive GameParams value"));
    }
    // The pop must happen on failure too, so the result is kept in a variable first instead of
    // being returned directly.
    on_path_.push_back(&value);
    auto written = json_container(value, depth);
    on_path_.pop_back();
    return written;
  }

  [[nodiscard]] std::expected<void, std::string> cbor(const pickle::Value& value, int depth = 0) {
    if (!drain()) return std::unexpected(std::string(kSinkFailed));
    switch (value.kind()) {
      case pickle::Kind::None: out_ += '\xF6'; return {};
      case pickle::Kind::Bool: out_ += *value.as<bool>() ? '\xF5' : '\xF4'; return {};
      case pickle::Kind::Int: {
        const std::int64_t i = *value.as<std::int64_t>();
        if (i >= 0) {
          cbor_head(0, static_cast<std::uint64_t>(i));
        } else {
          // CBOR stores a negative n as -1 - n under major type 1. Adding 1 before negating avoids
          // overflow for the smallest 64-bit value, which has no positive counterpart. Example:
          // -500 gives 499, written as 39 01 F3.
          cbor_head(1, static_cast<std::uint64_t>(-(i + 1)));
        }
        return {};
      }
      case pickle::Kind::BigInt: return cbor_bignum(*value.as<pickle::BigInt>());
      case pickle::Kind::Float: {
        std::uint64_t bits = 0;
        const double d = *value.as<double>();
        std::memcpy(&bits, &d, sizeof bits);
        char head[9] = {'\xFB'};
        // CBOR wants the most significant byte first, so the bits are shifted out from the top
        // whatever the byte order of the machine. Example: 1.5 is 3FF8000000000000 in bits and is
        // written as FB 3F F8 followed by six zero bytes.
        for (int i = 0; i < 8; ++i) head[1 + i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xFF);
        out_.append(head, sizeof head);
        return {};
      }
      case pickle::Kind::Text: {
        const std::string_view text = *value.text();
        // The head carries the length in bytes, not in characters, and the raw bytes follow
        // without escaping.
        cbor_head(3, text.size());
        out_ += text;
        return {};
      }
      case pickle::Kind::Bytes: {
        const std::string_view data = value.as<pickle::Bytes>()->data;
        cbor_head(2, data.size());
        out_ += data;
        return {};
      }
      default: break;
    }
    // The same depth and recursion rules as in json(); both forms share the path list, and a
    // change to one check belongs in the other as well.
    if (depth >= kMaxDepth) return std::unexpected(std::string("GameParams nested too deeply"));
    if (std::ranges::find(on_path_, &value) != on_path_.end()) {
      return std::unexpected(std::string("recursive GameParams value"));
    }
    on_path_.push_back(&value);
    auto written = cbor_container(value, depth);
    on_path_.pop_back();
    return written;
  }

 private:
  static constexpr int kMaxDepth = 512;
  static constexpr std::string_view kSinkFailed = "the output could not be written";

  // Returns whether writing may go on. Below the threshold, or without a sink, nothing is handed
  // over. Once the sink has failed, later text is thrown away and the answer stays false.
  bool drain() {
    if (!sink_ || out_.size() < kBufferBytes) return !sink_failed_;
    if (!sink_failed_) sink_failed_ = !sink_(out_);
    out_.clear();
    return !sink_failed_;
  }

  void append_integer(std::int64_t i) {
    // The longest 64-bit integer, with its sign, takes 20 characters, so to_chars cannot run out
    // of room and its error code need not be looked at.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
    out_.append(digits, end);
  }
  static constexpr std::string_view kTooLarge = "an integer of GameParams does not fit in 128 bits";

  // Lists, tuples and both kinds of set are all written as plain arrays, so the difference between
  // them is lost in the output. The pointer refers into `value`; null means that the value is not
  // such a sequence.
  static const pickle::Items* items_of(const pickle::Value& value) {
    switch (value.kind()) {
      case pickle::Kind::List: return &value.as<pickle::List>()->items;
      case pickle::Kind::Tuple: return &value.as<pickle::Tuple>()->items;
      case pickle::Kind::Set: return &value.as<pickle::Set>()->items;
      case pickle::Kind::FrozenSet: return &value.as<pickle::FrozenSet>()->items;
      default: return nullptr;
    }
  }

  void newline(int depth) {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
  }

  void json_float(double d) {
    if (!std::isfinite(d)) {
      out_ += "null";
      return;
    }
    // Only the text appended from here on is searched; earlier output may well contain a dot or an
    // "e".
    const std::size_t from = out_.size();
    fmt::format_to(std::back_inserter(out_), "{}", d);
    // Keeps whole floats recognisable as floats: 3.0 is formatted as "3" and becomes "3.0", while
    // 1e+20 already has an exponent and stays as it is.
    if (std::string_view(out_).substr(from).find_first_of(".e") == std::string_view::npos) out_ += ".0";
  }

  // Valid UTF-8 without quotes, backslashes or control characters is written as it stands; anything else is
  // escaped (and invalid bytes replaced) by the JSON library.
  void json_text(std::string_view text) {
    const bool plain = std::ranges::none_of(text, [](char c) {
      // Without the cast, a platform with signed char would see the bytes of non-ASCII characters
      // as negative, hence below 0x20, and send every such text down the slower path.
      const auto byte = static_cast<unsigned char>(c);
      return byte < 0x20 || c == '"' || c == '\\';
    });
    if (plain && krev_core::is_valid_utf8(text)) {
      out_ += '"';
      out_ += text;
      out_ += '"';
      return;
    }
    out_ += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }

  // A dictionary key as JSON member text: texts as they are, numbers and the like in their JSON form; keys
  // that have no such form are left out with their values.
  std::optional<std::string> json_key(const pickle::Value& key) {
    switch (key.kind()) {
      case pickle::Kind::Text: return std::string(*key.text());
      case pickle::Kind::Int: return std::to_string(*key.as<std::int64_t>());
      case pickle::Kind::BigInt: return key.as<pickle::BigInt>()->to_decimal();
      case pickle::Kind::Bool: return std::string(*key.as<bool>() ? "true" : "false");
      case pickle::Kind::None: return std::string("null");
      case pickle::Kind::Float: {
        std::string saved;
        // json_float appends to `out_`, which is a reference and cannot be pointed elsewhere, so
        // its contents are swapped out for the call. The second swap restores the output and
        // leaves just the formatted key in `saved`.
        std::swap(saved, out_);
        json_float(*key.as<double>());
        std::swap(saved, out_);
        return saved;
      }
      default: return std::nullopt;
    }
  }

  [[nodiscard]] std::expected<void, std::string> json_container(const pickle::Value& value, int depth) {
    if (const pickle::Items* items = items_of(value)) {
      // Without this case an empty list would get a line break between its brackets.
      if (items->empty()) {
        out_ += "[]";
        return {};
      }
      out_ += '[';
      bool first = true;
      for (const pickle::Value* item : *items) {
        if (!first) out_ += ',';
        first = false;
        // Items are indented one step deeper than their container and the closing bracket returns
        // to the container's own depth: a list of 1 and 2 at depth 0 has its items behind two
        // spaces and its "]" in the first column.
        newline(depth + 1);
        if (auto written = json(*item, depth + 1); !written) return written;
      }
      newline(depth);
      out_ += ']';
      return {};
    }
    if (value.kind() == pickle::Kind::Object) {
      // An object is written as its state alone, with nothing to show that there was an object
      // around it. The depth is passed on unchanged so that the state is indented as if it stood
      // here directly.
      const auto& object = *value.as<pickle::Object>();
      if (object.state == nullptr) {
        out_ += "null";
        return {};
      }
      return json(*object.state, depth);
    }
    // Any kind not handled so far becomes null, which keeps the document well formed.
    if (value.kind() != pickle::Kind::Dict) {
      out_ += "null";
      return {};
    }
    const auto& entries = value.as<pickle::Dict>()->entries;
    bool first = true;
    out_ += '{';
    for (const auto& entry : entries) {
      // Text keys, nearly all of them, are written without a copy.
      const std::string_view* text_key = entry.first->text();
      std::optional<std::string> key;
      if (text_key == nullptr) {
        key = json_key(*entry.first);
        // A skipped key must not touch `first`, otherwise the next member would get a comma with
        // nothing before it.
        if (!key) continue;
      }
      if (!first) out_ += ',';
      first = false;
      newline(depth + 1);
      json_text(text_key != nullptr ? *text_key : std::string_view(*key));
      out_ += ": ";
      if (auto written = json(*entry.second, depth + 1); !written) return written;
    }
    // If every key was skipped, no member was written and the result is a plain "{}", the same as
    // for an empty dictionary.
    if (!first) newline(depth);
    out_ += '}';
    return {};
  }

  // Writes the start of a CBOR item: the major type in the top three bits, then the argument in
  // the shortest form that holds it. Values below 24 fit in the first byte. Example: an array of
  // 300 items has major type 4 and is written as 99 01 2C, where 99 is 0x80 plus 25, the mark for
  // a two-byte argument.
  void cbor_head(std::uint8_t major, std::uint64_t argument) {
    const auto type = static_cast<std::uint8_t>(major << 5);
    if (argument < 24) {
      out_ += static_cast<char>(type | argument);
      return;
    }
    int bytes = 8;
    std::uint8_t info = 27;
    if (argument <= 0xFF) {
      bytes = 1;
      info = 24;
    } else if (argument <= 0xFFFF) {
      bytes = 2;
      info = 25;
    } else if (argument <= 0xFFFFFFFF) {
      bytes = 4;
      info = 26;
    }
    char head[9] = {static_cast<char>(type | info)};
    for (int i = 0; i < bytes; ++i) head[1 + i] = static_cast<char>((argument >> ((bytes - 1 - i) * 8)) & 0xFF);
    out_.append(head, static_cast<std::size_t>(bytes) + 1);
  }

  [[nodiscard]] std::expected<void, std::string> cbor_bignum(const pickle::BigInt& big) {
    // One byte more than the 16 allowed is let through here, as it may hold nothing but the sign;
    // once leading zeros are stripped, the magnitude itself is tested against 16.
    if (big.bytes.size() > 17) return std::unexpected(std::string(kTooLarge));
    const bool negative = big.negative();
    // A negative n is written as -1 - n, which is the bitwise complement of its two's complement form.
    std::vector<std::uint8_t> magnitude;
    // The stored bytes run from least to most significant, so walking them backwards gives the
    // big-endian order that CBOR needs.
    for (auto it = big.bytes.rbegin(); it != big.bytes.rend(); ++it) {
      magnitude.push_back(negative ? static_cast<std::uint8_t>(~*it) : *it);
    }
    while (!magnitude.empty() && magnitude.front() == 0) magnitude.erase(magnitude.begin());
    if (magnitude.size() > 16) return std::unexpected(std::string(kTooLarge));
    // A magnitude of up to 8 bytes fits an ordinary integer head, also for numbers outside the
    // signed 64-bit range. Example: -2^64 has the complement 2^64 - 1, eight FF bytes, and is
    // written as a plain negative integer.
    if (magnitude.size() <= 8) {
      std::uint64_t small = 0;
      for (std::uint8_t byte : magnitude) small = (small << 8) | byte;
      cbor_head(negative ? 1 : 0, small);
      return {};
    }
    // Tag 2 marks a positive and tag 3 a negative bignum, followed by the magnitude as a byte
    // string. Example: 2^64 becomes C2 49 01 and eight zero bytes.
    cbor_head(6, negative ? 3 : 2);
    cbor_head(2, magnitude.size());
    out_.append(magnitude.begin(), magnitude.end());
    return {};
  }

  [[nodiscard]] std::expected<void, std::string> cbor_container(const pickle::Value& value, int depth) {
    if (const pickle::Items* items = items_of(value)) {
      cbor_head(4, items->size());
      for (const pickle::Value* item : *items) {
        if (auto written = cbor(*item, depth + 1); !written) return written;
      }
      return {};
    }
    if (value.kind() == pickle::Kind::Object) {
      const auto& object = *value.as<pickle::Object>();
      if (object.state == nullptr) {
        out_ += '\xF6';
        return {};
      }
      return cbor(*object.state, depth);
    }
    if (value.kind() != pickle::Kind::Dict) {
      out_ += '\xF6';
      return {};
    }
    const auto& entries = value.as<pickle::Dict>()->entries;
    // The number of pairs is fixed in the head before any pair is written, so unlike the JSON form
    // no entry may be skipped. Keys of other kinds than text are written as ordinary CBOR values.
    cbor_head(5, entries.size());
    for (const auto& entry : entries) {
      if (const std::string_view* key = entry.first->text()) {
        cbor_head(3, key->size());
        out_ += *key;
      } else if (auto written = cbor(*entry.first, depth + 1); !written) {
        return written;
      }
      if (auto written = cbor(*entry.second, depth + 1); !written) return written;
    }
    return {};
  }

  std::string& out_;
  Sink sink_;
  bool sink_failed_ = false;
  std::vector<const pickle::Value*> on_path_;  // the containers being written, outermost first
};

}  // namespace

// On any failure the part file is removed and `output` keeps whatever it held before; the new
// content appears under that name only through the final rename.
std::expected<void, std::string> write_game_params_tree(const pickle::Value& tree, bool cbor, const fs::path& output) {
  // A name of its own, since a second export to the same file may run while this one ends.
  static std::atomic<std::uint64_t> exports{0};
  fs::path part = output;
  // += extends the file name itself, where / would add a folder level: tree.json becomes something
  // like tree.json.4711.0.part in the same folder.
  part += fmt::format(".{}.{}.part", ::getpid(), exports.fetch_add(1));
  FileHandle file(std::fopen(part.c_str(), "wb"));
  if (!file) return std::unexpected("failed to create GameParams.json file: " + system_error_text(errno));
  // The stream's buffering has to be set before the first write to it.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);  // the writer's own buffer is the only one
  // Harmless after close_checked, since the handle is empty by then and only the deletion is left
  // to do.
  const auto discard = [&part, &file] {
    file.reset();
    std::error_code ignored;
    fs::remove(part, ignored);
  };

  std::string buffer;
  TreeWriter writer(buffer, [&file](std::string_view bytes) {
    return write_all(file.get(), std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  });
  auto written = cbor ? writer.cbor(tree) : writer.json(tree);
  // Asked before `written`, because a failed sink makes both report an error and only here is the
  // system's reason available. errno is turned into text before the cleanup, whose own calls could
  // change it.
  if (!writer.finish()) {
    const std::string reason = system_error_text(errno);
    discard();
    return std::unexpected("failed to write GameParams data: " + reason);
  }
  if (!written) {
    discard();
    return std::unexpected("failed to write GameParams data: " + written.error());
  }
  if (!close_checked(file)) {
    const std::string reason = system_error_text(errno);
    discard();
    return std::unexpected("failed to write GameParams data: " + reason);
  }
  std::error_code error;
  fs::rename(part, output, error);
  if (error) {
    discard();
    return std::unexpected("failed to write GameParams data: " + error.message());
  }
  return {};
}

// Builds the whole text in memory. finish() is deliberately not called, as it would clear `text`.
std::expected<std::string, std::string> serialize_game_params_tree(const pickle::Value& tree, bool cbor) {
  std::string text;
  TreeWriter writer(text);
  auto written = cbor ? writer.cbor(tree) : writer.json(tree);
  if (!written) return std::unexpected(std::move(written.error()));
  return text;
}

// Turns an archive path into a relative path that can be joined to an output folder, or into
// nothing if any segment is unsuitable. Leading slashes are dropped, so "/a/b.txt" gives a/b.txt,
// while "a/../b", "a//b" and "/" give nothing.
std::optional<fs::path> safe_relative_path(std::string_view archive_path) {
  while (archive_path.starts_with('/')) archive_path.remove_prefix(1);
  if (archive_path.empty()) return std::nullopt;
  fs::path relative;
  std::size_t start = 0;
  // The <= gives a trailing slash one more round with an empty segment: "a/" has size 2 and, after
  // "a", starts again at 2 and is refused. After a normal last segment, start is size + 1 and the
  // loop ends.
  while (start <= archive_path.size()) {
    std::size_t slash = archive_path.find('/', start);
    if (slash == std::string_view::npos) slash = archive_path.size();
    const std::string_view segment = archive_path.substr(start, slash - start);
    // The explicit length 3 is needed to include the NUL character, at which a view built from the
    // bare literal would stop.
    if (segment.empty() || segment == "." || segment == ".." ||
        segment.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) {
      return std::nullopt;
    }
    relative /= fs::path(std::string(segment));
    start = slash + 1;
  }
  return relative;
}

// A file that cannot be opened yields an empty vector, just like an empty file. Callers that must
// tell the two apart have to open the file themselves, as run_extraction does.
std::vector<std::uint8_t> read_whole(const VirtualPath& file) {
  std::vector<std::uint8_t> bytes;
  auto reader = file.open_file();
  if (!reader) return bytes;
  (void)reader->read_to_end(bytes);
  return bytes;
}

// Only the part from the last dot on, dot included, decides. The classifier returns a plain index,
// which is compared with the three convertible kinds before it is cast, so any other index gives
// nothing.
std::optional<PrototypeKind> convertible_prototype(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::uint8_t index = dovuzeruro::data::classify_resource_extension(file_name.substr(dot));
  switch (index) {
    case static_cast<std::uint8_t>(PrototypeKind::Material):
    case static_cast<std::uint8_t>(PrototypeKind::Visual):
    case static_cast<std::uint8_t>(PrototypeKind::Model): return static_cast<PrototypeKind>(index);
    default: return std::nullopt;
  }
}

std::expected<std::string, std::string> prototype_to_json(const VirtualPath& file, PrototypeKind kind) {
  // Inside assets.bin a record points at data after it, so the decoder gets the rest of its database too.
  dovuzeruro::data::SharedBytes data;
  // The type of the file's own file system decides where the bytes come from: files outside such a
  // container are simply read whole. `data` has to stay alive while the decoder works on its span.
  if (const auto* container = dynamic_cast<const dovuzeruro::data::AssetsBinVfs*>(file.fs().get())) {
    auto found = container->prototype_data(file.fs_path());
    if (!found) return std::unexpected(found.error().to_string());
    data = std::move(*found);
  } else {
    data = dovuzeruro::data::SharedBytes::from_vector(read_whole(file));
  }
  auto json = dovuzeruro::models::decode_prototype_json(kind, data.span());
  if (!json) return std::unexpected(json.error().to_string());
  return std::move(*json);
}

std::expected<void, std::string> write_file_whole(const fs::path& path, std::string_view text) {
  auto written = krev_core::replace_file(path, text);
  if (!written) return std::unexpected(written.error().to_string());
  return {};
}

// The headline depends on how the job ended, with a failure taking precedence over a stop. Each
// kind of skipped item then adds a line and raises Success to Warning; Error and an existing
// Warning are left as they are.
state::tab_state::Toast ExtractionOutcome::toast() const {
  std::string text;
  Level level = Level::Success;
  if (failure) {
    level = Level::Error;
    text =
        quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.unpacker.extract_failed"), {{"reason", *failure}});
    text += "\n";
    text += quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.unpacker.extract_written_before_failure"),
                                               {{"done", std::to_string(written)}, {"total", std::to_string(total)}});
  } else if (stopped) {
    level = Level::Warning;
    text = quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.unpacker.extract_stopped"),
                                              {{"done", std::to_string(written)}, {"total", std::to_string(total)}});
  } else {
    text = quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.unpacker.extracted"),
                                              {{"count", std::to_string(written)}});
  }
  if (refused > 0 || unreadable > 0) {
    if (level == Level::Success) level = Level::Warning;
    text += "\n";
    text += quillhaven_i18n::fill_placeholders(
        quillhaven_i18n::text("ui.unpacker.extract_skipped"),
        {{"refused", std::to_string(refused)}, {"unreadable", std::to_string(unreadable)}});
  }
  if (failed > 0) {
    if (level == Level::Success) level = Level::Warning;
    text += "\n";
    text +=
        quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.unpacker.extract_files_failed"),
                                           {{"count", std::to_string(failed)}, {"reason", first_failed.value_or("")}});
  }
  if (unlisted > 0) {
    if (level == Level::Success) level = Level::Warning;
    text += "\n";
    text += quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.unpacker.extract_folders_unlisted"),
                                               {{"count", std::to_string(unlisted)}});
  }
  return state::tab_state::Toast::make(level, std::move(text));
}

// Works through the files one by one and always returns the counts reached so far, also when it
// stops early. Refused, unreadable and overlong names cost only the file concerned; other folder
// and write errors set `failure` and end the job.
ExtractionOutcome run_extraction(const ExtractionJob& job) {
  ExtractionOutcome outcome;
  CollectedFiles collected = collect_files(job.entries);
  const std::vector<VirtualPath>& files = collected.files;
  outcome.total = files.size();
  outcome.unlisted = collected.unlisted;
  auto log = krev_core::logging::get(kLogTarget);
  // Folders already prepared by this job, so that the file system is asked once per folder and not
  // once per file.
  std::unordered_set<std::string> created;
  std::vector<std::uint8_t> chunk(64 * 1024);
  // The file fails alone: it is counted with its reason and the job goes on.
  const auto file_failed = [&](const VirtualPath& file, const std::string& reason) {
    ++outcome.failed;
    log->warn("Could not extract {}: {}", file.fs_path(), reason);
    // Only the first reason is kept for the toast; the others are found in the log.
    if (!outcome.first_failed) outcome.first_failed = file.fs_path() + ": " + reason;
  };
  // A failure that ends the job names the file it met.
  const auto job_failed = [&](std::string_view what, const VirtualPath& file, const std::string& reason) {
    outcome.failure = fmt::format("{} {}: {}", what, file.fs_path(), reason);
    return outcome;
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The flag is looked at between files, so a file already begun is completed. Relaxed order is
    // enough, because no other data is read on the strength of the flag.
    if (job.cancel && job.cancel->load(std::memory_order_relaxed)) {
      outcome.stopped = true;
      break;
    }
    const VirtualPath& file = files[i];
    auto relative = safe_relative_path(file.fs_path());
    const fs::path destination = relative ? job.root / *relative : fs::path();
    if (!relative || !lies_below(job.root, destination)) {
      ++outcome.refused;
      log->warn("Refused to extract {}: the path leaves the output folder", file.fs_path());
      continue;
    }
    // The fraction counts the files before this one, so four files report 0, 0.25, 0.5 and 0.75;
    // the end of the job is told by the Finished message, not by a 1.
    send_progress(job.progress, destination.string(), static_cast<float>(i) / static_cast<float>(files.size()));

    const fs::path folder = destination.parent_path();
    if (!created.contains(folder.string())) {
      std::error_code error;
      fs::create_directories(folder, error);
      // The folder is not added to `created`, so every further file in it tries again and is
      // counted as failed on its own.
      if (error == std::errc::filename_too_long) {
        file_failed(file, error.message());
        continue;
      }
      if (error || !fs::is_directory(folder)) {
        return job_failed("failed to create folder", file, error ? error.message() : std::string("not a folder"));
      }
      created.insert(folder.string());
      // Counts each distinct destination folder once, including folders that were there before the
      // job.
      ++outcome.folders_created;
    }

    const std::string_view name = file.file_name();
    std::optional<std::string> json;
    if (job.decode) {
      if (auto kind = convertible_prototype(name)) {
        // A conversion that fails is not an error: `json` stays empty and the file is extracted
        // below in its original form.
        if (auto converted = prototype_to_json(file, *kind)) json = std::move(*converted);
      }
    }
    // The source is opened first, so an unreadable file is counted rather than left behind empty.
    std::optional<dovuzeruro::data::VfsReader> reader;
    if (!json) {
      auto opened = file.open_file();
      if (!opened) {
        ++outcome.unreadable;
        continue;
      }
      reader.emplace(std::move(*opened));
    }
    // The suffix is added to the full name, so files that differ only in their extension do not
    // end up under the same JSON name.
    const fs::path target = json ? folder / (std::string(name) + ".json") : destination;
    auto written = write_through_temporary(target, [&](std::FILE* out) {
      if (json) return write_all(out, std::span(reinterpret_cast<const std::uint8_t*>(json->data()), json->size()));
      // Through a chunk that stays in the cache: the kernel copies from it faster than from the package's
      // mapped pages. The stream's own buffer is not used, so each chunk is copied once.
      std::setvbuf(out, nullptr, _IONBF, 0);
      while (true) {
        const std::size_t got = reader->read(chunk);
        if (got == 0) return true;
        if (!write_all(out, std::span(chunk.data(), got))) return false;
      }
    });
    // The added ".json" can also push a name over the limit. This must be tested before the
    // general case below, which would end the whole job.
    if (!written && written.error().name_too_long()) {
      file_failed(file, written.error().code.message());
      continue;
    }
    if (!written) {
      const std::string_view what = written.error().step == WriteFailure::Step::Create ? "failed to create output file"
                                    : json                                             ? "Failed to write JSON"
                                                                                       : "Failed to extract file";
      return job_failed(what, file, written.error().code.message());
    }
    ++outcome.written;
  }
  return outcome;
}

void vfs_extract_thread(ExtractionJob job, Toasts toasts) {
  const ExtractionOutcome outcome = run_extraction(job);
  auto log = krev_core::logging::get(kLogTarget);
  if (outcome.failure) {
    log->error("Extraction failed: {}", *outcome.failure);
  } else {
    log->info("Extracted {} of {} files, refused {}, unreadable {}, failed {}, unlisted folders {}, stopped {}",
              outcome.written, outcome.total, outcome.refused, outcome.unreadable, outcome.failed, outcome.unlisted,
              outcome.stopped);
  }
  // The toast is added before Finished is sent, so whoever reacts to that message can already find
  // it in the list. The list may be absent, in which case the result is only logged.
  if (toasts) toasts->with([&](std::vector<state::tab_state::Toast>& list) { list.push_back(outcome.toast()); });
  (void)job.progress.send(ExtractionMessage{ExtractionMessage::Finished{}});
}

namespace {

// The base entry of a decoded tree: under the empty key of a dictionary, or a list's first item.
std::expected<const pickle::Value*, std::string> base_game_params(const pickle::Value& root) {
  if (const pickle::Dict* dict = root.dict()) {
    // Without the empty key there is no base entry; the whole tree under its label would mislead.
    const pickle::Value* base = dict->find("");
    if (base == nullptr) return std::unexpected(std::string(quillhaven_i18n::text("ui.unpacker.base_params_missing")));
    return base;
  }
  if (root.kind() == pickle::Kind::List && !root.as<pickle::List>()->items.empty())
    return root.as<pickle::List>()->items.front();
  return std::unexpected(std::string("Unexpected GameParams root element type"));
}

std::expected<pickle::ValuePtr, std::string> decode_game_params_file(const VirtualPath& source) {
  auto reader = source.open_file();
  if (!reader) return std::unexpected("failed to read GameParams: " + reader.error().to_string());
  std::vector<std::uint8_t> bytes;
  if (auto read = reader->read_to_end(bytes); !read) {
    return std::unexpected("failed to read GameParams: " + read.error().to_string());
  }
  auto tree = dovuzeruro::game_params::decode_game_params_bytes(std::move(bytes));
  if (!tree) return std::unexpected("failed to deserialize GameParams: " + tree.error().to_string());
  return std::move(*tree);
}

}  // namespace

// Reads and decodes the complete source just to learn whether a base entry exists, then drops the
// tree. It costs about as much as the first half of an export.
std::expected<void, std::string> find_base_game_params(const VirtualPath& source) {
  auto tree = decode_game_params_file(source);
  if (!tree) return std::unexpected(std::move(tree.error()));
  if (auto base = base_game_params(*tree->get()); !base) return std::unexpected(std::move(base.error()));
  return {};
}

void check_base_game_params_thread(VirtualPath source, Toasts toasts, std::shared_ptr<std::atomic<bool>> found) {
  auto outcome = find_base_game_params(source);
  if (outcome) {
    // The flag is set before the GUI is woken, so the pass this triggers can see it. On failure
    // the flag is left untouched and a toast gives the reason.
    found->store(true);
    util::ui_channel::wake_gui();
    return;
  }
  krev_core::logging::get(kLogTarget)->info("No base game parameters to export: {}", outcome.error());
  auto toast = state::tab_state::Toast::make(
      Level::Error, quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.unpacker.export_failed"),
                                                       {{"reason", outcome.error()}}));
  if (toasts) toasts->with([&](std::vector<state::tab_state::Toast>& list) { list.push_back(std::move(toast)); });
}

std::expected<void, std::string> export_game_params(const GameParamsJob& job) {
  auto reader = job.source.open_file();
  if (!reader) return std::unexpected("failed to read GameParams: " + reader.error().to_string());
  std::vector<std::uint8_t> bytes;
  if (auto read = reader->read_to_end(bytes); !read) {
    return std::unexpected("failed to read GameParams: " + read.error().to_string());
  }
  send_progress(job.progress, job.output.string(), 0.0F);
  const bool minimal = job.format == GameParamsFormat::MinimalJson || job.format == GameParamsFormat::MinimalCbor;
  // Without loaded parameters there is nothing to write; an empty file would pass for an export.
  if (minimal && !job.provider) return std::unexpected(std::string("no game parameters are loaded for this build"));
  // The source is decoded for the minimal formats too, so one that cannot be decoded fails those
  // exports as well, although their content comes from the provider.
  auto tree = dovuzeruro::game_params::decode_game_params_bytes(std::move(bytes));
  if (!tree) return std::unexpected("failed to deserialize GameParams: " + tree.error().to_string());

  if (!minimal) {
    const pickle::Value* value = tree->get();
    if (job.base_only) {
      auto base = base_game_params(*value);
      if (!base) return std::unexpected(std::move(base.error()));
      // Points into `tree`, which lives until the function returns and so covers the write below.
      // Only the full formats look at `base_only`.
      value = *base;
    }
    if (auto written = write_game_params_tree(*value, job.format == GameParamsFormat::Cbor, job.output); !written) {
      return written;
    }
    send_progress(job.progress, job.output.string(), 1.0F);
    return {};
  }

  std::string text;
  {
    // The inner scope releases the sink's buffer and the parameter list before the file is
    // written, so the serialised data exists twice only during the copy into `text`.
    dovuzeruro::game_params::VectorSink sink;
    const auto params = job.provider->params();
    auto written = job.format == GameParamsFormat::MinimalJson
                       ? dovuzeruro::game_params::serialize_param_list(params, sink)
                       : dovuzeruro::game_params::serialize_param_list_cbor(params, sink);
    if (!written) {
      return std::unexpected(std::string(job.format == GameParamsFormat::MinimalJson ? "failed to write GameParams data"
                                                                                     : "failed to write CBOR data") +
                             ": " + written.error());
    }
    text.assign(sink.data.begin(), sink.data.end());
  }
  if (auto written = write_file_whole(job.output, text); !written) {
    return std::unexpected("failed to write GameParams data: " + written.error());
  }
  send_progress(job.progress, job.output.string(), 1.0F);
  return {};
}

// Takes the job by value, so the thread does not depend on the caller's copy. Finished is sent
// after success and failure alike, and a receiver waiting for it is not left hanging when the
// export fails.
void export_game_params_thread(GameParamsJob job, Toasts toasts) {
  auto outcome = export_game_params(job);
  state::tab_state::Toast toast;
  if (outcome) {
    toast = state::tab_state::Toast::make(
        Level::Success,
        std::string(quillhaven_i18n::text("ui.unpacker.parameters_written")) + ": " + job.output.string());
  } else {
    krev_core::logging::get(kLogTarget)->error("Game parameter export failed: {}", outcome.error());
    toast = state::tab_state::Toast::make(
        Level::Error, quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.unpacker.export_failed"),
                                                         {{"reason", outcome.error()}}));
  }
  if (toasts) toasts->with([&](std::vector<state::tab_state::Toast>& list) { list.push_back(std::move(toast)); });
  (void)job.progress.send(ExtractionMessage{ExtractionMessage::Finished{}});
}

}  // namespace quillhaven::ui::file_unpacker
