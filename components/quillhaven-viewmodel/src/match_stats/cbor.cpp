/*
 * Writes a match lookup request as CBOR bytes and reads the answer back from CBOR. The writer
 * appends to one vector, giving each length or count ahead of its content, so nothing is patched
 * later. The reader moves a single position forward through borrowed bytes and keeps the first
 * error; a false result passes up through the nested callbacks until the decoder turns that error
 * into its result. Maps and arrays hand control to a callback, which has to consume exactly one
 * item before it returns true, or the next head would be read from the wrong place.
 */
#include "quillhaven_viewmodel/match_stats/cbor.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>

namespace quillhaven_viewmodel::match_stats {
namespace {

constexpr std::uint8_t kUnsigned = 0;
constexpr std::uint8_t kNegative = 1;
constexpr std::uint8_t kBytes = 2;
constexpr std::uint8_t kText = 3;
constexpr std::uint8_t kArray = 4;
constexpr std::uint8_t kMap = 5;
constexpr std::uint8_t kTag = 6;
constexpr std::uint8_t kSimple = 7;
constexpr std::uint8_t kIndefinite = 31;
constexpr std::uint8_t kBreak = 0xFF;

// Picks the shortest form that holds the value. Under 24 it fits the low five bits of the first
// byte; otherwise those bits tell how many bytes follow. With major 0, 10 becomes 0A, and 500
// becomes 19 01 F4.
void put_head(std::vector<std::uint8_t>& out, std::uint8_t major, std::uint64_t value) {
  const auto type = static_cast<std::uint8_t>(major << 5);
  if (value < 24) {
    out.push_back(static_cast<std::uint8_t>(type | value));
    return;
  }
  int bytes = 8;
  std::uint8_t info = 27;
  if (value <= 0xFF) {
    bytes = 1;
    info = 24;
  } else if (value <= 0xFFFF) {
    bytes = 2;
    info = 25;
  } else if (value <= 0xFFFFFFFFu) {
    bytes = 4;
    info = 26;
  }
  out.push_back(static_cast<std::uint8_t>(type | info));
  // The most significant byte goes first, the order in which Reader::head puts the number together
  // again.
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put_text(std::vector<std::uint8_t>& out, std::string_view text) {
  put_head(out, kText, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

// Takes an unsigned id but refuses what a signed 64-bit integer cannot hold, the same bound that
// Reader::signed_int puts on ids coming back. Nothing is written on refusal; the callers give up
// the whole buffer.
bool put_signed(std::vector<std::uint8_t>& out, std::uint64_t value) {
  if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
  put_head(out, kUnsigned, value);
  return true;
}

const char* major_name(std::uint8_t major) {
  static constexpr const char* kNames[] = {"an integer", "an integer", "a byte string", "a text",
                                           "an array",   "a map",      "a tagged item", "a simple value"};
  // The mask keeps the index inside the eight names whatever byte is passed.
  return kNames[major & 7];
}

// Widens a 16-bit float: one sign bit, five exponent bits, ten mantissa bits. For 0x3C00 the
// exponent is 15 and the mantissa 0, so the result is 1024 * 2^-10 = 1.
double half_to_double(std::uint16_t half) {
  const int exponent = (half >> 10) & 0x1F;
  const int mantissa = half & 0x3FF;
  double value = 0;
  if (exponent == 0) {
    // Subnormals have no implied leading bit, so the smallest, 0x0001, is 2^-24. Zero also comes
    // through here.
    value = std::ldexp(mantissa, -24);
  } else if (exponent != 31) {
    // Adding 1024 restores the implied leading bit. The 25 is the exponent bias of 15 plus the ten
    // mantissa bits, which are treated here as whole units.
    value = std::ldexp(mantissa + 1024, exponent - 25);
  } else {
    value = mantissa == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
  }
  // The sign is applied last, so that 0x8000 gives negative zero and 0xFC00 negative infinity.
  return (half & 0x8000) != 0 ? -value : value;
}

// Checks one code point per round: the lead byte gives the number of continuation bytes and the
// smallest code point that needs that length. Empty text is valid.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      min = 0x10000;
    } else {
      return false;
    }
    // The count on the left includes the lead byte, so it must be greater than `extra`. This has
    // to come before the loop below, which reads text[i + extra].
    if (text.size() - i <= extra) return false;
    // The shift leaves the payload bits of the lead byte: mask 0x1F, 0x0F or 0x07 for one, two or
    // three continuation bytes. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    std::uint32_t code = c & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below its minimum of 0x80), values beyond the
    // Unicode range, and surrogates, which UTF-8 may not carry.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Where an item sits, made into text only for an error.
struct Where {
  // A negative index means the item is not inside a player. Index 3 with the key "region" reads
  // "players[3].region"; without an index or a key the text is "the answer".
  std::ptrdiff_t player = -1;
  // Borrowed, so the key's characters must outlive this object. Building one costs no allocation,
  // which matters because a place is made for each value read, failing or not.
  std::string_view key;
  [[nodiscard]] std::string text() const {
    std::string out = player >= 0 ? "players[" + std::to_string(player) + "]" : std::string();
    if (!key.empty()) out += (out.empty() ? "" : ".") + std::string(key);
    return out.empty() ? std::string("the answer") : out;
  }
};

// The meaning of `arg` depends on the major type: the number itself for an unsigned integer, a
// byte length for strings, an entry count for arrays and maps, and the raw bits for a float. For
// an indefinite length it holds 31 and must not be used as a length.
struct Head {
  std::uint8_t major = 0;
  std::uint8_t info = 0;
  std::uint64_t arg = 0;
  [[nodiscard]] bool indefinite() const { return info == kIndefinite; }
};

// A forward cursor over bytes that the caller keeps alive. After a method returns false the
// position may be in the middle of an item, so reading must stop there.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::string error;

  // Keeps the first message, which is the one closest to the cause, and returns false so that a
  // caller can fail and return in one statement.
  bool fail(std::string text) {
    if (error.empty()) error = std::move(text);
    return false;
  }

  // Looks without moving. At the end of the input this is false, so the loops that wait for a
  // break go on to read an item or chunk and fail there on the missing bytes.
  [[nodiscard]] bool at_break() const { return pos_ < bytes_.size() && bytes_[pos_] == kBreak; }
  void take_break() { ++pos_; }
  // Cannot wrap, because the position is moved only after a check that the bytes are there;
  // take_break relies on at_break having just returned true.
  [[nodiscard]] std::size_t remaining() const { return bytes_.size() - pos_; }

  // The next item's head, after any tags.
  bool head(Head& out) {
    // A loop instead of recursion, so a long run of tags uses no stack. Tags are dropped, and a
    // tagged value is treated like the bare one.
    for (;;) {
      if (pos_ >= bytes_.size()) return fail("the answer ends inside an item");
      const std::uint8_t initial = bytes_[pos_++];
      out.major = initial >> 5;
      out.info = initial & 31;
      // Below 24 the low bits are the argument itself; the branch for 24 to 27 replaces it.
      out.arg = out.info;
      if (out.info >= 24 && out.info <= 27) {
        // 24, 25, 26 and 27 stand for 1, 2, 4 and 8 bytes to follow.
        const std::size_t n = std::size_t{1} << (out.info - 24);
        if (remaining() < n) return fail("the answer ends inside an item");
        out.arg = 0;
        for (std::size_t i = 0; i < n; ++i) out.arg = (out.arg << 8) | bytes_[pos_++];
      } else if (out.info >= 28 && out.info <= 30) {
        return fail("reserved additional information " + std::to_string(out.info));
      } else if (out.info == kIndefinite) {
        if (out.major == kUnsigned || out.major == kNegative || out.major == kTag) {
          return fail("indefinite length on " + std::string(major_name(out.major)));
        }
        // Major 7 with 31 is the break byte. Containers of indefinite length test for it before
        // they read a head, so one that arrives here stands where an item was due, such as after a
        // map key.
        if (out.major == kSimple) return fail("unexpected break");
      }
      if (out.major != kTag) return true;
    }
  }

  // The string's bytes (text or byte string) after its head was read.
  bool string_body(const Head& h, std::string& out) {
    if (!h.indefinite()) {
      // The 64-bit length is compared before it is narrowed to size_t, so a huge length fails here
      // and is not cut down to a small one.
      if (h.arg > remaining()) return fail("the answer ends inside a string");
      out.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), static_cast<std::size_t>(h.arg));
      pos_ += static_cast<std::size_t>(h.arg);
      return true;
    }
    out.clear();
    for (;;) {
      if (at_break()) {
        take_break();
        return true;
      }
      if (pos_ >= bytes_.size()) return fail("the answer ends inside a string");
      // The chunk's first byte is examined before head() reads it, since head() would step over
      // tags. A chunk must have the same major type as the string and a definite length of its
      // own.
      const std::uint8_t initial = bytes_[pos_];
      if ((initial >> 5) != h.major || (initial & 31) == kIndefinite) return fail("a malformed string chunk");
      Head chunk;
      if (!head(chunk)) return false;
      if (chunk.arg > remaining()) return fail("the answer ends inside a string");
      out.append(reinterpret_cast<const char*>(bytes_.data() + pos_), static_cast<std::size_t>(chunk.arg));
      pos_ += static_cast<std::size_t>(chunk.arg);
    }
  }

  // Passes over the content that belongs to a head already read. The depth check bounds the
  // recursion between this and skip(), so deeply nested input ends in an error and not in an
  // exhausted stack.
  bool skip_after_head(const Head& h, std::size_t depth) {
    if (depth > kMaxCborNesting) return fail("the answer is nested deeper than " + std::to_string(kMaxCborNesting));
    switch (h.major) {
      case kUnsigned:
      case kNegative: return true;
      case kBytes:
      case kText: {
        if (!h.indefinite()) {
          if (h.arg > remaining()) return fail("the answer ends inside a string");
          pos_ += static_cast<std::size_t>(h.arg);
          return true;
        }
        // The chunks are collected and thrown away, so that a skipped string gets the same chunk
        // checks as one that is read.
        std::string ignored;
        return string_body(h, ignored);
      }
      case kArray:
      case kMap: {
        const std::uint64_t per_entry = h.major == kMap ? 2 : 1;
        if (!h.indefinite()) {
          // Every item takes at least one byte, which also bounds the loop.
          if (h.arg > remaining() / per_entry)
            return fail("the answer ends inside " + std::string(major_name(h.major)));
          // The product cannot overflow, because the check above keeps the count within the
          // remaining bytes divided by the same factor.
          for (std::uint64_t i = 0; i < h.arg * per_entry; ++i) {
            if (!skip(depth + 1)) return false;
          }
          return true;
        }
        for (;;) {
          if (at_break()) {
            take_break();
            return true;
          }
          // The break is looked for between whole entries, so a map that ends after a key without
          // a value fails on an unexpected break.
          for (std::uint64_t i = 0; i < per_entry; ++i) {
            if (!skip(depth + 1)) return false;
          }
        }
      }
      default: return true;  // simple values and floats carry their argument only
    }
  }

  bool skip(std::size_t depth) {
    Head h;
    return head(h) && skip_after_head(h, depth);
  }

  // Walks one map, calling `entry(key, depth)` for each text key; the callback reads the value. Other keys
  // are skipped with their values. A text key given twice fails.
  template <class Entry>
  bool map(const Head& h, std::size_t depth, const Where& where, Entry&& entry) {
    if (depth > kMaxCborNesting) return fail("the answer is nested deeper than " + std::to_string(kMaxCborNesting));
    if (h.major != kMap) return fail(where.text() + ": expected a map, found " + major_name(h.major));
    // An entry takes at least two bytes, one for the key and one for the value, so an impossible
    // count is refused before any entry is read.
    if (!h.indefinite() && h.arg > remaining() / 2) return fail("the answer ends inside a map");
    // Views of the text keys met so far, pointing into the input or into `owned`. The scan over
    // them is linear, which suits maps with few keys.
    std::vector<std::string_view> seen;
    seen.reserve(16);
    // Growing a deque at its end leaves its elements where they are, so the views in `seen` stay
    // valid. A vector could move its strings, and short ones hold their characters inside the
    // string object.
    std::deque<std::string> owned;  // keys sent in chunks
    for (std::uint64_t i = 0;; ++i) {
      if (h.indefinite()) {
        if (at_break()) {
          take_break();
          return true;
        }
      } else if (i == h.arg) {
        return true;
      }
      Head key_head;
      if (!head(key_head)) return false;
      if (key_head.major != kText) {
        // The key's head is already consumed, so the rest of the key is skipped first and then its
        // value. Such keys take no part in the check for repeats.
        if (!skip_after_head(key_head, depth + 1) || !skip(depth + 1)) return false;
        continue;
      }
      std::string_view key;
      if (!key_head.indefinite()) {
        if (key_head.arg > remaining()) return fail("the answer ends inside a string");
        key = std::string_view(reinterpret_cast<const char*>(bytes_.data() + pos_),
                               static_cast<std::size_t>(key_head.arg));
        pos_ += static_cast<std::size_t>(key_head.arg);
      } else {
        if (!string_body(key_head, owned.emplace_back())) return false;
        key = owned.back();
      }
      for (const auto earlier : seen) {
        if (earlier == key) return fail(where.text() + ": the key \"" + std::string(key) + "\" is given twice");
      }
      seen.push_back(key);
      // The callback starts at the value and must leave the position just after it.
      if (!entry(key, depth + 1)) return false;
    }
  }

  template <class Element>
  bool array(const Head& h, std::size_t depth, const Where& where, Element&& element) {
    if (depth > kMaxCborNesting) return fail("the answer is nested deeper than " + std::to_string(kMaxCborNesting));
    if (h.major != kArray) return fail(where.text() + ": expected an array, found " + major_name(h.major));
    if (!h.indefinite() && h.arg > remaining()) return fail("the answer ends inside an array");
    for (std::size_t i = 0;; ++i) {
      if (h.indefinite()) {
        if (at_break()) {
          take_break();
          return true;
        }
      } else if (i == h.arg) {
        return true;
      }
      // The callback reads the whole element, head included. A count of zero returns above without
      // calling it.
      if (!element(i, depth + 1)) return false;
    }
  }

  bool signed_int(const Where& where, std::int64_t& out) {
    Head h;
    if (!head(h)) return false;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (h.major != kUnsigned && h.major != kNegative) {
      return fail(where.text() + ": expected an integer, found " + describe(h));
    }
    // CBOR allows arguments up to 2^64 - 1 for both signs, so the bound is needed before the casts
    // below.
    if (h.arg > kMax) return fail(where.text() + ": the integer does not fit 64 signed bits");
    // A negative integer is stored as n and means -1 - n: n = 0 is -1. In this form the largest
    // accepted n gives the smallest int64 without overflow.
    out = h.major == kUnsigned ? static_cast<std::int64_t>(h.arg) : -1 - static_cast<std::int64_t>(h.arg);
    return true;
  }

  // The full unsigned range is accepted here, unlike signed_int.
  bool unsigned_int(const Where& where, std::uint64_t& out) {
    Head h;
    if (!head(h)) return false;
    if (h.major != kUnsigned) return fail(where.text() + ": expected an unsigned integer, found " + describe(h));
    out = h.arg;
    return true;
  }

  bool text(const Where& where, std::string& out) {
    Head h;
    if (!head(h)) return false;
    if (h.major != kText) return fail(where.text() + ": expected a text, found " + describe(h));
    if (!string_body(h, out)) return false;
    // Checked on the joined string, so a character split between two chunks is still accepted.
    if (!valid_utf8(out)) return fail(where.text() + ": the text is not valid UTF-8");
    return true;
  }

  // Null and undefined leave `out` empty.
  template <class Number>
  bool optional(const Where& where, std::optional<Number>& out) {
    Head h;
    if (!head(h)) return false;
    // Simple values 22 and 23 are null and undefined. The reset also clears a value the target
    // held before.
    if (h.major == kSimple && (h.info == 22 || h.info == 23)) {
      out.reset();
      return true;
    }
    if constexpr (std::is_same_v<Number, double>) {
      // Additional information 25, 26 and 27 are the half, single and double forms. An integer is
      // refused for a floating-point field, even a whole number such as 50.
      if (h.major != kSimple || h.info < 25 || h.info > 27) {
        return fail(where.text() + ": expected a floating-point number, found " + describe(h));
      }
      if (h.info == 25) {
        out = half_to_double(static_cast<std::uint16_t>(h.arg));
      } else if (h.info == 26) {
        // The argument holds the float's bit pattern, so its bits are reinterpreted and then
        // widened; converting the number itself would give another value.
        out = static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(h.arg)));
      } else {
        out = std::bit_cast<double>(h.arg);
      }
      return true;
    } else {
      constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      if (h.major != kUnsigned && h.major != kNegative) {
        return fail(where.text() + ": expected an integer, found " + describe(h));
      }
      if (h.arg > kMax) return fail(where.text() + ": the integer does not fit 64 signed bits");
      out = h.major == kUnsigned ? static_cast<std::int64_t>(h.arg) : -1 - static_cast<std::int64_t>(h.arg);
      return true;
    }
  }

 private:
  // Splits major 7 into the names a person expects, since floats, booleans, null and undefined
  // share it. Anything else gets the name of its major type.
  static std::string describe(const Head& h) {
    if (h.major == kSimple) {
      if (h.info >= 25 && h.info <= 27) return "a floating-point number";
      if (h.info == 20 || h.info == 21) return "a boolean";
      if (h.info == 22) return "null";
      if (h.info == 23) return "undefined";
    }
    return major_name(h.major);
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// An unfamiliar text is no error: it becomes Unknown, and read_player keeps the text itself in
// `status_text`.
PlayerStatus status_of(std::string_view text) {
  if (text == "ok") return PlayerStatus::Ok;
  if (text == "hidden") return PlayerStatus::Hidden;
  if (text == "unavailable") return PlayerStatus::Unavailable;
  return PlayerStatus::Unknown;
}

// Reads one player map into `player`, in any key order. Four keys are required; the statistics may
// be absent or null, and unknown keys are skipped so that added ones do not break decoding.
bool read_player(Reader& reader, std::size_t depth, std::ptrdiff_t index, PlayerStatsOut& player) {
  const Where where{index, {}};
  Head h;
  if (!reader.head(h)) return false;
  bool account = false;
  bool region = false;
  bool ship = false;
  bool status = false;
  const bool read = reader.map(h, depth, where, [&](std::string_view key, std::size_t value_depth) {
    const Where at{index, key};
    // The comma marks the key as seen and then returns the result of the read. If the read fails,
    // the map fails too and the flag no longer matters.
    if (key == "account_id") return account = true, reader.signed_int(at, player.account_id);
    if (key == "region") return region = true, reader.text(at, player.region);
    if (key == "ship_id") return ship = true, reader.unsigned_int(at, player.ship_id);
    if (key == "status") {
      status = true;
      if (!reader.text(at, player.status_text)) return false;
      player.status = status_of(player.status_text);
      return true;
    }
    if (key == "battles") return reader.optional(at, player.battles);
    if (key == "overall_win_rate") return reader.optional(at, player.overall_win_rate);
    if (key == "overall_avg_damage") return reader.optional(at, player.overall_avg_damage);
    if (key == "ship_win_rate") return reader.optional(at, player.ship_win_rate);
    if (key == "ship_battles") return reader.optional(at, player.ship_battles);
    if (key == "ship_avg_damage") return reader.optional(at, player.ship_avg_damage);
    if (key == "ship_pr") return reader.optional(at, player.ship_pr);
    if (key == "pr") return reader.optional(at, player.pr);
    return reader.skip(value_depth);
  });
  if (!read) return false;
  // Names the first missing key in this fixed order, even when several are missing.
  const char* missing = !account ? "account_id" : !region ? "region" : !ship ? "ship_id" : !status ? "status" : nullptr;
  if (missing != nullptr) return reader.fail(where.text() + ": the key \"" + missing + "\" is missing");
  return true;
}

}  // namespace

std::string_view region_text(Realm realm) {
  switch (realm) {
    case Realm::Eu: return "eu";
    case Realm::Na: return "na";
    case Realm::Asia: return "asia";
  }
  return "eu";
}

std::expected<std::vector<std::uint8_t>, std::string> encode_match_stats_request(const MatchStatsRequest& request) {
  std::vector<std::uint8_t> out;
  // A size hint to save reallocations; the vector still grows if the content is longer.
  out.reserve(24 + request.players.size() * 48);
  // The counts 2 here and 3 for each player must equal the number of key and value pairs written
  // after them. Adding a field means raising the count, or a reader will take the extra pair for
  // something else.
  put_head(out, kMap, 2);
  put_text(out, "arena_id");
  if (!put_signed(out, request.arena_id)) {
    return std::unexpected("the arena id " + std::to_string(request.arena_id) + " does not fit 64 signed bits");
  }
  put_text(out, "players");
  put_head(out, kArray, request.players.size());
  for (const auto& player : request.players) {
    put_head(out, kMap, 3);
    put_text(out, "account_id");
    if (!put_signed(out, player.account_id)) {
      return std::unexpected("the account id " + std::to_string(player.account_id) + " does not fit 64 signed bits");
    }
    put_text(out, "region");
    put_text(out, region_text(player.realm));
    put_text(out, "ship_id");
    put_head(out, kUnsigned, player.ship_id);
  }
  return out;
}

// Fills the response while reading and returns it only after the whole map was read and both
// required keys were seen.
std::expected<MatchStatsResponse, std::string> decode_match_stats_response(std::span<const std::uint8_t> bytes) {
  Reader reader(bytes);
  MatchStatsResponse response;
  Head top;
  if (!reader.head(top)) return std::unexpected(reader.error);
  bool arena = false;
  bool players = false;
  // The nesting depth starts at 1 for the outer map; the player array is at 2, a player's map at 3
  // and its values at 4.
  const bool read = reader.map(top, 1, Where{}, [&](std::string_view key, std::size_t depth) {
    if (key == "arena_id") return arena = true, reader.signed_int(Where{-1, "arena_id"}, response.arena_id);
    if (key == "players") {
      players = true;
      Head list;
      if (!reader.head(list)) return false;
      return reader.array(list, depth, Where{-1, "players"}, [&](std::size_t i, std::size_t element_depth) {
        // The player is added before it is read. The reference holds during the call because
        // nothing else is appended meanwhile, and a failure discards the response with its
        // half-read player.
        return read_player(reader, element_depth, static_cast<std::ptrdiff_t>(i), response.players.emplace_back());
      });
    }
    return reader.skip(depth);
  });
  if (!read) return std::unexpected(reader.error);
  // The flag is what tells a missing id from an id of 0. In the same way, an empty player array
  // passes while an absent one fails.
  if (!arena) return std::unexpected(std::string("the answer: the key \"arena_id\" is missing"));
  if (!players) return std::unexpected(std::string("the answer: the key \"players\" is missing"));
  return response;
}

}  // namespace quillhaven_viewmodel::match_stats
