/*
 * Turns a replay's packets into typed events, written into a payload that the caller can hand back
 * for reuse. A method packet is first compared with a few known call shapes and, if it fits, read
 * straight from its bytes; otherwise it is parsed into values and its name picks a handler that
 * reads those. A call whose handler fails is passed on as a plain method event, or becomes Invalid
 * when decoding is strict. The byte readers must give the same event as the handlers, and they
 * move the cursor after full success alone, so that any refusal can still fall back to the parser.
 */
#include "krev_replays/analyzer/decoder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <tuple>

#include "analyzer/pickle_values.hpp"
#include "dovuzeruro/pickle/reader.hpp"
#include "krev_core/saturating_cast.hpp"
#include "krev_core/try.hpp"
#include "krev_core/utf8.hpp"

namespace krev_replays::analyzer {
namespace {

namespace rpc = dovuzeruro::rpc;
namespace pk = dovuzeruro::pickle;
using Variant = DecodedPayload::Variant;
using Args = std::vector<ArgValue>;

// A handler's failure. The reason reaches the user through events::Invalid when decoding is
// strict; otherwise decode_method drops it and passes the call on with its arguments untouched.
struct CannotInterpret {
  std::string reason;
};
// A handler writes its event straight into the packet the caller keeps.
using Result = std::expected<void, CannotInterpret>;

// The alternative `E` of `out`, reused when it already holds one (its buffers stay), else made.
template <class E>
E& slot(Variant& out) {
  // A reused event still holds the values of the packet before, so code that writes through the
  // slot has to set or clear each field itself. The emplace below destroys the former event
  // together with its buffers.
  if (auto* held = std::get_if<E>(&out)) return *held;
  return out.template emplace<E>();
}

// Assigns a finished event. Handlers build the event aside and come here last, so a failure midway
// leaves `out` as it was. A list moved in this way brings its own buffer, which is why the calls
// that want to keep the old one write through slot() instead.
template <class E>
Result put(Variant& out, E&& event) {
  slot<std::decay_t<E>>(out) = std::forward<E>(event);
  return {};
}

CannotInterpret fail(std::string reason) { return CannotInterpret{std::move(reason)}; }

// A missing argument is null, and the readers below turn null into 0, false or an empty value.
// Handlers therefore test the argument count just where a short call must count as an error.
const ArgValue* arg(const Args& args, std::size_t i) { return i < args.size() ? &args[i] : nullptr; }

// The readers of a field or argument below are inlined: the handlers call them for every field of every
// list entry, and a call costs more than the read.
// Integers keep their low 32 bits; a missing or non-integer value is 0.
[[gnu::always_inline]] inline std::uint32_t u32_of(const ArgValue* v) { return v ? v->as_u32_bits().value_or(0) : 0; }
// A signed value that as_u64 does not give keeps its two's complement bits: -1 becomes
// 18446744073709551615. Ids stored as signed numbers thus keep their bit pattern.
std::uint64_t u64_of(const ArgValue* v) {
  if (v == nullptr) return 0;
  if (auto u = v->as_u64()) return *u;
  if (auto i = v->as_i64()) return static_cast<std::uint64_t>(*i);
  return 0;
}
// Any number as f32; anything else is 0.
[[gnu::always_inline]] inline float f32_of(const ArgValue* v) {
  if (v == nullptr) return 0;
  return static_cast<float>(v->as_f64().value_or(0.0));
}
// A missing value, or one that as_i64 does not give, counts as 0 and so as false; any other
// integer than 0 is true.
bool flag_of(const ArgValue* v) { return v != nullptr && v->as_i64().value_or(0) != 0; }

// Asks which type is stored, not whether the value could be converted: an integer fails here
// although f32_of would read it. torpedo_direction needs the difference to tell a real float
// argument from something else.
bool is_float(const ArgValue* v) {
  return v != nullptr && (v->get_if<float>() != nullptr || v->get_if<double>() != nullptr);
}

// A three-float vector, or a list of at least three numbers (non-numbers give 0).
Vector3 vec3_of(const ArgValue* v) {
  if (v == nullptr) return {};
  if (const auto* vec = v->get_if<Vector3>()) return *vec;
  // A longer list gives its first three numbers. A shorter one gives the zero vector as a whole,
  // not the numbers it has.
  if (const auto* list = v->as_array(); list != nullptr && list->size() >= 3) {
    return {f32_of(&(*list)[0]), f32_of(&(*list)[1]), f32_of(&(*list)[2])};
  }
  return {};
}
// Unlike vec3_of, this reads a short list as far as it goes: a list holding just 5 gives (5, 0),
// and an empty one gives (0, 0).
Vector2 vec2_of(const ArgValue* v) {
  if (v == nullptr) return {};
  if (const auto* vec = v->get_if<Vector2>()) return *vec;
  if (const auto* list = v->as_array(); list != nullptr) {
    return {list->size() > 0 ? f32_of(&(*list)[0]) : 0.0f, list->size() > 1 ? f32_of(&(*list)[1]) : 0.0f};
  }
  return {};
}

// The fields of a dict read through this are few: a scan inlined here is quicker than a call.
[[gnu::always_inline]] inline const ArgValue* field(const rpc::FixedDict* dict, std::string_view name) {
  // Accepting null lets look-ups be chained without tests: for a list entry that is no dict,
  // as_dict() is null, every field of it is null, and the readers above make zeros of them.
  if (dict == nullptr) return nullptr;
  for (const auto& f : dict->fields()) {
    if (rpc::same_field_name(f.name, name)) return &f.value;
  }
  return nullptr;
}

// One invalid byte drops the whole text; nothing is mended. A missing argument, a value without
// bytes and invalid UTF-8 all give the same empty string, so callers cannot tell them apart.
std::string utf8_or_empty(const ArgValue* v) {
  if (v == nullptr) return {};
  auto bytes = v->as_bytes();
  if (!bytes || !krev_core::is_valid_utf8(*bytes)) return {};
  return std::string(*bytes);
}

// Reads a pickled argument into its full value tree. The handlers use it for the calls whose
// pickles the cursor-based readers below refuse, and the texts made here are the reasons a strict
// decoder reports.
[[nodiscard]] std::expected<pk::ValuePtr, CannotInterpret> unpickle(const ArgValue* v) {
  if (v == nullptr) return std::unexpected(fail("argument missing"));
  auto bytes = v->as_bytes();
  if (!bytes) return std::unexpected(fail("argument is not a pickle"));
  auto value = pk::read({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
  if (!value) return std::unexpected(fail("pickle: " + value.error().to_string()));
  return std::move(*value);
}

// Player states are read when first asked for; a strict decoder reads them now, so that a pickle without them
// gives Invalid.
[[nodiscard]] std::expected<PlayerStates, CannotInterpret> player_states(const ArgValue* v, bool strict) {
  if (v == nullptr) return std::unexpected(fail("argument missing"));
  auto bytes = v->as_bytes();
  if (!bytes) return std::unexpected(fail("argument is not a pickle"));
  auto states = PlayerStates::from_pickle(*bytes);
  // Without strict the states go back unchecked, so a pickle that cannot be read is not reported
  // by this call.
  if (strict) {
    if (const auto* error = states.error()) return std::unexpected(fail(*error));
  }
  return states;
}

// Reads the list at once, and a single item that is not a dictionary fails the whole list, so the
// caller never receives part of one. StatesPickle is the quicker counterpart and has to give the
// same states.
[[nodiscard]] std::expected<std::vector<RawPlayerState>, CannotInterpret> raw_states(const ArgValue* v) {
  auto value = KREV_TRY(unpickle(v));
  const auto* items = value->sequence();
  if (items == nullptr) return std::unexpected(fail("player states are not a list"));
  std::vector<RawPlayerState> out;
  out.reserve(items->size());
  for (const auto& item : *items) {
    auto raw = raw_state_of(pk::share(value, item));
    if (!raw) return std::unexpected(fail("a player state is not a dictionary"));
    out.push_back(std::move(*raw));
  }
  return out;
}

// The decoder's own onRibbon table, ids 1 to 41: 27 known. Where from_id knows an id up to 31 both agree;
// 33, 39, 40 and 41 are the kinds the game's fixed table lacks.
std::optional<rpc::Ribbon> ribbon_of(std::int32_t id) {
  // Ids 24 to 32 and 34 to 38 have no kind here, nor do 0 and negative ids: they end in nullopt,
  // and the handler decides by strictness what becomes of them.
  if (id >= 1 && id <= 23) return rpc::Ribbon::from_id(id);
  switch (id) {
    case 33: return rpc::RibbonKind::Buff;
    case 39: return rpc::RibbonKind::AcousticHit;
    case 40: return rpc::RibbonKind::AcousticHitSecond;
    case 41: return rpc::RibbonKind::AcousticHitNeutral;
    default: return std::nullopt;
  }
}

// Fills `v` in place: built aside and copied, its mixed-width fields are written in parts and read back whole,
// which stalls the copy of every entry.
[[gnu::always_inline]] inline void unpack_vision(std::uint32_t vehicle, std::uint32_t packed, MinimapVision& v) {
  v.vehicle_id = EntityId(vehicle);
  // From the low end the word holds 11 bits of x, 11 of y, 8 of heading and two single flags, 32
  // in all. A raw 768 gives 768 / 512 - 1.5 = 0 and the largest, 2047, about 2.498. A raw heading
  // of 128 gives 128 * 360 / 256 - 180 = 0 degrees, and 0 gives -180.
  v.x = static_cast<float>(packed & 0x7FF) / 512.0f - 1.5f;
  v.y = static_cast<float>((packed >> 11) & 0x7FF) / 512.0f - 1.5f;
  v.heading = static_cast<float>((packed >> 22) & 0xFF) * 360.0f / 256.0f - 180.0f;
  // Tests both raw coordinates at once, as the mask covers the low 22 bits. x and y are still
  // filled then, with -1.5 each, so a reader has to look at this flag before using them.
  v.no_position = (packed & 0x3FFFFF) == 0;
  v.flag = (packed >> 30) & 1;
  v.lost = (packed >> 31) & 1;
}

// An entry that is no dict is not dropped but read as zeros: vehicle 0, no_position set and a
// heading of -180. The list of vehicles keeps the length of the list in the packet.
void vision_into(const rpc::FixedDict* entry, MinimapVision& v) {
  unpack_vision(u32_of(field(entry, "vehicleID")), u32_of(field(entry, "packedData")), v);
}

// Fields are found by name, so their order in the dict does not matter and a missing one is 0.
// artillery_from reads the same shot by position from the bytes.
ArtilleryShot shot_of(const rpc::FixedDict* d) {
  ArtilleryShot s;
  s.pos = vec3_of(field(d, "pos"));
  s.pitch = f32_of(field(d, "pitch"));
  s.speed = f32_of(field(d, "speed"));
  s.tar_pos = vec3_of(field(d, "tarPos"));
  s.shot_id = u32_of(field(d, "shotID"));
  s.server_time_left = f32_of(field(d, "serverTimeLeft"));
  s.shooter_height = f32_of(field(d, "shooterHeight"));
  s.hit_distance = f32_of(field(d, "hitDistance"));
  // Keeps the low 16 bits, so 65537 would be stored as 1.
  s.gun_barrel_id = static_cast<std::uint16_t>(u32_of(field(d, "gunBarrelID")));
  return s;
}

// A missing or empty dump leaves the default values, as torpedoes_from does when the dump's
// presence byte is 0.
TorpedoAcoustic acoustic_of(const rpc::FixedDict* d) {
  TorpedoAcoustic a;
  if (d == nullptr || d->size() == 0) return a;
  a.activation_time = f32_of(field(d, "activationTime"));
  a.degradation_time = f32_of(field(d, "degradationTime"));
  a.speed_coef = f32_of(field(d, "speedCoef"));
  a.rotation_yaw = f32_of(field(d, "rotationYaw"));
  a.vertical_speed = f32_of(field(d, "verticalSpeed"));
  a.target_yaw = f32_of(field(d, "targetYaw"));
  a.target_depth = f32_of(field(d, "targetDepth"));
  a.modificators_level = static_cast<std::uint8_t>(u32_of(field(d, "modificatorsLevel")));
  a.is_chasing_target = flag_of(field(d, "isChasingTarget"));
  a.prediction_lost = flag_of(field(d, "predictionLost"));
  return a;
}

// A missing or empty dump gives nullopt instead of a maneuver full of zeros, so a torpedo without
// a maneuver can be told from one whose values are 0.
std::optional<TorpedoManeuver> maneuver_of(const rpc::FixedDict* d) {
  if (d == nullptr || d->size() == 0) return std::nullopt;
  TorpedoManeuver m;
  m.target_yaw = f32_of(field(d, "targetYaw"));
  m.change_time = f32_of(field(d, "changeTime"));
  m.stop_time = f32_of(field(d, "stopTime"));
  m.current_time = f32_of(field(d, "currentTime"));
  m.yaw_speed = f32_of(field(d, "yawSpeed"));
  m.arm_pos = vec3_of(field(d, "armPos"));
  m.final_pos = vec3_of(field(d, "finalPos"));
  return m;
}

// These two accept null so that they can wrap field() directly, as in dict_of(field(td,
// "maneuverDump")), where either step may find nothing.
const rpc::FixedDict* dict_of(const ArgValue* v) { return v == nullptr ? nullptr : v->as_dict(); }
const ArgValue::Array* list_of(const ArgValue* v) { return v == nullptr ? nullptr : v->as_array(); }

// What a handler gets to see. decode_method makes it as a temporary over the packet, so its
// references hold for the length of the call, and an event must copy whatever it keeps.
struct Call {
  const DecoderContext& ctx;
  detail::DecoderMemo& memo;
  EntityId entity;
  const std::string& method;
  const Args& args;
  const ArgValue* a(std::size_t i) const { return arg(args, i); }
};

using Handler = Result (*)(const Call&, Variant&);

// Arguments 1 and 2 are not read. Both pickles are taken before the event is written, so an error
// in the second does not leave a half-filled event behind.
[[nodiscard]] Result arena_state(const Call& c, Variant& dst) {
  if (c.args.size() < 5) return std::unexpected(fail("too few arguments"));
  auto players = KREV_TRY(player_states(c.a(3), c.ctx.strict));
  auto bots = KREV_TRY(player_states(c.a(4), c.ctx.strict));
  return put(dst, events::ArenaStateReceived{u64_of(c.a(0)), std::move(players), std::move(bots)});
}

// Joins the first two lists into one, in argument order. Further arguments are ignored, and a call
// without arguments gives an event with no states.
[[nodiscard]] Result game_room_state(const Call& c, Variant& dst) {
  events::GameRoomStateChanged out;
  for (std::size_t i = 0; i < std::min<std::size_t>(c.args.size(), 2); ++i) {
    auto states = KREV_TRY(raw_states(c.a(i)));
    // As long as nothing has been gathered, the list just read is taken over whole; otherwise its
    // states are moved to the end one by one.
    if (out.player_states.empty()) {
      out.player_states = std::move(states);
    } else {
      out.player_states.insert(out.player_states.end(), std::make_move_iterator(states.begin()),
                               std::make_move_iterator(states.end()));
    }
  }
  return put(dst, std::move(out));
}

[[nodiscard]] Result new_player(const Call& c, Variant& dst) {
  auto players = KREV_TRY(player_states(c.a(0), c.ctx.strict));
  PlayerStates bots;
  // The bots may be left out, which gives empty states. When the argument is there but is no
  // pickle, the whole call fails, whether or not decoding is strict.
  if (c.args.size() > 1) {
    auto b = KREV_TRY(player_states(c.a(1), c.ctx.strict));
    bots = std::move(b);
  }
  return put(dst, events::NewPlayerSpawnedInBattle{std::move(players), std::move(bots)});
}

[[nodiscard]] Result chat(const Call& c, Variant& dst) {
  if (c.args.size() < 3) return std::unexpected(fail("too few arguments"));
  events::ChatMessage m{c.entity, u64_of(c.a(0)), utf8_or_empty(c.a(1)), utf8_or_empty(c.a(2)), std::nullopt};
  // For sender 0 the sender_info is set even when the fourth argument is missing or not UTF-8; it
  // is then an empty text. For any other sender it stays nullopt.
  if (m.sender_id == 0) m.sender_info = utf8_or_empty(c.a(3));
  return put(dst, std::move(m));
}

[[nodiscard]] Result ribbon(const Call& c, Variant& dst) {
  const auto raw = c.a(0) ? c.a(0)->as_i64() : std::nullopt;
  if (!raw) return std::unexpected(fail("ribbon id is not an integer"));
  // The id is clamped, not cut, to eight bits: 300 is kept as 127, where a bare cast would make it
  // 44 and so look like a different id. The look-up below uses the number before clamping.
  const auto raw8 = static_cast<std::int8_t>(std::clamp<std::int64_t>(*raw, -128, 127));
  if (auto known = ribbon_of(static_cast<std::int32_t>(*raw))) return put(dst, events::Ribbon{*known, raw8});
  // An unknown ribbon is an error for a strict decoder only; otherwise it becomes a ribbon event
  // that carries the clamped id.
  if (c.ctx.strict) return std::unexpected(fail(fmt::format("unknown ribbon id {}", *raw)));
  return put(dst, events::Ribbon{rpc::Ribbon::unknown(raw8), raw8});
}

// A pickle read front to back by the readers below of the forms CPython writes for a few calls. They read
// only opcodes whose values they can give as the tree reader gives them; at anything else they stop, and the
// call is left to the tree reader, which also gives the errors.
class PickleCursor {
 public:
  // Borrows the bytes: the cursor and the texts it gives out point into them, so they must outlive
  // both.
  explicit PickleCursor(std::string_view bytes)
      : at_(reinterpret_cast<const std::uint8_t*>(bytes.data())), end_(at_ + bytes.size()) {}

 protected:
  std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }
  bool done() const { return at_ == end_; }
  bool next_is(std::uint8_t op) const { return at_ != end_ && *at_ == op; }
  // Steps over the opcode only when it matches, so alternatives can be tried one after another
  // from the same place.
  bool take(std::uint8_t op) {
    if (!next_is(op)) return false;
    ++at_;
    return true;
  }
  // Copied, because a number in a pickle can start at any address. The bytes are taken in the
  // host's order: header() uses the little-endian frame length as it stands and binfloat() swaps
  // its big-endian bytes, so both count on a little-endian host.
  static std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  // PROTO and FRAME at the start, each at most once.
  bool header() {
    if (take(0x80)) {
      if (left() < 1 || *at_ > 5) return false;
      ++at_;
    }
    if (take(0x95)) {  // FRAME: a hint only, but the tree reader checks its length
      // Testing for eight bytes first keeps `left() - 8` from wrapping below zero, which would let
      // any frame length pass.
      if (left() < 8 || load64(at_) > left() - 8) return false;
      at_ += 8;
    }
    return true;
  }
  // Memo puts, which only name the value just made.
  bool memo() {
    while (at_ != end_) {
      // The step covers the opcode and its index: `q` has one byte of index, `r` four, and 0x94
      // none. The indices can be skipped because no reader here accepts an opcode that fetches a
      // value from the memo; such a pickle goes to the tree reader.
      const std::size_t n = *at_ == 'q' ? 2 : *at_ == 'r' ? 5 : *at_ == 0x94 ? 1 : 0;
      if (n == 0) return true;
      if (left() < n) return false;
      at_ += n;
    }
    return true;
  }
  // An int of BININT1, BININT2 or BININT.
  bool small_int(std::int64_t& i) {
    // `K` and `M` are unsigned and `J` is signed: `K` with byte 0xFF gives 255, and `J` with four
    // of them gives -1. When the result is false the cursor has not moved, so the caller can try
    // another kind of value.
    if (at_ == end_) return false;
    switch (*at_) {
      case 'K':
        if (left() < 2) return false;
        i = at_[1];
        at_ += 2;
        return true;
      case 'M': {
        if (left() < 3) return false;
        std::uint16_t u;
        std::memcpy(&u, at_ + 1, 2);
        i = u;
        at_ += 3;
        return true;
      }
      case 'J': {
        if (left() < 5) return false;
        std::int32_t v;
        std::memcpy(&v, at_ + 1, 4);
        i = v;
        at_ += 5;
        return true;
      }
      default: return false;
    }
  }
  // BINFLOAT, big-endian.
  bool binfloat(double& d) {
    // Nine bytes are the opcode and the double. Its bytes come most significant first, so 3F F0
    // followed by six zero bytes gives 1.0 once swapped.
    if (!next_is('G') || left() < 9) return false;
    d = std::bit_cast<double>(std::byteswap(load64(at_ + 1)));
    at_ += 9;
    return true;
  }
  // A text of BINUNICODE or SHORT_BINUNICODE that is UTF-8 as it stands (the tree reader mends lone surrogates).
  bool text(std::string_view& out) {
    std::size_t head = 0;
    std::size_t n = 0;
    if (next_is(0x8c) && left() >= 2) {
      head = 2;
      n = at_[1];
    } else if (next_is('X') && left() >= 5) {
      std::uint32_t len;
      std::memcpy(&len, at_ + 1, 4);
      head = 5;
      n = len;
    } else {
      return false;
    }
    // The head is known to fit by now, so the subtraction cannot wrap, and a declared length of
    // any size is compared with what is really left.
    if (left() - head < n) return false;
    out = {reinterpret_cast<const char*>(at_ + head), n};
    // The cursor moves after this test, so a refused text leaves it at the opcode.
    if (!krev_core::is_valid_utf8(out)) return false;
    at_ += head + n;
    return true;
  }

  // at_ never passes end_: each reader compares left() or end_ before it steps. done() and left()
  // rest on this.
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

// Damage statistics read into numbers: a dict of (weapon, category) tuples to pairs of numbers (not too many).
class StatPickle : PickleCursor {
 public:
  struct Entry {
    std::int64_t weapon;
    std::int64_t category;
    double count;
    double amount;
    std::uint32_t order;  // as written: of equal keys the last one counts, as in the tree
  };
  // The entries lie inside the reader and not on the heap, so their number needs a bound. A 257th
  // entry makes pair() fail, and the call is left to the tree reader, which has no such limit
  // here.
  static constexpr std::size_t kMaxEntries = 256;

  using PickleCursor::PickleCursor;

  // The entries in key order, one per key; empty when the pickle is not of this form.
  std::optional<std::span<const Entry>> read() {
    // The form begins with an empty dict, then fills it in any mix of single items (key, value,
    // `s`) and groups (`(`, pairs, `u`), and ends with the stop opcode. A writer may use several
    // groups for one dict, so the loop goes on until it meets the stop.
    if (!header() || !take('}') || !memo()) return std::nullopt;
    while (!take('.')) {
      if (take('(')) {  // MARK ... SETITEMS
        while (!take('u')) {
          if (!pair()) return std::nullopt;
        }
      } else if (!pair() || !take('s')) {
        return std::nullopt;
      }
    }
    // Bytes after the stop opcode are not part of the known form, so the tree reader is left to
    // judge them.
    if (at_ != end_) return std::nullopt;
    Entry* first = entries_.data();
    Entry* last = first + size_;
    // Entries with equal keys end up side by side with the last written at the end of the run, as
    // `order` breaks the tie. std::sort does not keep equal elements in place, so the order has to
    // be part of the comparison.
    std::sort(first, last, [](const Entry& a, const Entry& b) {
      return std::tie(a.weapon, a.category, a.order) < std::tie(b.weapon, b.category, b.order);
    });
    Entry* out = first;
    for (Entry* e = first; e != last; ++e) {
      // An entry is skipped when the next one has the same key, so the last of each run stays. For
      // (1,0) written first, (2,0) second and (1,0) again third, the third and then the second
      // remain. `out` never runs ahead of `e`, so entries can be moved down in place.
      if (e + 1 != last && e[1].weapon == e->weapon && e[1].category == e->category) continue;
      *out++ = *e;
    }
    return std::span<const Entry>(first, out);
  }

 private:
  // An int or a float, as the tree reader reads it; false for anything else.
  bool number(double& d, bool& is_int, std::int64_t& i) {
    is_int = true;
    if (small_int(i)) {
      d = static_cast<double>(i);
      return true;
    }
    if (take(0x8a)) {  // LONG1 of up to eight bytes, two's complement little-endian
      if (left() < 1) return false;
      const std::size_t n = at_[0];
      // The cursor stands on the length byte, so one more than the number's bytes must be left.
      // Longer numbers do not fit an int64 and are refused.
      if (n > 8 || left() < 1 + n) return false;
      std::uint64_t u = 0;
      for (std::size_t k = 0; k < n; ++k) u |= std::uint64_t{at_[1 + k]} << (8 * k);
      // Extends the sign when the top byte has its high bit set: one byte 0xFF becomes
      // 0xFFFFFFFFFFFFFFFF, which is -1. Eight bytes are excluded because a shift by 64 is
      // undefined, and no bytes at all mean 0. As at_[0] is the length, at_[n] is the number's top
      // byte.
      if (n != 0 && n < 8 && (at_[n] & 0x80) != 0) u |= ~std::uint64_t{0} << (8 * n);
      i = static_cast<std::int64_t>(u);
      d = static_cast<double>(i);
      at_ += 1 + n;
      return true;
    }
    is_int = false;
    return binfloat(d);
  }
  // False for a float as well, although the cursor has then moved past it. That does no harm, as
  // pair() gives up the whole pickle at that point.
  bool integer(std::int64_t& i) {
    double d;
    bool is_int;
    return number(d, is_int, i) && is_int;
  }
  bool number(double& d) {
    bool is_int;
    std::int64_t i;
    return number(d, is_int, i);
  }
  // A key tuple and its value, a tuple or a list of two numbers.
  bool pair() {
    if (size_ == kMaxEntries) return false;
    // Written straight into the next free entry. size_ grows on the last step only, so an entry
    // that fails halfway is not counted.
    Entry& e = entries_[size_];
    // A key is two integers and then 0x86, which makes a tuple of the last two values. Opcodes
    // come after their operands, so whether this was a key is known only at the end.
    if (!integer(e.weapon) || !integer(e.category) || !take(0x86) || !memo()) return false;
    double v[2];
    std::size_t n = 0;
    if (take(']')) {
      if (!memo()) return false;
      while (true) {
        if (take('(')) {  // MARK ... APPENDS
          while (!take('e')) {
            // The count is tested before the number is read, or a third element would be written
            // past the end of v.
            if (n == 2 || !number(v[n])) return false;
            ++n;
          }
          continue;
        }
        // The number after a finished list may already be the next key. For the list (1, 2)
        // followed by a key starting with 5, the 5 is read, no `a` comes after it, and the cursor
        // goes back to the 5 so that the next call of pair() can read it as a key.
        const std::uint8_t* at = at_;
        double x;
        if (n < 2 && number(x) && take('a')) {  // APPEND
          v[n++] = x;
          continue;
        }
        at_ = at;  // the next key, or the end of the items
        break;
      }
      if (n != 2) return false;
    } else if (!number(v[0]) || !number(v[1]) || !take(0x86) || !memo()) {
      return false;
    }
    e.count = v[0];
    e.amount = v[1];
    e.order = static_cast<std::uint32_t>(size_++);
    return true;
  }

  // Not set to zero when the reader is made; just the first size_ entries hold values.
  std::array<Entry, kMaxEntries> entries_;
  std::size_t size_ = 0;
};

// Player states read into values of one block: a list of dicts of text keys to ints, bools, floats, texts
// or None. The values are those the tree reader makes of them, and a later key replaces an earlier one.
class StatesPickle : PickleCursor {
 public:
  using PickleCursor::PickleCursor;

  // What the states' values point into: the values, their texts kept in a copy of the pickle.
  struct Block {
    // The parse runs over this copy, so the texts stay valid when the packet that held the pickle
    // is gone.
    std::string bytes;
    std::vector<pk::Value> values;
  };

  static std::optional<std::vector<RawPlayerState>> read(std::string_view pickle) {
    auto block = std::make_shared<Block>();
    block->bytes.assign(pickle);
    // The parser is given the block's copy and not `pickle`, as the keys and values it stores are
    // views into the text it reads.
    StatesPickle p(block->bytes);
    if (!p.list(block->values)) return std::nullopt;
    std::vector<RawPlayerState> out;
    out.reserve(p.dicts_.size());
    for (const auto& [first, last] : p.dicts_) {
      auto& state = out.emplace_back();
      for (std::size_t i = first; i < last; ++i) {
        const auto& [key, value] = p.items_[i];
        // The pointer shares ownership of the whole block while it points at one value, so the
        // block lives as long as any state still holds a value of it. Addresses are taken here,
        // after the parse, because the vector moves its elements as it grows; until then items_
        // keeps indices.
        state.insert_or_assign(std::string(key), pk::ValuePtr(block, &block->values[value]));
      }
    }
    return out;
  }

 private:
  bool list(std::vector<pk::Value>& values) {
    if (!header()) return false;
    // An empty tuple counts as a list without players.
    if (take(')')) return memo() && take('.') && done();
    if (!take(']') || !memo()) return false;
    while (!take('.')) {
      if (take('(')) {  // MARK ... APPENDS
        while (!take('e')) {
          if (!dict(values)) return false;
        }
      } else if (!dict(values) || !take('a')) {
        return false;
      }
    }
    return done();
  }
  // Reads one dict and notes where its items lie in items_. It stops at the first opcode that can
  // not begin an item; list() then decides whether that is a valid end.
  bool dict(std::vector<pk::Value>& values) {
    if (!take('}') || !memo()) return false;
    const std::size_t first = items_.size();
    while (true) {
      if (take('(')) {  // MARK ... SETITEMS
        while (!take('u')) {
          if (!item(values)) return false;
        }
      } else if (next_is('X') || next_is(0x8c)) {
        if (!item(values) || !take('s')) return false;
      } else {
        break;
      }
    }
    dicts_.push_back({first, items_.size()});
    return true;
  }
  // A key must be a text. An int written as LONG1, a byte string or a nested container is not
  // taken: the whole pickle is then read again by the tree reader.
  bool item(std::vector<pk::Value>& values) {
    std::string_view key;
    if (!text(key) || !memo()) return false;
    std::int64_t i = 0;
    double d = 0;
    std::string_view t;
    if (small_int(i)) {
      values.emplace_back(i);
    } else if (take(0x88) || take(0x89)) {
      // One of two opcodes has just been taken; the byte behind the cursor tells which: 0x88 is
      // true, 0x89 false.
      values.emplace_back(at_[-1] == 0x88);
    } else if (take('N')) {
      values.emplace_back();
    } else if (binfloat(d)) {
      values.emplace_back(d);
    } else if (text(t)) {
      values.emplace_back(t);
    } else {
      return false;
    }
    if (!memo()) return false;
    // The index and not the address is stored, as later values may move the vector's storage.
    items_.push_back({key, values.size() - 1});
    return true;
  }

  std::vector<std::pair<std::string_view, std::size_t>> items_;  // key and value index, dict by dict
  std::vector<std::pair<std::size_t, std::size_t>> dicts_;       // each dict's run of items
};

// An entry of the statistics, of ids and numbers already checked, its ids named once per decoder.
DamageStatEntry damage_stat_entry(detail::DecoderMemo& memo, const DecoderContext& ctx, std::int64_t weapon,
                                          std::int64_t category, double count, double amount) {
  // Both callers have refused negative ids and counts that are not finite. The count still goes
  // through saturating_cast, because a finite double such as 1e30 lies far outside int64.
  const auto& constants = *ctx.constants;
  return {memo.weapons.get(static_cast<std::uint32_t>(weapon),
                           [&](std::uint32_t id) { return rpc::DamageStatWeapon::from_id(id, constants); }),
          memo.categories.get(static_cast<std::uint32_t>(category),
                              [&](std::uint32_t id) { return rpc::DamageStatCategory::from_id(id, constants); }),
          krev_core::saturating_cast<std::int64_t>(count), amount};
}

// The tree path for damage statistics, reached when damage_stat_from has refused the call or the
// method's definition has another shape. One bad entry fails the whole call.
[[nodiscard]] Result damage_stat(const Call& c, Variant& dst) {
  auto value = KREV_TRY(unpickle(c.a(0)));
  const auto* dict = value->dict();
  if (dict == nullptr) return std::unexpected(fail("damage statistics are not a dictionary"));
  events::DamageStat out;
  out.entries.reserve(dict->entries.size());
  for (const auto& [key, val] : dict->entries) {
    const auto* k = key->sequence();
    const auto* v = val->sequence();
    if (k == nullptr || v == nullptr || k->size() != 2 || v->size() != 2) {
      return std::unexpected(fail("damage statistics entry is not a pair of pairs"));
    }
    const auto weapon = detail::int_of((*k)[0]);
    const auto category = detail::int_of((*k)[1]);
    const auto count = detail::number_of((*v)[0]);
    const auto amount = detail::number_of((*v)[1]);
    // damage_stat_from tests the ids and the count in the same way but just steps back; the error
    // text then comes from here. Change the two together, or the same call will be judged
    // differently by its path.
    if (!weapon || !category || !count || !amount || *weapon < 0 || *category < 0 || !std::isfinite(*count)) {
      return std::unexpected(fail("damage statistics entry holds other than numbers"));
    }
    out.entries.push_back(damage_stat_entry(c.memo, c.ctx, *weapon, *category, *count, *amount));
  }
  return put(dst, std::move(out));
}

[[nodiscard]] Result vehicle_death(const Call& c, Variant& dst) {
  if (c.args.size() < 3) return std::unexpected(fail("too few arguments"));
  return put(dst, events::VehicleDeath{EntityId(u32_of(c.a(0))), EntityId(u32_of(c.a(1))),
                                       rpc::DeathReason::from_id(u32_of(c.a(2)), *c.ctx.constants)});
}

// An entry that is no dict still gives a row, with vehicle 0 and damage 0, so there are as many
// rows as entries in the packet.
[[nodiscard]] Result damages_on_ship(const Call& c, Variant& dst) {
  const auto* list = list_of(c.a(0));
  if (list == nullptr) return std::unexpected(fail("damages are not a list"));
  events::DamagesOnShip out{c.entity, {}};
  out.damages.reserve(list->size());
  for (const auto& e : *list) {
    const auto* d = e.as_dict();
    out.damages.push_back({u32_of(field(d, "vehicleID")), f32_of(field(d, "damage"))});
  }
  return put(dst, std::move(out));
}

[[nodiscard]] Result consumable_used(const Call& c, Variant& dst) {
  const auto bytes = c.a(0) ? c.a(0)->as_bytes() : std::nullopt;
  // The exact size is what allows the fixed copy of 16 bytes below.
  if (!bytes || bytes->size() != 16) return std::unexpected(fail("consumable usage is not the 16-byte form"));
  events::ConsumableUsed out;
  out.entity_id = c.entity;
  std::memcpy(out.detail.data(), bytes->data(), 16);
  // The second byte of the 16 is the consumable's id; the whole block is kept beside it in detail.
  out.consumable = rpc::ConsumableType::from_id(out.detail[1], *c.ctx.constants);
  out.duration = f32_of(c.a(1));
  return put(dst, std::move(out));
}

// Serves definitions of syncGun that do not have the shape sync_gun_from reads. Missing arguments
// become 0 here instead of failing.
[[nodiscard]] Result sync_gun(const Call& c, Variant& dst) {
  return put(dst, events::SyncGun{c.entity, u32_of(c.a(0)), u32_of(c.a(1)), f32_of(c.a(2)), f32_of(c.a(3))});
}

[[nodiscard]] Result set_ammo(const Call& c, Variant& dst) {
  return put(
      dst, events::SetAmmoForWeapon{c.entity, u32_of(c.a(0)), krev_core::GameParamId(u64_of(c.a(1))), flag_of(c.a(2))});
}

[[nodiscard]] Result artillery_shots(const Call& c, Variant& dst) {
  const auto* list = list_of(c.a(0));
  if (list == nullptr) return std::unexpected(fail("salvos are not a list"));
  events::ArtilleryShots out{{}, AvatarId(c.entity.value())};
  out.salvos.reserve(list->size());
  for (const auto& e : *list) {
    const auto* d = e.as_dict();
    const auto* shots = list_of(field(d, "shots"));
    // A salvo that is no dict, is empty or has no list of shots is left out. One whose list of
    // shots is empty stays, as a salvo without shots.
    if (d == nullptr || d->size() == 0 || shots == nullptr) continue;
    ArtillerySalvo salvo;
    salvo.params_id = u64_of(field(d, "paramsID"));
    salvo.owner_id = u32_of(field(d, "ownerID"));
    salvo.salvo_id = u32_of(field(d, "salvoID"));
    salvo.shots.reserve(shots->size());
    for (const auto& s : *shots) salvo.shots.push_back(shot_of(s.as_dict()));
    out.salvos.push_back(std::move(salvo));
  }
  return put(dst, std::move(out));
}

// Flattens the salvos: each torpedo becomes a launch of its own that repeats the ids of its salvo.
// Two salvos of three torpedoes give six launches, and a salvo without torpedoes leaves no trace.
[[nodiscard]] Result torpedoes(const Call& c, Variant& dst) {
  const auto* list = list_of(c.a(0));
  if (list == nullptr) return std::unexpected(fail("salvos are not a list"));
  events::Torpedoes out{{}, AvatarId(c.entity.value())};
  for (const auto& e : *list) {
    const auto* d = e.as_dict();
    const auto* torps = list_of(field(d, "torpedoes"));
    if (torps == nullptr) continue;
    for (const auto& t : *torps) {
      const auto* td = t.as_dict();
      TorpedoLaunch l;
      l.params_id = u64_of(field(d, "paramsID"));
      l.skin_id = u64_of(field(d, "skinID"));
      l.owner_id = u32_of(field(d, "ownerID"));
      l.salvo_id = u32_of(field(d, "salvoID"));
      l.shot_id = u32_of(field(td, "shotID"));
      l.pos = vec3_of(field(td, "pos"));
      l.dir = vec3_of(field(td, "dir"));
      l.armed = flag_of(field(td, "armed"));
      l.maneuver = maneuver_of(dict_of(field(td, "maneuverDump")));
      l.acoustic = acoustic_of(dict_of(field(td, "acousticDump")));
      out.torpedoes.push_back(std::move(l));
    }
  }
  return put(dst, std::move(out));
}

[[nodiscard]] Result torpedo_direction(const Call& c, Variant& dst) {
  // The yaw has to be a float, as f32_of would otherwise turn a missing argument into a yaw of 0.
  // Argument 5 is optional: unless it is a float it becomes 1.0. Argument 4 is not read.
  if (!is_float(c.a(3))) return std::unexpected(fail("yaw is not a float"));
  return put(dst, events::TorpedoDirection{u32_of(c.a(0)), u32_of(c.a(1)), vec3_of(c.a(2)), f32_of(c.a(3)),
                                           is_float(c.a(5)) ? f32_of(c.a(5)) : 1.0f});
}

[[nodiscard]] Result shot_kills(const Call& c, Variant& dst) {
  const auto* list = list_of(c.a(0));
  if (list == nullptr) return std::unexpected(fail("kills are not a list"));
  events::ShotKills out{{}, AvatarId(c.entity.value())};
  for (const auto& e : *list) {
    const auto* pack = e.as_dict();
    const auto* kills = list_of(field(pack, "kills"));
    if (kills == nullptr) continue;
    for (const auto& k : *kills) {
      const auto* d = k.as_dict();
      ShotKill kill;
      const auto& constants = *c.ctx.constants;
      kill.hit_type = c.memo.hits.get(u32_of(field(d, "hitType")),
                                      [&](std::uint32_t id) { return rpc::HitKind::from_id(id, constants); });
      // Without this field the kill keeps its default shell hit type, and no id 0 is looked up for
      // it.
      if (const auto* shell = field(d, "shellHitType"); shell != nullptr) {
        kill.shell_hit_type = c.memo.shell_hits.get(
            u32_of(shell), [&](std::uint32_t id) { return rpc::ShellHitType::from_id(id, constants); });
      }
      if (const auto* t = dict_of(field(d, "terminalBallisticsInfo")); t != nullptr) {
        kill.terminal = {vec3_of(field(t, "position")), vec3_of(field(t, "velocity")),
                         f32_of(field(t, "materialAngle")), flag_of(field(t, "detonatorActivated"))};
      }
      // A kill's own ownerID comes first; the owner of the pack stands in when the kill has none.
      const auto* owner = field(d, "ownerID");
      kill.owner_id = u32_of(owner != nullptr ? owner : field(pack, "ownerID"));
      kill.shot_id = u32_of(field(d, "shotID"));
      kill.pos = vec3_of(field(d, "pos"));
      out.kills.push_back(kill);
    }
  }
  return put(dst, std::move(out));
}

[[nodiscard]] Result minimap_vision(const Call& c, Variant& dst) {
  const auto* list = list_of(c.a(0));
  if (list == nullptr) return std::unexpected(fail("vision entries are not a list"));
  // Written in place: one of these comes every few packets, and a slot that holds one keeps its buffer.
  auto& out = slot<events::MinimapVisionInfo>(dst);
  // next_into puts the buffer of the last vision event into the memo before the slot can be
  // overwritten, and here it comes back. The larger of the two buffers is used, so the resize
  // below seldom has to allocate.
  if (out.vehicles.capacity() < c.memo.vision.capacity()) out.vehicles.swap(c.memo.vision);
  // Entries kept from the packet before still hold old values; unpack_vision then sets every field
  // of each.
  out.vehicles.resize(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) vision_into((*list)[i].as_dict(), out.vehicles[i]);
  // Assigned, not built aside and moved in: a slot that holds a list keeps its buffer.
  if (const auto* buildings = c.a(1)) {
    out.buildings = *buildings;
  } else {
    out.buildings = ArgValue{};
  }
  return {};
}

[[nodiscard]] Result hydrophone_detection(const Call& c, Variant& dst) {
  return put(dst, events::DetectionBySurfaceHydrophone{flag_of(c.a(0))});
}

[[nodiscard]] Result surface_hydrophone(const Call& c, Variant& dst) {
  const auto* list = list_of(c.a(0));
  if (list == nullptr) return std::unexpected(fail("targets are not a list"));
  // One handler serves both methods, and the event remembers by this flag which of them was
  // called.
  events::SurfaceHydrophoneUpdate out{{}, c.method == "updateSurfaceHydrophoneBroadcast"};
  for (const auto& e : *list) {
    const auto* d = e.as_dict();
    SurfaceHydrophoneTarget t{EntityId(u32_of(field(d, "entityID"))), vec2_of(field(d, "position2D")), std::nullopt};
    // A zone that is missing or not an integer stays nullopt, so it is not mistaken for zone 0. Of
    // an integer the low eight bits are kept.
    if (const auto* zone = field(d, "zoneID"); zone != nullptr && zone->is_integer()) {
      t.zone_id = static_cast<std::uint8_t>(u32_of(zone));
    }
    out.targets.push_back(t);
  }
  return put(dst, std::move(out));
}

[[nodiscard]] Result hydrophone_remove(const Call& c, Variant& dst) {
  return put(dst, events::SurfaceHydrophoneRemoveTarget{EntityId(u32_of(c.a(0)))});
}
// Two methods lead here, hideHydrophoneIndicator and clearSubmarineHydrophone, and the event does
// not tell them apart.
[[nodiscard]] Result hydrophone_cleared(const Call&, Variant& dst) { return put(dst, events::HydrophoneCleared{}); }

[[nodiscard]] Result submarine_targets(const Call& c, Variant& dst) {
  const auto* list = list_of(c.a(0));
  if (list == nullptr) return std::unexpected(fail("targets are not a list"));
  events::SubmarineHydrophoneTargets out;
  out.source_id = c.entity;
  for (const auto& e : *list) {
    const auto* d = e.as_dict();
    const auto* position = field(d, "position");
    // Stricter than vec3_of, which would also take a longer list: here a list must have exactly
    // three elements.
    const bool has_position =
        position != nullptr && (position->get_if<Vector3>() != nullptr ||
                                (position->as_array() != nullptr && position->as_array()->size() == 3));
    // A target without one of these is dropped, as zeros would give it a false place or direction.
    // A missing entityID does not drop it and is read as 0.
    if (!field(d, "paramsID") || !field(d, "yaw") || !field(d, "pitch") || !has_position) continue;
    out.targets.push_back({u64_of(field(d, "paramsID")), EntityId(u32_of(field(d, "entityID"))), vec3_of(position),
                           f32_of(field(d, "yaw")), f32_of(field(d, "pitch"))});
  }
  if (c.a(1) != nullptr && c.a(1)->is_integer()) out.lifetime = GameDuration{u64_of(c.a(1)), 0};
  return put(dst, std::move(out));
}

[[nodiscard]] Result add_squadron(const Call& c, Variant& dst) {
  const auto pos = vec2_of(c.a(3));
  return put(dst, events::AddMinimapSquadron{u64_of(c.a(0)), u32_of(c.a(1)), krev_core::GameParamId(u64_of(c.a(2))),
                                             pos.x, pos.y, c.entity});
}
[[nodiscard]] Result update_squadron(const Call& c, Variant& dst) {
  const auto pos = vec2_of(c.a(1));
  return put(dst, events::UpdateMinimapSquadron{u64_of(c.a(0)), pos.x, pos.y, c.entity});
}
[[nodiscard]] Result remove_squadron(const Call& c, Variant& dst) {
  return put(dst, events::RemoveMinimapSquadron{u64_of(c.a(0)), c.entity});
}
// Arguments 2 and 4 are not read.
[[nodiscard]] Result ward_added(const Call& c, Variant& dst) {
  return put(dst, events::WardAdded{u64_of(c.a(0)), vec3_of(c.a(1)), f32_of(c.a(3)), u32_of(c.a(5)), c.entity});
}
[[nodiscard]] Result ward_removed(const Call& c, Variant& dst) {
  return put(dst, events::WardRemoved{u64_of(c.a(0)), c.entity});
}

[[nodiscard]] Result battle_end(const Call& c, Variant& dst) {
  events::BattleEnd out;
  out.winner = static_cast<std::uint8_t>(u32_of(c.a(0)));
  if (c.args.size() >= 2) {
    const auto id = u32_of(c.a(1));
    out.finish_type = rpc::FinishType::from_id(id, c.ctx.constants->battle);
    // An id without a name is kept as its number in text, so 99 becomes "99" and is not lost.
    if (!out.finish_type) out.finish_type = rpc::FinishType::other(std::to_string(id));
  }
  // True for exactly two arguments, while the finish type is read for two or more. With one
  // argument `winner` is filled but has_winner stays false.
  out.has_winner = c.args.size() == 2;
  return put(dst, std::move(out));
}

[[nodiscard]] Result ship_cracks(const Call& c, Variant& dst) { return put(dst, events::ShipCracks{c.entity}); }
[[nodiscard]] Result common_command(const Call& c, Variant& dst) { return put(dst, events::CommonCommand{c.entity}); }
[[nodiscard]] Result game_ping(const Call& c, Variant& dst) { return put(dst, events::CheckGamePing{u64_of(c.a(0))}); }
// shootOnClient and shootATBAGuns share this handler, so the method's name is kept in the event to
// tell them apart.
[[nodiscard]] Result shoot(const Call& c, Variant& dst) { return put(dst, events::ShootOnClient{c.entity, c.method}); }

// Method name to handler: an open-addressed table whose hash reads a few words of the name, as every
// method packet looks its name up here.
class HandlerTable {
 public:
  HandlerTable(std::initializer_list<std::pair<std::string_view, Handler>> entries) {
    for (const auto& [name, handler] : entries) {
      // Walks on from the name's slot to the first free one. A null handler marks a free slot, so
      // entries must not be null. The names are kept as views; the literals in handlers() live as
      // long as the program. A name entered twice would be found with its first handler.
      std::size_t i = hash(name);
      while (slots_[i].handler != nullptr) i = (i + 1) & kMask;
      slots_[i] = {name, handler};
    }
  }

  Handler find(std::string_view name) const {
    // A free slot ends the search, as the constructor would have used it for the name. With the
    // table full there would be no such slot and an unknown name would be sought forever, so the
    // entries must stay fewer than kSize.
    for (std::size_t i = hash(name);; i = (i + 1) & kMask) {
      const auto& s = slots_[i];
      if (s.handler == nullptr) return nullptr;
      if (s.name == name) return s.handler;
    }
  }

 private:
  static constexpr std::size_t kSize = 128;  // over three times the entries: probes stay short
  static constexpr std::size_t kMask = kSize - 1;
  struct Slot {
    std::string_view name;
    Handler handler = nullptr;
  };

  template <class T>
  static T load(const char* p) {
    T w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  // Up to the first eight bytes, read by whole loads: a shorter name copied into a zeroed word is stored in
  // pieces and read back whole, and that read waits for the stores.
  static std::uint64_t head(const char* p, std::size_t n) {
    if (n >= 8) return load<std::uint64_t>(p);
    // For four to seven bytes two loads of four cover the name and overlap in the middle: "abcde"
    // is read as "abcd" and "bcde".
    if (n >= 4) return load<std::uint32_t>(p) | (std::uint64_t{load<std::uint32_t>(p + n - 4)} << 32);
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < n; ++i) w = (w << 8) | static_cast<std::uint8_t>(p[i]);
    return w;
  }
  // The first and last eight bytes and the length; names sharing both ends differ in length.
  static std::size_t hash(std::string_view name) {
    const std::size_t n = name.size();
    // Names shorter than eight bytes are already covered by head(), so their tail is 0.
    const std::uint64_t tail = n >= 8 ? load<std::uint64_t>(name.data() + n - 8) : 0;
    std::uint64_t h = (head(name.data(), n) * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ n;
    h ^= h >> 29;
    // A shift by 57 leaves the top 7 of 64 bits, 0 to 127, which fits the 128 slots. A larger
    // kSize needs a smaller shift, or the added slots would not be hashed to. Two names with the
    // same hash cost one more step, as find() compares the whole name.
    return static_cast<std::size_t>((h * 0x165667B19E3779F9ull) >> 57) & kMask;
  }

  std::array<Slot, kSize> slots_{};
};

// Built on first use, which the language makes safe between threads, and only read afterwards.
const HandlerTable& handlers() {
  static const HandlerTable table = {
      {"onArenaStateReceived", arena_state},
      {"onGameRoomStateChanged", game_room_state},
      {"onNewPlayerSpawnedInBattle", new_player},
      {"onChatMessage", chat},
      {"onRibbon", ribbon},
      {"receiveDamageStat", damage_stat},
      {"receiveVehicleDeath", vehicle_death},
      {"receiveDamagesOnShip", damages_on_ship},
      {"onConsumableUsed", consumable_used},
      {"consumableUsed", consumable_used},
      {"syncGun", sync_gun},
      {"setAmmoForWeapon", set_ammo},
      {"receiveArtilleryShots", artillery_shots},
      {"receiveTorpedoes", torpedoes},
      {"receiveTorpedoDirection", torpedo_direction},
      {"receiveShotKills", shot_kills},
      {"updateMinimapVisionInfo", minimap_vision},
      {"updateDetectionBySurfaceHydrophone", hydrophone_detection},
      {"updateSurfaceHydrophone", surface_hydrophone},
      {"updateSurfaceHydrophoneBroadcast", surface_hydrophone},
      {"surfaceHydrophoneRemoveTarget", hydrophone_remove},
      {"hideHydrophoneIndicator", hydrophone_cleared},
      {"clearSubmarineHydrophone", hydrophone_cleared},
      {"addSubmarineHydrophoneTargets", submarine_targets},
      {"receive_addMinimapSquadron", add_squadron},
      {"receive_updateMinimapSquadron", update_squadron},
      {"receive_removeMinimapSquadron", remove_squadron},
      {"receive_wardAdded", ward_added},
      {"receive_wardRemoved", ward_removed},
      {"onBattleEnd", battle_end},
      {"syncShipCracks", ship_cracks},
      {"receive_CommonCMD", common_command},
      {"onCheckGamePing", game_ping},
      {"shootOnClient", shoot},
      {"shootATBAGuns", shoot},
  };
  return table;
}

// An rvalue call hands its arguments on when the decoder does not interpret it.
template <class M>
void decode_method(const DecoderContext& ctx, detail::DecoderMemo& memo, M&& m, Variant& out) {
  const EntityId entity(m.entity_id);
  const auto pass_on = [&] {
    auto& e = slot<events::EntityMethod>(out);
    e.entity_id = entity;
    // The forward is repeated on purpose: each one takes a single member, so moving the name does
    // not disturb the arguments. For a const packet both are copied.
    e.method = std::forward<M>(m).method;
    e.args = std::forward<M>(m).args;
  };
  const Handler handler = handlers().find(m.method);
  // A method without a handler is passed on even when decoding is strict; Invalid is kept for
  // calls that a handler has tried and refused.
  if (handler == nullptr) return pass_on();
  // The handler sees the packet through const references, so the name and arguments are still
  // whole if pass_on has to move them after a failure.
  auto result = handler(Call{ctx, memo, entity, m.method, m.args}, out);
  if (result) return;
  if (ctx.strict) {
    auto& e = slot<events::Invalid>(out);
    e.method = m.method;
    e.reason = std::move(result.error().reason);
    return;
  }
  pass_on();
}

// Writes a packet's event into `out`, reusing the event already there when it is of the same kind. Takes the
// payload by const reference (copying its values) or by rvalue (moving them).
struct PacketVisitor {
  const DecoderContext& ctx;
  detail::DecoderMemo& memo;
  std::uint32_t type_id;
  Variant& out;

  template <class P>
  void operator()(P&& p) const {
    using T = std::decay_t<P>;
    // Taken before the branches below, which may move members out of the packet.
    const EntityId entity(entity_field(p));
    if constexpr (std::is_same_v<T, packets::BasePlayerCreate>) {
      auto& e = slot<events::BasePlayerCreate>(out);
      e.entity_id = entity;
      e.properties = std::forward<P>(p).properties;
    } else if constexpr (std::is_same_v<T, packets::CellPlayerCreate>) {
      auto& e = slot<events::CellPlayerCreate>(out);
      e.entity_id = entity;
      e.properties = std::forward<P>(p).properties;
    } else if constexpr (std::is_same_v<T, packets::EntityCreate>) {
      auto& e = slot<events::EntityCreate>(out);
      e.entity_id = entity;
      e.entity_type = std::forward<P>(p).entity_type;
      e.position = p.position;
      e.properties = std::forward<P>(p).properties;
    } else if constexpr (std::is_same_v<T, packets::EntityEnter>) {
      slot<events::EntityEnter>(out).entity_id = entity;
    } else if constexpr (std::is_same_v<T, packets::EntityLeave>) {
      slot<events::EntityLeave>(out).entity_id = entity;
    } else if constexpr (std::is_same_v<T, packets::EntityProperty>) {
      auto& e = slot<events::EntityProperty>(out);
      e.entity_id = entity;
      e.property = std::forward<P>(p).property;
      e.value = std::forward<P>(p).value;
    } else if constexpr (std::is_same_v<T, packets::EntityMethod>) {
      decode_method(ctx, memo, std::forward<P>(p), out);
    } else if constexpr (std::is_same_v<T, packets::NestedProperty>) {
      auto& e = slot<events::NestedProperty>(out);
      e.entity_id = entity;
      e.property = std::forward<P>(p).property;
      e.path = std::forward<P>(p).path;
      e.update = std::forward<P>(p).update;
    } else if constexpr (std::is_same_v<T, packets::Position>) {
      auto& e = slot<events::Position>(out);
      e.entity_id = entity;
      e.position = p.position;
      e.rotation = p.rotation;
    } else if constexpr (std::is_same_v<T, packets::PlayerOrientation>) {
      auto& e = slot<events::PlayerOrientation>(out);
      e.entity_id = entity;
      e.parent_id = EntityId(p.parent_id);
      e.position = p.position;
      e.rotation = p.rotation;
      // Set when the orientation is given with a parent, that is, when the parent's id is not 0.
      e.skip = p.parent_id != 0;
    } else if constexpr (std::is_same_v<T, packets::EntityPositionUpdate>) {
      auto& e = slot<events::EntityPositionUpdate>(out);
      e.entity_id = entity;
      e.position = p.position;
    } else if constexpr (std::is_same_v<T, packets::CameraMode> || std::is_same_v<T, packets::CameraFreeLook> ||
                         std::is_same_v<T, packets::CruiseState> || std::is_same_v<T, packets::Map>) {
      // For these four the packet itself is the event, so it is assigned whole.
      slot<T>(out) = std::forward<P>(p);
    } else if constexpr (std::is_same_v<T, packets::BattleResults>) {
      // assign() copies the text into the bytes already held, so a reused event can keep its
      // buffer.
      slot<events::BattleResults>(out).bytes.assign(p.text.begin(), p.text.end());
    } else {
      // A packet type added to the payload without a branch here stops the build instead of being
      // reported as an unknown packet.
      static_assert(std::is_same_v<T, packets::Unknown>);
      auto& e = slot<events::UnknownPacket>(out);
      e.type_id = type_id;
      e.bytes = std::forward<P>(p).bytes;
    }
  }

  template <class P>
  static std::uint32_t entity_field(const P& p) {
    if constexpr (requires { p.entity_id; }) {
      return p.entity_id;
    } else {
      return 0;
    }
  }
};

template <class P>
std::optional<EntityId> entity_of_alternative(const P& p) {
  // Gives nullopt for packets without an entity, so that the caller can tell them from entity 0.
  // PacketVisitor::entity_field gives 0 instead, for use in branches that may ignore it.
  if constexpr (requires { p.entity_id; }) {
    return EntityId(p.entity_id);
  } else {
    return std::nullopt;
  }
}

// One dispatch on the payload serves both the entity and the event.
template <class Payload>
void decode_into(const DecoderContext& context, detail::DecoderMemo& memo, std::uint32_t type_id, float clock,
                 Payload&& payload, DecodedPacket& out) {
  out.packet_type = type_id;
  out.clock = clock;
  const auto decode = [&]<class P>(P&& p) {
    out.entity_id = entity_of_alternative(p);
    PacketVisitor{context, memo, type_id, out.payload.value}(std::forward<P>(p));
  };
  // Positions are most of a replay's packets: they skip the visit's call through its table. They hold no
  // buffers, so a copy is all a move would be.
  if (const auto* position = std::get_if<packets::Position>(&payload)) return decode(*position);
  std::visit(decode, std::forward<Payload>(payload));
}

}  // namespace

std::string debug_string(AvatarId id) { return fmt::format("AvatarId({})", id.value()); }

// The forms for a single packet: the memo and the event are made anew on each call, so no names or
// buffers carry over. Decoder keeps both the memo and its packet between calls.
DecodedPacket decode_packet(const DecoderContext& context, const Packet& packet) {
  DecodedPacket out;
  detail::DecoderMemo memo;
  decode_into(context, memo, packet.type_id, packet.clock, packet.payload, out);
  return out;
}

DecodedPacket decode_packet(const DecoderContext& context, Packet&& packet) {
  DecodedPacket out;
  detail::DecoderMemo memo;
  decode_into(context, memo, packet.type_id, packet.clock, std::move(packet.payload), out);
  return out;
}

// The context keeps a pointer to the constants, so they have to outlive the decoder.
Decoder::Decoder(std::span<const EntitySpec> specs, const dovuzeruro::rpc::GameConstants& constants,
                 krev_core::GameVersion version, bool strict)
    : parser_(specs, version), context_{&constants, version, strict} {}

std::expected<std::optional<DecodedPacket>, ParseError> Decoder::next(std::span<const std::uint8_t>& cursor) {
  // The packet is made inside the optional and filled in place, which avoids moving it afterwards.
  // As it is new on each call, nothing is reused; next_into is the form that reuses the caller's
  // event.
  std::optional<DecodedPacket> out(std::in_place);
  auto read = KREV_TRY(next_into(cursor, *out));
  if (!read) return std::nullopt;
  return out;
}

namespace {

constexpr std::size_t kHead = krev_replays::detail::kPacketHeaderSize;
constexpr std::uint32_t kMethodPacket = 7;    // the parser's entity method packets
// Seven bytes: the entity id at 0, the method id at 4 and the argument count at 6. The arguments
// follow directly.
constexpr std::size_t kCallHead = 4 + 2 + 1;  // entity id, method id, argument count

using Kind = rpc::ArgType::Kind;

// The calls read from their bytes. Each only with the arguments it was written for: the handler reads
// fields by name and numbers of any width, this reads them where and as they lie.
enum WireKind : std::uint8_t {
  // Also stored as a result: a method found unfit is remembered as such, so its definition is not
  // examined again for each call.
  kNotFromWire,
  kVision,
  kShotKills,
  kArtillery,
  kTorpedoes,
  kSyncGun,
  kDamageStat,
  kGameRoomState,
};

struct FieldShape {
  std::string_view name;
  Kind kind;
};

// A FIXED_DICT of exactly these fields in this order; the caller looks into nested dicts and lists.
bool is_dict(const rpc::ArgType* t, bool nullable, std::initializer_list<FieldShape> fields) {
  // The bytes carry no names or types, so a single extra, missing or reordered field would shift
  // all that follow. allow_none must match too, because the readers below expect a presence byte
  // before a nullable dict and none before another. A null type is simply no match, so results of
  // element_of can be passed on untested.
  if (t == nullptr || t->kind != Kind::FixedDict || t->allow_none != nullable || t->fields.size() != fields.size()) {
    return false;
  }
  auto f = t->fields.begin();
  for (const auto& want : fields) {
    if (f->name != want.name || f->type == nullptr || f->type->kind != want.kind) return false;
    ++f;
  }
  return true;
}

const rpc::ArgType* element_of(const rpc::ArgType* t) {
  return t != nullptr && t->kind == Kind::Array ? t->element.get() : nullptr;
}

[[gnu::noinline]] WireKind wire_kind_of(const rpc::Method& m) {
  // Also guards the use of args[0] further down.
  if (m.args.empty()) return kNotFromWire;
  // A view, so that names of other lengths differ without a call to compare them.
  const std::string_view name = m.name;
  if (name == "syncGun") {
    const auto kind = [&m](std::size_t i) { return m.args[i].type.kind; };
    // These four arguments take 1 + 1 + 4 + 4 = 10 bytes, which is what sync_gun_from expects.
    const bool ours = m.args.size() == 4 && kind(0) == Kind::Uint8 && kind(1) == Kind::Uint8 &&
                      kind(2) == Kind::Float32 && kind(3) == Kind::Float32;
    return ours ? kSyncGun : kNotFromWire;
  }
  // The readers take all three kinds alike: a 32-bit length, then that many bytes.
  const auto bytes = [](const rpc::MethodArg& a) {
    return a.type.kind == Kind::Python || a.type.kind == Kind::Blob || a.type.kind == Kind::String;
  };
  if (name == "receiveDamageStat") return m.args.size() == 1 && bytes(m.args[0]) ? kDamageStat : kNotFromWire;
  if (name == "onGameRoomStateChanged") return std::ranges::all_of(m.args, bytes) ? kGameRoomState : kNotFromWire;
  const rpc::ArgType* list = element_of(&m.args[0].type);
  if (name == "updateMinimapVisionInfo") {
    // Any list will do as the second argument: vision_from accepts the call only when that list is
    // empty, so its elements are not looked into.
    if (m.args.size() == 2 && is_dict(list, false, {{"vehicleID", Kind::Uint32}, {"packedData", Kind::Uint32}}) &&
        element_of(&m.args[1].type) != nullptr) {
      return kVision;
    }
  } else if (name == "receiveShotKills") {
    if (m.args.size() == 1 && is_dict(list, false, {{"ownerID", Kind::Uint32}, {"kills", Kind::Array}})) {
      const auto* kill = element_of(list->fields[1].type.get());
      // is_dict has just confirmed two fields, so index 1 exists and is the list of kills. The
      // indices 3, 4 and 5 used further down rest on such a test in the same way.
      if (is_dict(kill, false,
                  {{"pos", Kind::Vector3},
                   {"shotID", Kind::Uint16},
                   {"hitType", Kind::Uint8},
                   {"terminalBallisticsInfo", Kind::FixedDict},
                   {"shellHitType", Kind::Uint8}}) &&
          is_dict(kill->fields[3].type.get(), true,
                  {{"position", Kind::Vector3},
                   {"velocity", Kind::Vector3},
                   {"detonatorActivated", Kind::Uint8},
                   {"materialAngle", Kind::Float32}})) {
        return kShotKills;
      }
    }
  } else if (name == "receiveArtilleryShots") {
    if (m.args.size() == 1 && is_dict(list, false,
                                      {{"paramsID", Kind::Uint32},
                                       {"ownerID", Kind::Uint32},
                                       {"salvoID", Kind::Int32},
                                       {"shots", Kind::Array}})) {
      if (is_dict(element_of(list->fields[3].type.get()), false,
                  {{"pos", Kind::Vector3},
                   {"pitch", Kind::Float32},
                   {"speed", Kind::Float32},
                   {"tarPos", Kind::Vector3},
                   {"shotID", Kind::Uint16},
                   {"gunBarrelID", Kind::Uint16},
                   {"serverTimeLeft", Kind::Float32},
                   {"shooterHeight", Kind::Float32},
                   {"hitDistance", Kind::Float32}})) {
        return kArtillery;
      }
    }
  } else if (name == "receiveTorpedoes") {
    if (m.args.size() == 1 && is_dict(list, false,
                                      {{"paramsID", Kind::Uint32},
                                       {"ownerID", Kind::Uint32},
                                       {"salvoID", Kind::Int32},
                                       {"skinID", Kind::Uint32},
                                       {"torpedoes", Kind::Array}})) {
      const auto* torpedo = element_of(list->fields[4].type.get());
      if (is_dict(torpedo, false,
                  {{"pos", Kind::Vector3},
                   {"dir", Kind::Vector3},
                   {"shotID", Kind::Uint16},
                   {"armed", Kind::Uint8},
                   {"maneuverDump", Kind::FixedDict},
                   {"acousticDump", Kind::FixedDict}}) &&
          is_dict(torpedo->fields[4].type.get(), true,
                  {{"targetYaw", Kind::Float32},
                   {"changeTime", Kind::Float32},
                   {"stopTime", Kind::Float32},
                   {"currentTime", Kind::Float32},
                   {"yawSpeed", Kind::Float32},
                   {"armPos", Kind::Vector3},
                   {"finalPos", Kind::Vector3}}) &&
          is_dict(torpedo->fields[5].type.get(), true,
                  {{"activationTime", Kind::Float32},
                   {"degradationTime", Kind::Float32},
                   {"speedCoef", Kind::Float32},
                   {"rotationYaw", Kind::Float32},
                   {"verticalSpeed", Kind::Float32},
                   {"targetYaw", Kind::Float32},
                   {"targetDepth", Kind::Float32},
                   {"modificatorsLevel", Kind::Uint8},
                   {"isChasingTarget", Kind::Uint8},
                   {"predictionLost", Kind::Uint8}})) {
        return kTorpedoes;
      }
    }
  }
  return kNotFromWire;
}

template <class T>
T load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A call's argument bytes, read front to back; false once they run out.
class WireReader {
 public:
  WireReader(const std::uint8_t* at, std::size_t left) : at_(at), left_(left) {}

  template <class... T>
  bool get(T&... out) {
    // The bytes for all outputs are tested together, so a false result has read nothing. The
    // values lie without gaps: two bytes and two floats need 10 bytes. Each output takes as many
    // bytes as its type is wide, so its type must have the width of the field in the packet.
    constexpr std::size_t n = (sizeof(T) + ...);
    if (left_ < n) return false;
    ((std::memcpy(&out, at_, sizeof(T)), at_ += sizeof(T)), ...);
    left_ -= n;
    return true;
  }
  // A list's length, when that many of its elements' fewest bytes fit in what is left, as the parser asks.
  bool count(std::uint32_t& n, std::size_t fewest) { return get(n) && n <= left_ / fewest; }
  const std::uint8_t* at() const { return at_; }
  std::size_t left() const { return left_; }
  // Does not test the length; the caller has to compare it with left() first.
  void skip(std::size_t n) {
    at_ += n;
    left_ -= n;
  }

 private:
  const std::uint8_t* at_;
  std::size_t left_;
};

// Ships and no buildings, the usual call: written over the event in place, as its list keeps its buffer.
bool vision_from(WireReader r, detail::DecoderMemo& memo, Variant& out) {
  std::uint32_t ships = 0;
  // After the ships, eight bytes each, exactly the length of the building list must remain. Three
  // ships leave 3 * 8 + 4 = 28 bytes after their count; any other size goes to the parser.
  if (!r.count(ships, 8) || r.left() != std::size_t{ships} * 8 + 4) return false;
  const std::uint8_t* at = r.at();
  if (load<std::uint32_t>(at + std::size_t{ships} * 8) != 0) return false;
  // The event is touched only from here on, when nothing can fail any more, so a refusal leaves it
  // as it was.
  auto& e = slot<events::MinimapVisionInfo>(out);
  if (e.vehicles.capacity() < memo.vision.capacity()) e.vehicles.swap(memo.vision);
  e.vehicles.resize(ships);
  for (auto& v : e.vehicles) {
    unpack_vision(load<std::uint32_t>(at), load<std::uint32_t>(at + 4), v);
    at += 8;
  }
  // The buildings become an empty list and not an empty value, as the parsed argument would also
  // be a list without elements.
  if (auto* list = std::get_if<ArgValue::Array>(&e.buildings.value)) {
    list->clear();
  } else {
    e.buildings.value.emplace<ArgValue::Array>();
  }
  return true;
}

bool shot_kills_from(WireReader r, const DecoderContext& ctx, detail::DecoderMemo& memo, EntityId entity,
                     Variant& out) {
  // Built aside, since a fault may show up in the last kill and the caller's event must not be
  // half written by then.
  events::ShotKills e{{}, AvatarId(entity.value())};
  const auto& constants = *ctx.constants;
  std::uint32_t packs = 0;
  if (!r.count(packs, 4 + 4)) return false;
  for (std::uint32_t p = 0; p < packs; ++p) {
    std::uint32_t owner = 0;
    std::uint32_t kills = 0;
    // The fewest bytes of a kill are 17: position 12, shot id 2, hit type, presence byte and shell
    // hit type 1 each. Testing the count against them stops a huge number before the loop starts.
    if (!r.get(owner) || !r.count(kills, 12 + 2 + 1 + 1 + 1)) return false;
    for (std::uint32_t k = 0; k < kills; ++k) {
      ShotKill kill;
      std::uint16_t shot = 0;
      std::uint8_t hit = 0;
      std::uint8_t terminal = 0;
      // The presence byte of the ballistics is 0 or 1. Any other value is left to the parser to
      // judge.
      if (!r.get(kill.pos, shot, hit, terminal) || terminal > 1) return false;
      if (terminal == 1) {
        std::uint8_t detonator = 0;
        auto& t = kill.terminal;
        // In the bytes the detonator flag comes before the angle; the order follows the definition
        // checked in wire_kind_of and not the event's own fields.
        if (!r.get(t.position, t.velocity, detonator, t.material_angle)) return false;
        t.detonator_activated = detonator != 0;
      }
      std::uint8_t shell = 0;
      if (!r.get(shell)) return false;
      kill.hit_type = memo.hits.get(hit, [&](std::uint32_t id) { return rpc::HitKind::from_id(id, constants); });
      kill.shell_hit_type =
          memo.shell_hits.get(shell, [&](std::uint32_t id) { return rpc::ShellHitType::from_id(id, constants); });
      kill.owner_id = owner;
      kill.shot_id = shot;
      e.kills.push_back(std::move(kill));
    }
  }
  // Bytes left over mean that the call was not understood as a whole, so it is given up although
  // everything so far was read.
  if (r.left() != 0) return false;
  put(out, std::move(e));
  return true;
}

bool artillery_from(WireReader r, EntityId entity, Variant& out) {
  events::ArtilleryShots e{{}, AvatarId(entity.value())};
  std::uint32_t packs = 0;
  if (!r.count(packs, 4 + 4 + 4 + 4)) return false;
  e.salvos.reserve(packs);
  for (std::uint32_t p = 0; p < packs; ++p) {
    ArtillerySalvo salvo;
    // Some fields are wider in the event than in the packet. get() copies as many bytes as its
    // target has, so these go through a local of the packet's width and are widened afterwards.
    std::uint32_t params = 0;
    std::int32_t id = 0;
    std::uint32_t shots = 0;
    // A shot has a fixed 48 bytes: 12 + 4 + 4 + 12 + 2 + 2 + 4 + 4 + 4. The count is tested
    // against what is left, so the resize below cannot ask for more shots than the packet can
    // hold.
    if (!r.get(params, salvo.owner_id, id) || !r.count(shots, 48)) return false;
    salvo.params_id = params;
    // Keeps the bits of a signed id, as u32_of does in the handler: -1 becomes 4294967295.
    salvo.salvo_id = static_cast<std::uint32_t>(id);
    salvo.shots.resize(shots);
    for (auto& s : salvo.shots) {
      std::uint16_t shot = 0;
      if (!r.get(s.pos, s.pitch, s.speed, s.tar_pos, shot, s.gun_barrel_id, s.server_time_left, s.shooter_height,
                 s.hit_distance)) {
        return false;
      }
      s.shot_id = shot;
    }
    e.salvos.push_back(std::move(salvo));
  }
  if (r.left() != 0) return false;
  put(out, std::move(e));
  return true;
}

bool torpedoes_from(WireReader r, EntityId entity, Variant& out) {
  events::Torpedoes e{{}, AvatarId(entity.value())};
  std::uint32_t packs = 0;
  if (!r.count(packs, 4 * 5)) return false;
  for (std::uint32_t p = 0; p < packs; ++p) {
    std::uint32_t params = 0;
    std::uint32_t owner = 0;
    std::int32_t salvo = 0;
    std::uint32_t skin = 0;
    std::uint32_t torpedoes = 0;
    // At least 29 bytes for each torpedo, with both dumps absent: two vectors, the shot id, the
    // armed flag and two presence bytes.
    if (!r.get(params, owner, salvo, skin) || !r.count(torpedoes, 12 + 12 + 2 + 1 + 1 + 1)) return false;
    for (std::uint32_t t = 0; t < torpedoes; ++t) {
      TorpedoLaunch l;
      l.params_id = params;
      l.skin_id = skin;
      l.owner_id = owner;
      l.salvo_id = static_cast<std::uint32_t>(salvo);
      std::uint16_t shot = 0;
      std::uint8_t armed = 0;
      std::uint8_t maneuver = 0;
      if (!r.get(l.pos, l.dir, shot, armed, maneuver) || maneuver > 1) return false;
      l.shot_id = shot;
      l.armed = armed != 0;
      // A maneuver adds 44 bytes, five floats and two vectors. Without it the optional stays
      // empty, as maneuver_of leaves it for an empty dump.
      if (maneuver == 1) {
        auto& m = l.maneuver.emplace();
        if (!r.get(m.target_yaw, m.change_time, m.stop_time, m.current_time, m.yaw_speed, m.arm_pos, m.final_pos)) {
          return false;
        }
      }
      std::uint8_t acoustic = 0;
      if (!r.get(acoustic) || acoustic > 1) return false;
      if (acoustic == 1) {
        auto& a = l.acoustic;
        std::uint8_t chasing = 0;
        std::uint8_t lost = 0;
        // Seven floats and three single bytes, 31 in all. The two flags are read as bytes and
        // compared with 0, since copying any other byte than 0 or 1 into a bool would be
        // undefined.
        if (!r.get(a.activation_time, a.degradation_time, a.speed_coef, a.rotation_yaw, a.vertical_speed, a.target_yaw,
                   a.target_depth, a.modificators_level, chasing, lost)) {
          return false;
        }
        a.is_chasing_target = chasing != 0;
        a.prediction_lost = lost != 0;
      }
      e.torpedoes.push_back(std::move(l));
    }
  }
  if (r.left() != 0) return false;
  put(out, std::move(e));
  return true;
}

// A turret's aim, among a battle's commonest calls: read here, it skips the parser's values and the name's look-up.
bool sync_gun_from(WireReader r, EntityId entity, Variant& out) {
  std::uint8_t weapon = 0;
  std::uint8_t gun = 0;
  float yaw = 0;
  float pitch = 0;
  if (!r.get(weapon, gun, yaw, pitch) || r.left() != 0) return false;
  slot<events::SyncGun>(out) = {entity, weapon, gun, yaw, pitch};
  return true;
}

// The statistics of a pickle of the plain form, read without a value tree; any other goes to the parser
// and the handler's tree, which give the event or the error.
[[gnu::noinline]] bool damage_stat_from(WireReader r, const DecoderContext& ctx, detail::DecoderMemo& memo,
                                        Variant& out) {
  std::uint32_t size = 0;
  // The pickle is the only argument, so its length must match the rest of the body exactly.
  if (!r.get(size) || r.left() != size) return false;
  StatPickle pickle({reinterpret_cast<const char*>(r.at()), size});
  const auto entries = pickle.read();
  if (!entries) return false;
  for (const auto& e : *entries) {
    // Refused before the event is touched; the handler then reads the call again and words the
    // error.
    if (e.weapon < 0 || e.category < 0 || !std::isfinite(e.count)) return false;
  }
  auto& event = slot<events::DamageStat>(out);
  // clear() keeps the storage of the last statistics for reuse.
  event.entries.clear();
  event.entries.reserve(entries->size());
  for (const auto& e : *entries) {
    event.entries.push_back(damage_stat_entry(memo, ctx, e.weapon, e.category, e.count, e.amount));
  }
  return true;
}

// The states of the first two lists, the handler's; the lists' pickles, and the third's length, read here.
[[gnu::noinline]] bool game_room_state_from(WireReader r, std::size_t args, Variant& out) {
  std::vector<RawPlayerState> states;
  for (std::size_t i = 0; i < args; ++i) {
    std::uint32_t size = 0;
    // Testing the size here is what makes the view and the skip below valid.
    if (!r.get(size) || r.left() < size) return false;
    const std::string_view pickle(reinterpret_cast<const char*>(r.at()), size);
    r.skip(size);
    // The length of a third list is still checked and stepped over, or the test for leftover bytes
    // after the loop would fail.
    if (i >= 2) continue;
    auto read = StatesPickle::read(pickle);
    if (!read) return false;
    if (states.empty()) {
      states = std::move(*read);
    } else {
      states.insert(states.end(), std::make_move_iterator(read->begin()), std::make_move_iterator(read->end()));
    }
  }
  if (r.left() != 0) return false;
  slot<events::GameRoomStateChanged>(out).player_states = std::move(states);
  return true;
}

}  // namespace

// Inline, and the kinds kept by the method's address: every method packet asks, and most of them are of the
// method before them.
[[gnu::always_inline]] inline const Decoder::WireMethod* Decoder::wire_method(std::span<const std::uint8_t> cursor) {
  // Long enough for the packet's head and the start of a call, so the reads below stay inside the
  // buffer. The type lies at offset 4 of the head.
  if (cursor.size() < kHead + kCallHead || load<std::uint32_t>(cursor.data() + 4) != kMethodPacket) return nullptr;
  const std::uint8_t* body = cursor.data() + kHead;
  const auto* spec = parser_.entity_spec(load<std::uint32_t>(body));
  if (spec == nullptr) return nullptr;
  // The definition's list read here, not through its look-up, which is a call.
  const auto id = load<std::uint16_t>(body + 4);
  // An id beyond the definition's methods is left to the parser, as is an unknown entity above.
  if (id >= spec->client_methods.size()) return nullptr;
  const auto& method = spec->client_methods[id];
  // A definition's methods lie side by side: by their index in that list they take different slots.
  auto& slot = wire_methods_[(reinterpret_cast<std::uintptr_t>(&method) / sizeof(rpc::Method)) % wire_methods_.size()];
  // Each slot remembers one method. Two that share a slot push each other out, which costs a new
  // look at the definition but gives no wrong kind, as the address is compared each time.
  if (slot.method != &method) slot = {&method, wire_kind_of(method)};
  return slot.kind != kNotFromWire ? &slot : nullptr;
}

// The commonest calls of a battle, and those that carry long lists, read where their fields lie: the plain
// path builds a value per field for the handler to read back. Only a call that the plain path reads whole into
// the same event is taken; any other (a short or long body, vision with buildings) goes to the parser, which
// gives the event or the error.
[[gnu::noinline]] bool Decoder::call_from_wire(std::span<const std::uint8_t>& cursor, const WireMethod& method,
                                               DecodedPacket& out) {
  const auto size = load<std::uint32_t>(cursor.data());
  // wire_method has made sure that the head is there, so the subtraction cannot wrap. A body
  // shorter than the start of a call is refused, which also keeps the argument size below from
  // wrapping.
  if (size > cursor.size() - kHead || size < kCallHead) return false;
  const std::uint8_t* body = cursor.data() + kHead;
  const auto entity = EntityId(load<std::uint32_t>(body));
  const auto kind = method.kind;
  // The argument count sent with the call has to agree with the definition, as the readers go by
  // the definition's shape.
  if (body[6] != method.method->args.size()) return false;
  const WireReader args(body + kCallHead, size - kCallHead);
  auto& payload = out.payload.value;
  switch (kind) {
    case kVision:
      if (!vision_from(args, memo_, payload)) return false;
      break;
    case kShotKills:
      if (!shot_kills_from(args, context_, memo_, entity, payload)) return false;
      break;
    case kArtillery:
      if (!artillery_from(args, entity, payload)) return false;
      break;
    case kTorpedoes:
      if (!torpedoes_from(args, entity, payload)) return false;
      break;
    case kSyncGun:
      if (!sync_gun_from(args, entity, payload)) return false;
      break;
    case kDamageStat:
      if (!damage_stat_from(args, context_, memo_, payload)) return false;
      break;
    case kGameRoomState:
      if (!game_room_state_from(args, method.method->args.size(), payload)) return false;
      break;
    default: return false;
  }
  // The rest of the packet is filled once the arguments have been read whole.
  out.packet_type = kMethodPacket;
  out.clock = load<float>(cursor.data() + 8);
  out.entity_id = entity;
  // The cursor moves last. After a false result it still stands at the packet's head, and the
  // parser reads the same packet from the start. A syncGun body is 7 + 10 = 17 bytes, so the step
  // is the head and 17.
  cursor = cursor.subspan(kHead + size);
  return true;
}

// Fills the caller's packet and returns true when one was read. An error or a false from the
// parser is handed on as it is, and `out` then still holds the earlier event.
std::expected<bool, ParseError> Decoder::next_into(std::span<const std::uint8_t>& cursor, DecodedPacket& out) {
  // Method packets only: the test is all that the far more common packets pay.
  if (const auto* method = wire_method(cursor); method != nullptr && call_from_wire(cursor, *method, out)) return true;
  auto read = parser_.parse_packet_into(cursor, packet_);
  if (!read || !*read) return read;
  // The event in `out` is done with: a vision list keeps its buffer for the next one.
  if (auto* vision = std::get_if<events::MinimapVisionInfo>(&out.payload.value);
      vision != nullptr && vision->vehicles.capacity() > memo_.vision.capacity()) {
    // Has to happen before the decode, which destroys the list when the next event is of another
    // kind. If another vision event comes, minimap_vision swaps the buffer back in.
    vision->vehicles.swap(memo_.vision);
  }
  // Moved: the event takes over the packet's values instead of copying them.
  decode_into(context_, memo_, packet_.type_id, packet_.clock, std::move(packet_.payload), out);
  return true;
}

std::string_view kind_name(const DecodedPayload& payload) {
#define KREV_REPLAYS_KIND_NAME(kind) std::string_view(#kind),
  // The names are made from the same list of kinds by turning each into text, and the variant's
  // index picks one. The list therefore has to be in the variant's order; the assertion below
  // compares the counts and would not notice two kinds changing places.
  static constexpr std::array kNames = {KREV_REPLAYS_DECODED_PAYLOAD_KINDS(KREV_REPLAYS_KIND_NAME)};
#undef KREV_REPLAYS_KIND_NAME
  static_assert(kNames.size() == std::variant_size_v<DecodedPayload::Variant>);
  return kNames[payload.value.index()];
}

}  // namespace krev_replays::analyzer
