#pragma once
// The structural forms of the legacy notation (records, lists, maps, tuples, optionals, variants)
// as small templates over LegacyTextReader, shared by every record reader.

#include "quillhaven/db/migrate_ron/legacy_text_reader.hpp"

#include "krev_core/try.hpp"

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven::db::migrate_ron::forms {

struct Alias {
  std::string_view name;
  std::size_t index;
};

// A record's name and field list in declaration order; the index one past the last marks a foreign field.
struct RecordSpec {
  std::string_view name;
  std::span<const std::string_view> fields;
  std::span<const Alias> aliases = {};

  std::size_t field_from_name(std::string_view name_in) const {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i] == name_in) return i;
    }
    for (const auto& a : aliases) {
      if (a.name == name_in) return a.index;
    }
    return fields.size();
  }
};

// Reads the record name if one is written; it must be `name`, and it is required under explicit_struct_names.
[[nodiscard]] inline LegacyResult<void> check_record_name(LegacyTextReader& r, std::string_view name) {
  KREV_TRY(r.skip_ws());
  const std::size_t at = r.offset();
  auto found = KREV_TRY(r.peek_identifier());
  if (found) {
    if (*found != name) {
      return std::unexpected(
          r.error_at(at, LegacyErrorKind::WrongRecordName, {std::string(name), std::string(*found)}));
    }
    KREV_TRY(r.read_identifier());
  } else if (r.has(LegacyExtension::ExplicitStructNames)) {
    return std::unexpected(r.error(LegacyErrorKind::MissingRecordName, {std::string(name)}));
  }
  return {};
}

// Reads the optional record name and `(` as `entry` asks.
[[nodiscard]] inline LegacyResult<void> open_record(LegacyTextReader& r, std::string_view name, RecordEntry entry) {
  if (entry == RecordEntry::Unwrapped) return {};
  if (entry == RecordEntry::Named) KREV_TRY(check_record_name(r, name));
  bool open = KREV_TRY(r.eat('('));
  if (!open) return std::unexpected(r.error(LegacyErrorKind::ExpectedCharacter, {std::string(name)}, "`(`"));
  return {};
}

// The record rule: fields in any order, foreign ones skipped, duplicates refused. `on_field(index)` reads
// a known field's value. Returns the set of fields seen, bit i for field i.
template <class OnField>
[[nodiscard]] LegacyResult<std::uint64_t> read_record(LegacyTextReader& r, const RecordSpec& spec, RecordEntry entry,
                                                      OnField&& on_field) {
  KREV_TRY(open_record(r, spec.name, entry));
  KREV_TRY(r.enter());
  std::uint64_t seen = 0;
  bool comma = true;
  for (;;) {
    char c = KREV_TRY(r.peek());
    if (c == ')' && r.offset() < r.text().size()) break;
    if (!comma || c == '\0') {
      return std::unexpected(r.error(LegacyErrorKind::ExpectedCharacter, {}, comma ? "`)`" : "`,` or `)`"));
    }
    const std::size_t at = r.offset();
    auto name = KREV_TRY(r.read_identifier());
    const std::size_t index = spec.field_from_name(name);
    if (index < spec.fields.size() && (seen & (std::uint64_t{1} << index)) != 0) {
      return std::unexpected(
          r.error_at(at, LegacyErrorKind::DuplicateField, {std::string(spec.fields[index]), std::string(spec.name)}));
    }
    KREV_TRY(r.expect(':'));
    KREV_TRY(r.enter());
    if (index >= spec.fields.size()) {
      KREV_TRY(r.skip_value());
    } else {
      KREV_TRY(on_field(index));
      seen |= std::uint64_t{1} << index;
    }
    r.leave();
    comma = KREV_TRY(r.eat(','));
  }
  r.leave();
  if (entry != RecordEntry::Unwrapped) KREV_TRY(r.expect(')'));
  return seen;
}

// Fails naming the first of `required` (in declaration order) that was not seen.
[[nodiscard]] inline LegacyResult<void> require_fields(const LegacyTextReader& r, const RecordSpec& spec,
                                                       std::uint64_t seen, std::uint64_t required_mask) {
  const std::uint64_t missing = required_mask & ~seen;
  if (missing == 0) return {};
  const auto index = static_cast<std::size_t>(std::countr_zero(missing));
  return std::unexpected(
      r.error(LegacyErrorKind::MissingField, {std::string(spec.fields[index]), std::string(spec.name)}));
}

constexpr std::uint64_t fields_mask(std::initializer_list<std::size_t> indices) {
  std::uint64_t m = 0;
  for (auto i : indices) m |= std::uint64_t{1} << i;
  return m;
}
constexpr std::uint64_t first_fields(std::size_t n) {
  return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// `open` ... `close` with comma-separated elements and an optional trailing comma.
template <class OnElem>
[[nodiscard]] LegacyResult<void> read_sequence(LegacyTextReader& r, char open, char close, std::string_view form,
                                               OnElem&& on_elem) {
  bool opened = KREV_TRY(r.eat(open));
  if (!opened) return std::unexpected(r.error(LegacyErrorKind::ExpectedValue, {}, std::string(form)));
  KREV_TRY(r.enter());
  bool comma = true;
  for (;;) {
    char c = KREV_TRY(r.peek());
    if (c == close && r.offset() < r.text().size()) break;
    if (!comma || c == '\0') {
      return std::unexpected(
          r.error(LegacyErrorKind::ExpectedCharacter, {},
                  comma ? "`" + std::string(1, close) + "`" : "`,` or `" + std::string(1, close) + "`"));
    }
    KREV_TRY(r.enter());
    KREV_TRY(on_elem());
    r.leave();
    comma = KREV_TRY(r.eat(','));
  }
  r.leave();
  KREV_TRY(r.expect(close));
  return {};
}

[[nodiscard]] inline LegacyResult<std::size_t> read_variant_name(LegacyTextReader& r,
                                                                 std::span<const std::string_view> names);

// Stores a read value into `dst`.
template <class T, class U>
[[nodiscard]] LegacyResult<void> put(T& dst, LegacyResult<U>&& value) {
  dst = KREV_TRY(std::move(value));
  return {};
}

template <class E>
[[nodiscard]] LegacyResult<E> read_enum(LegacyTextReader& r, std::span<const std::string_view> names) {
  auto index = KREV_TRY(read_variant_name(r, names));
  return static_cast<E>(index);
}

template <class OnElem>
[[nodiscard]] LegacyResult<void> read_list(LegacyTextReader& r, OnElem&& on_elem) {
  return read_sequence(r, '[', ']', "a list", std::forward<OnElem>(on_elem));
}

[[nodiscard]] inline LegacyResult<std::vector<std::string>> read_string_list(LegacyTextReader& r) {
  std::vector<std::string> out;
  KREV_TRY(read_list(r, [&]() -> LegacyResult<void> {
    auto s = KREV_TRY(r.read_string());
    out.push_back(std::move(s));
    return {};
  }));
  return out;
}

// `on_entry` reads the key; the value follows `:` and is read by `on_value`.
template <class OnKey, class OnValue>
[[nodiscard]] LegacyResult<void> read_map(LegacyTextReader& r, OnKey&& on_key, OnValue&& on_value) {
  return read_sequence(r, '{', '}', "a map", [&]() -> LegacyResult<void> {
    KREV_TRY(on_key());
    KREV_TRY(r.expect(':'));
    return on_value();
  });
}

// A tuple (or fixed array) of exactly `count` values; `on_elem(i)` reads value i.
template <class OnElem>
[[nodiscard]] LegacyResult<void> read_tuple(LegacyTextReader& r, std::size_t count, OnElem&& on_elem) {
  const std::string form = "a tuple of " + std::to_string(count) + " values";
  bool opened = KREV_TRY(r.eat('('));
  if (!opened) return std::unexpected(r.error(LegacyErrorKind::ExpectedValue, {}, form));
  KREV_TRY(r.enter());
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) {
      bool comma = KREV_TRY(r.eat(','));
      if (!comma) return std::unexpected(r.error(LegacyErrorKind::ExpectedValue, {}, form));
    }
    char c = KREV_TRY(r.peek());
    if (c == ')') return std::unexpected(r.error(LegacyErrorKind::ExpectedValue, {}, form));
    KREV_TRY(r.enter());
    KREV_TRY(on_elem(i));
    r.leave();
  }
  KREV_TRY(r.eat(','));
  r.leave();
  KREV_TRY(r.expect(')'));
  return {};
}

// `(value)` with an optional comma after the value: the data of a variant, of `Some` or of a single-value
// record. The container and its value take a level each.
template <class OnValue>
[[nodiscard]] LegacyResult<void> read_variant_value(LegacyTextReader& r, OnValue&& on_value) {
  KREV_TRY(r.expect('('));
  KREV_TRY(r.enter());
  KREV_TRY(r.enter());
  KREV_TRY(on_value(r.has(LegacyExtension::UnwrapVariantNewtypes) ? RecordEntry::Unwrapped : RecordEntry::Named));
  r.leave();
  KREV_TRY(r.eat(','));
  r.leave();
  KREV_TRY(r.expect(')'));
  return {};
}

// `None`, `Some(value)` or, under implicit_some, the bare value. `on_value(entry)` reads the value; a
// record inside `Some(...)` stands unwrapped under unwrap_variant_newtypes. Returns whether a value was read.
template <class OnValue>
[[nodiscard]] LegacyResult<bool> read_option(LegacyTextReader& r, OnValue&& on_value) {
  auto id = KREV_TRY(r.peek_identifier());
  if (id && *id == "None") {
    KREV_TRY(r.read_identifier());
    return false;
  }
  if (id && *id == "Some") {
    KREV_TRY(r.read_identifier());
    KREV_TRY(read_variant_value(r, std::forward<OnValue>(on_value)));
    return true;
  }
  if (r.has(LegacyExtension::ImplicitSome)) {
    KREV_TRY(on_value(RecordEntry::Named));
    return true;
  }
  return std::unexpected(r.error(LegacyErrorKind::ExpectedValue, {}, "`None` or `Some(...)`"));
}

// A variant name out of `names`; returns its index.
[[nodiscard]] inline LegacyResult<std::size_t> read_variant_name(LegacyTextReader& r,
                                                                 std::span<const std::string_view> names) {
  KREV_TRY(r.skip_ws());
  const std::size_t at = r.offset();
  auto id = KREV_TRY(r.read_identifier());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == id) return i;
  }
  return std::unexpected(unknown_variant(r, at, id, names));
}

// A single-value record: `Name(value)`, `(value)` or, under unwrap_newtypes, the bare value.
template <class OnValue>
[[nodiscard]] LegacyResult<void> read_newtype(LegacyTextReader& r, std::string_view name, OnValue&& on_value) {
  if (r.has(LegacyExtension::UnwrapNewtypes)) return on_value();
  KREV_TRY(check_record_name(r, name));
  return read_variant_value(r, [&](RecordEntry) { return on_value(); });
}

}  // namespace quillhaven::db::migrate_ron::forms
