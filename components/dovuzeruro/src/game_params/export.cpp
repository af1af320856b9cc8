/*
 * Serialises parameters to compact JSON, indented JSON or CBOR through one token writer, so the
 * code that walks the types is the same for the three forms. emit picks the treatment of a type at
 * compile time; plain records go through a table of fields, and what is left goes to the
 * emit_container overloads, which recurse into emit. Tokens gather in a buffer that reaches the
 * sink when it fills and at finish, which also reports the first sink error. CBOR containers carry
 * their size up front and have no closing token, so a count given to a begin call must match what
 * follows it.
 */
#include "dovuzeruro/game_params/export.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "game_params/fields.hpp"

namespace dovuzeruro::game_params {

namespace {

// Writes JSON or CBOR tokens into an 8 KiB buffer in front of the sink; the first sink error sticks.
class Emitter {
 public:
  // Holds the sink by reference, so the sink must outlive the emitter.
  Emitter(ExportForm form, ByteSink& sink) : form_(form), sink_(sink) { buf_.reserve(kBuffer); }

  bool cbor() const { return form_ == ExportForm::Cbor; }

  // JSON ignores n and counts items in a frame of its own; CBOR pushes no frame, because the head
  // with the count is all a reader needs.
  void begin_object(std::size_t n) {
    if (cbor()) return head(5, n);
    before_item();
    put('{');
    stack_.push_back({true, 0});
  }
  void end_object() { close('}'); }
  void begin_array(std::size_t n) {
    if (cbor()) return head(4, n);
    before_item();
    put('[');
    stack_.push_back({false, 0});
  }
  void end_array() { close(']'); }

  // In JSON the key stands for the whole item: the comma and line break are written here, and
  // after_key_ tells the value that follows to write none. In CBOR a key is an ordinary text
  // token.
  void key(std::string_view k) {
    if (cbor()) return text(k);
    before_item();
    json_string(k);
    put(':');
    if (form_ == ExportForm::JsonIndented) put(' ');
    after_key_ = true;
  }
  // CBOR keeps the key as an integer, while JSON allows just string keys and gets the decimal
  // text, so 4096 becomes "4096".
  void key_u32(std::uint32_t k) {
    if (cbor()) return head(0, k);
    key(std::to_string(k));
  }

  void null() {
    if (cbor()) return put(std::uint8_t{0xF6});
    before_item();
    raw("null");
  }
  void boolean(bool b) {
    if (cbor()) return put(static_cast<std::uint8_t>(b ? 0xF5 : 0xF4));
    before_item();
    raw(b ? "true" : "false");
  }
  void u64(std::uint64_t v) {
    if (cbor()) return head(0, v);
    before_item();
    number(v);
  }
  void i64(std::int64_t v) {
    if (v >= 0) return u64(static_cast<std::uint64_t>(v));
    // CBOR stores a negative v as -1 - v. Adding one before negating keeps the lowest int64 from
    // overflowing; for -500 the stored number is 499.
    if (cbor()) return head(1, static_cast<std::uint64_t>(-(v + 1)));
    before_item();
    number(v);
  }
  void f32(float f) {
    if (cbor()) return cbor_float(f);
    before_item();
    // JSON has no token for infinity or NaN, so null takes their place; the CBOR branch above
    // keeps them as floats.
    if (!std::isfinite(f)) return raw("null");
    char tmp[32];
    // Without a format argument, to_chars gives the shortest text that reads back as the same
    // float, such as 0.1 for 0.1F.
    auto [end, ec] = std::to_chars(tmp, tmp + sizeof tmp, f);
    std::string_view s(tmp, static_cast<std::size_t>(end - tmp));
    raw(s);
    // Keeps whole numbers recognisable as floats: 3 becomes 3.0, while 1e+20 already has an
    // exponent and stays as it is.
    if (s.find_first_of(".eE") == std::string_view::npos) raw(".0");
  }
  void string(std::string_view s) {
    if (cbor()) return text(s);
    before_item();
    json_string(s);
  }

  // Must be the last call, since it sends what is still buffered and no destructor does so.
  [[nodiscard]] WriteResult finish() {
    flush();
    if (!error_.empty()) return std::unexpected(error_);
    return {};
  }

 private:
  static constexpr std::size_t kBuffer = 8192;
  struct Frame {
    bool object;
    std::size_t items;
  };

  void put(std::uint8_t b) {
    buf_.push_back(b);
    if (buf_.size() >= kBuffer) flush();
  }
  void put(char c) { put(static_cast<std::uint8_t>(c)); }
  // Text is appended whole, so one long string can push the buffer past 8192 bytes before it goes
  // out in a single write.
  void raw(std::string_view s) {
    buf_.insert(buf_.end(), s.begin(), s.end());
    if (buf_.size() >= kBuffer) flush();
  }
  // After a sink error nothing more is written, but the buffer is still emptied, so it does not
  // pile up while the walk runs to its end.
  void flush() {
    if (!buf_.empty() && error_.empty()) {
      if (auto r = sink_.write(buf_); !r) error_ = r.error();
    }
    buf_.clear();
  }
  template <class N>
  void number(N v) {
    char tmp[24];
    auto [end, ec] = std::to_chars(tmp, tmp + sizeof tmp, v);
    raw(std::string_view(tmp, static_cast<std::size_t>(end - tmp)));
  }

  void newline(std::size_t depth) {
    put('\n');
    for (std::size_t i = 0; i < depth; ++i) raw("  ");
  }
  // Runs before a JSON token that starts an item. A value right after its key needs nothing, and a
  // value at top level has no frame to count in.
  void before_item() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (stack_.empty()) return;
    // The test sees the count from before the increment, so the first item gets no comma and later
    // ones do.
    if (stack_.back().items++ > 0) put(',');
    if (form_ == ExportForm::JsonIndented) newline(stack_.size());
  }
  void close(char c) {
    if (cbor()) return;
    // Each JSON close needs its matching begin, because the frame on top is the one being ended.
    const Frame f = stack_.back();
    stack_.pop_back();
    // After the pop, the stack size is the depth of the opening line, so the bracket lines up with
    // it. An empty container stays on one line as {} or [].
    if (form_ == ExportForm::JsonIndented && f.items > 0) newline(stack_.size());
    put(c);
  }
  void json_string(std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    put('"');
    for (char ch : s) {
      const auto c = static_cast<unsigned char>(ch);
      switch (c) {
        case '"': raw("\\\""); break;
        case '\\': raw("\\\\"); break;
        case '\b': raw("\\b"); break;
        case '\t': raw("\\t"); break;
        case '\n': raw("\\n"); break;
        case '\f': raw("\\f"); break;
        case '\r': raw("\\r"); break;
        default:
          if (c < 0x20) {
            raw("\\u00");
            put(kHex[c >> 4]);
            put(kHex[c & 15]);
          } else {
            put(c);
          }
      }
    }
    put('"');
  }

  // Writes a CBOR head: the major type in the top three bits, then the number in its shortest
  // form. Up to 23 fits in the low five bits, while 24 to 27 announce 1, 2, 4 or 8 bytes. An array
  // of 500 items has 0x80 from major type 4, so it becomes 0x99 0x01 0xF4.
  void head(unsigned major, std::uint64_t v) {
    const auto m = static_cast<std::uint8_t>(major << 5);
    if (v < 24) {
      put(static_cast<std::uint8_t>(m | v));
    } else if (v <= 0xFF) {
      put(static_cast<std::uint8_t>(m | 24));
      put(static_cast<std::uint8_t>(v));
    } else if (v <= 0xFFFF) {
      put(static_cast<std::uint8_t>(m | 25));
      be(v, 2);
    } else if (v <= 0xFFFFFFFFULL) {
      put(static_cast<std::uint8_t>(m | 26));
      be(v, 4);
    } else {
      put(static_cast<std::uint8_t>(m | 27));
      be(v, 8);
    }
  }
  // Most significant byte first, as CBOR requires.
  void be(std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) put(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // The length in the head counts bytes, not characters.
  void text(std::string_view s) {
    head(3, s.size());
    raw(s);
  }
  // The shortest of half and single precision that holds the value exactly.
  void cbor_float(float f) {
    if (auto h = exact_half(f)) {
      put(std::uint8_t{0xF9});
      be(*h, 2);
      return;
    }
    put(std::uint8_t{0xFA});
    be(std::bit_cast<std::uint32_t>(f), 4);
  }
  // Returns the half-precision bits when no significant bit would be lost. For 1.5 the exponent e
  // is 0 and mant is 0x400000, which gives 15 << 10 plus 0x200, or 0x3E00. 0.1F has low mantissa
  // bits set and returns nothing, so it is written in single precision.
  static std::optional<std::uint16_t> exact_half(float f) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
    const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000);
    const int exp = static_cast<int>((bits >> 23) & 0xFF);
    const std::uint32_t mant = bits & 0x7FFFFF;
    // Infinity keeps its sign. A NaN becomes 0x7E00 or 0xFE00, so its payload is not preserved.
    if (exp == 0xFF) return static_cast<std::uint16_t>(sign | 0x7C00 | (mant != 0 ? 0x200 : 0));
    // Zero returns just the sign bit, so minus zero survives as 0x8000.
    if (exp == 0 && mant == 0) return sign;
    const int e = exp - 127;
    if (e >= -14 && e <= 15) {
      // Half precision has 10 mantissa bits against 23, so the lowest 13 must be zero.
      if ((mant & 0x1FFF) != 0) return std::nullopt;
      return static_cast<std::uint16_t>(sign | ((e + 15) << 10) | (mant >> 13));
    }
    if (e >= -24 && e < -14) {
      // Half subnormal: the full significand must fit in the bits left.
      const std::uint32_t full = mant | 0x800000;
      // shift runs from 14 for e = -15 to 23 for e = -24. In the last case 0x800000 becomes 1, the
      // smallest half-precision value.
      const int shift = -e - 14 + 13;
      if ((full & ((1U << shift) - 1)) != 0) return std::nullopt;
      return static_cast<std::uint16_t>(sign | (full >> shift));
    }
    return std::nullopt;
  }

  ExportForm form_;
  ByteSink& sink_;
  std::vector<std::uint8_t> buf_;
  std::vector<Frame> stack_;
  bool after_key_ = false;
  std::string error_;
};

// emit and the container overloads call each other, so they are declared ahead of their
// definitions.
template <class T>
void emit(Emitter& e, const T& v);
template <class T>
void emit_container(Emitter& e, const std::optional<T>& v);
template <class T>
void emit_container(Emitter& e, const std::vector<T>& v);
template <class T, std::size_t N>
void emit_container(Emitter& e, const std::array<T, N>& v);
template <class A, class B>
void emit_container(Emitter& e, const std::pair<A, B>& v);
template <class T>
void emit_container(Emitter& e, const std::unordered_set<T>& v);
template <class K, class V>
void emit_container(Emitter& e, const std::unordered_map<K, V>& m);
template <class K, class V>
void emit_container(Emitter& e, const std::map<K, V>& m);

void emit_key(Emitter& e, const std::string& k) { e.key(k); }
void emit_key(Emitter& e, std::uint32_t k) { e.key_u32(k); }
void emit_key(Emitter& e, ComponentType k) { e.key(component_type_key(k)); }

void emit_xyz(Emitter& e, const std::array<float, 3>& p) {
  e.begin_object(3);
  e.key("x");
  e.f32(p[0]);
  e.key("y");
  e.f32(p[1]);
  e.key("z");
  e.f32(p[2]);
  e.end_object();
}
void emit_xy(Emitter& e, const std::array<float, 2>& p) {
  e.begin_object(2);
  e.key("x");
  e.f32(p[0]);
  e.key("y");
  e.f32(p[1]);
  e.end_object();
}
// Writes two keys into an object that the caller has already opened, so the caller's count must
// include them: 3 for Trajectory, 5 for CameraTrajectory.
void emit_path(Emitter& e, const std::array<std::array<float, 3>, 2>& pos,
               const std::array<std::array<float, 2>, 2>& axes) {
  e.key("pos_center");
  e.begin_array(2);
  emit_xyz(e, pos[0]);
  emit_xyz(e, pos[1]);
  e.end_array();
  e.key("semi_axes");
  e.begin_array(2);
  emit_xy(e, axes[0]);
  emit_xy(e, axes[1]);
  e.end_array();
}

template <class T>
void emit_record(Emitter& e, const T& v) {
  constexpr auto fs = fields::RecordFields<T>::fields;
  // The count comes from the same table that the fold below walks, so the two agree when a field
  // is added to the table.
  constexpr std::size_t n = std::tuple_size_v<std::remove_const_t<decltype(fs)>>;
  e.begin_object(n);
  std::apply([&](const auto&... f) { ((e.key(f.name), emit(e, v.*(f.ptr))), ...); }, fs);
  e.end_object();
}

template <class T>
void emit(Emitter& e, const T& v) {
  // bool must be tested before the integer branches: it is an unsigned integral type too and would
  // come out as 0 or 1.
  if constexpr (std::is_same_v<T, bool>) {
    e.boolean(v);
  } else if constexpr (std::is_same_v<T, float>) {
    e.f32(v);
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    e.u64(v);
  } else if constexpr (std::is_integral_v<T>) {
    e.i64(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    e.string(v);
  } else if constexpr (std::is_same_v<T, Species>) {
    e.string(species_identifier(v));
  } else if constexpr (std::is_same_v<T, MountSpecies>) {
    e.string(mount_species_identifier(v));
  } else if constexpr (std::is_same_v<T, AircraftCategory>) {
    static constexpr std::string_view kNames[] = {"Consumable", "Airsupport", "Controllable"};
    // The enumerator value is the index, so kNames must stay in the order of the enumerators.
    e.string(kNames[static_cast<std::size_t>(v)]);
  } else if constexpr (std::is_same_v<T, GameParamId>) {
    e.u64(v.value);
  } else if constexpr (std::is_same_v<T, ParamSpecies>) {
    // An object with one key tells a recognised species from a raw text that was kept because no
    // enumerator matched it.
    e.begin_object(1);
    if (const Species* s = v.known()) {
      e.key("Known");
      e.string(species_identifier(*s));
    } else {
      e.key("Unknown");
      e.string(std::get<std::string>(v.value));
    }
    e.end_object();
  } else if constexpr (std::is_same_v<T, ParamData>) {
    e.begin_object(1);
    e.key(param_data_kind_name(v));
    // The kind name is the key, and visit writes the alternative held by the variant as its value.
    std::visit([&](const auto& record) { emit(e, record); }, v);
    e.end_object();
  } else if constexpr (std::is_same_v<T, TriggerPoint>) {
    e.begin_array(2);
    e.f32(v.x);
    e.f32(v.y);
    e.end_array();
  } else if constexpr (std::is_same_v<T, CountModifierStep>) {
    e.begin_array(2);
    e.u64(v.count);
    emit(e, v.modifiers);
    e.end_array();
  } else if constexpr (std::is_same_v<T, Trajectory>) {
    e.begin_object(3);
    emit_path(e, v.pos_center, v.semi_axes);
    e.key("ignore_height_multiplier");
    e.boolean(v.ignore_height_multiplier);
    e.end_object();
  } else if constexpr (std::is_same_v<T, CameraTrajectory>) {
    e.begin_object(5);
    emit_path(e, v.pos_center, v.semi_axes);
    e.key("tags");
    e.string(v.tags);
    e.key("ignore_height_multiplier");
    e.boolean(v.ignore_height_multiplier);
    e.key("outer");
    emit(e, v.outer);
    e.end_object();
  } else if constexpr (std::is_same_v<T, Mount>) {
    // Absent or empty parts are left out, so the count is worked out first from the same
    // conditions as the tests below; change both together. The 2 stands for hp_name and
    // model_path, so a mount with armour and nothing else optional gives 3.
    const std::size_t n = 2 + (v.mount_armor ? 1 : 0) + (v.species ? 1 : 0) + (v.pitch_dead_zones.empty() ? 0 : 1) +
                          (v.misc_filter.empty() ? 0 : 1) + (v.custom_miscs.empty() ? 0 : 1);
    e.begin_object(n);
    e.key("hp_name");
    e.string(v.hp_name);
    e.key("model_path");
    e.string(v.model_path);
    if (v.mount_armor) {
      e.key("mount_armor");
      emit(e, *v.mount_armor);
    }
    if (v.species) {
      e.key("species");
      emit(e, *v.species);
    }
    if (!v.pitch_dead_zones.empty()) {
      e.key("pitch_dead_zones");
      emit(e, v.pitch_dead_zones);
    }
    if (!v.misc_filter.empty()) {
      e.key("misc_filter");
      emit(e, v.misc_filter);
    }
    if (!v.custom_miscs.empty()) {
      e.key("custom_miscs");
      emit(e, v.custom_miscs);
    }
    e.end_object();
  } else if constexpr (std::is_same_v<T, SkillTable>) {
    // The table pointer is null for a crew without a Skills entry, which differs from an empty
    // table, written as an empty array.
    if (v == nullptr) return e.null();
    emit(e, *v);
  } else if constexpr (fields::Record<T>) {
    emit_record(e, v);
  } else {
    emit_container(e, v);
  }
}

template <class T>
void emit_container(Emitter& e, const std::optional<T>& v) {
  if (!v) return e.null();
  emit(e, *v);
}
template <class T>
void emit_container(Emitter& e, const std::vector<T>& v) {
  e.begin_array(v.size());
  for (const auto& x : v) emit(e, x);
  e.end_array();
}
template <class T, std::size_t N>
void emit_container(Emitter& e, const std::array<T, N>& v) {
  e.begin_array(N);
  for (const auto& x : v) emit(e, x);
  e.end_array();
}
template <class A, class B>
void emit_container(Emitter& e, const std::pair<A, B>& v) {
  e.begin_array(2);
  emit(e, v.first);
  emit(e, v.second);
  e.end_array();
}
// Items come in the set's own iteration order, which is unspecified, so consumers must not rely on
// it.
template <class T>
void emit_container(Emitter& e, const std::unordered_set<T>& v) {
  e.begin_array(v.size());
  for (const auto& x : v) emit(e, x);
  e.end_array();
}
// Serves both map kinds: a std::map comes out in key order, an unordered_map in no fixed order.
// emit_key chooses the key form from the key type.
template <class M>
void emit_map(Emitter& e, const M& m) {
  e.begin_object(m.size());
  for (const auto& [k, x] : m) {
    emit_key(e, k);
    emit(e, x);
  }
  e.end_object();
}
template <class K, class V>
void emit_container(Emitter& e, const std::unordered_map<K, V>& m) {
  emit_map(e, m);
}
template <class K, class V>
void emit_container(Emitter& e, const std::map<K, V>& m) {
  emit_map(e, m);
}

void emit_param(Emitter& e, const Param& p) {
  // The 6 must equal the number of keys written below.
  e.begin_object(6);
  e.key("id");
  e.u64(p.id.value);
  e.key("index");
  e.string(p.index);
  e.key("name");
  e.string(p.name);
  e.key("species");
  emit(e, p.species);
  e.key("nation");
  e.string(p.nation);
  e.key("data");
  emit(e, p.data);
  e.end_object();
}

// The pointers are dereferenced directly, so none may be null. An empty span still gives a
// complete, empty array.
[[nodiscard]] WriteResult list(std::span<const SharedParam> params, ExportForm form, ByteSink& out) {
  Emitter e(form, out);
  e.begin_array(params.size());
  for (const SharedParam& p : params) emit_param(e, *p);
  e.end_array();
  return e.finish();
}

}  // namespace

WriteResult serialize_param_list(std::span<const SharedParam> params, ByteSink& out) {
  return list(params, ExportForm::Json, out);
}
WriteResult serialize_param_list_cbor(std::span<const SharedParam> params, ByteSink& out) {
  return list(params, ExportForm::Cbor, out);
}
WriteResult serialize_param(const Param& param, ExportForm form, ByteSink& out) {
  Emitter e(form, out);
  emit_param(e, param);
  return e.finish();
}
// Writes just the payload as an object with the kind name as its key, without id, name or the
// other identity fields.
WriteResult serialize_param_data(const ParamData& data, ExportForm form, ByteSink& out) {
  Emitter e(form, out);
  emit(e, data);
  return e.finish();
}

}  // namespace dovuzeruro::game_params
