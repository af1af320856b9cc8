/*
 * Pull parser for RON text: typed calls consume one value at the current position and return it,
 * or an error with line and column. create first checks the whole input for valid UTF-8 and reads
 * the leading attributes, so later code can decode characters without checking again. The read
 * functions skip whitespace and comments, then rely on scan functions that work at the exact
 * position. skip_value passes over a value of unknown shape, with a budget limiting its nesting,
 * and finish refuses text left over at the end.
 */
#include "quillhaven/db/migrate_ron/legacy_text_reader.hpp"

#include "krev_core/try.hpp"
#include "krev_core/utf8.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace quillhaven::db::migrate_ron {
namespace {

// Found names come from the file; a cap keeps an error line short whatever the file holds.
constexpr std::size_t kMaxQuotedName = 64;

// Written as plain ASCII ranges, so the result does not depend on the locale as that of isalpha
// does.
bool is_ascii_ident_start(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_ascii_ident_continue(unsigned char c) { return is_ascii_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives 0 to 15, or -1 for anything that is no hex digit. scan_number uses it for every radix and
// compares the result with the radix itself.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

using krev_core::append_utf8;
using krev_core::decode_utf8;

// XID_Start and XID_Continue are the Unicode properties for identifier characters. They are asked
// only for non-ASCII code points; ASCII goes through the tests above.
bool is_xid_start(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_XID_START) != 0; }
bool is_xid_continue(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_XID_CONTINUE) != 0; }

// The limit counts bytes, and the three dots come on top of it.
std::string quote_name(std::string_view name) {
  if (name.size() <= kMaxQuotedName) return std::string(name);
  return std::string(krev_core::utf8_prefix(name, kMaxQuotedName)) + "...";
}

}  // namespace

// What scan_number learns from one literal, left open between integer and float until the caller
// decides. `-1_000.5f32` gives is_float, negative, float_text `-1000.5`, suffix_kind 'f' and
// suffix_bits 32.
struct LegacyTextReader::NumberToken {
  bool is_float = false;
  bool negative = false;
  bool overflow = false;  // an integer beyond 64 bits
  // The value of the whole digits without the sign, meaningful only while `overflow` is false.
  std::uint64_t magnitude = 0;
  bool decimal = true;     // integer written in decimal digits
  // Holds digits for decimal literals only; after a radix prefix nothing but a minus sign can
  // stand here.
  std::string float_text;  // sign, digits, fraction and exponent without `_`
  char suffix_kind = 0;    // 'i', 'u', 'f' or 0
  unsigned suffix_bits = 0;
};

// The switch has no default label, so a compiler can warn when a new kind lacks a text. The last
// return serves values outside the enumeration.
std::string_view to_string(LegacyErrorKind kind) {
  switch (kind) {
    case LegacyErrorKind::ExpectedCharacter: return "expected character";
    case LegacyErrorKind::ExpectedValue: return "unexpected value form";
    case LegacyErrorKind::WrongRecordName: return "wrong record name";
    case LegacyErrorKind::MissingRecordName: return "missing record name";
    case LegacyErrorKind::DuplicateField: return "duplicate field";
    case LegacyErrorKind::MissingField: return "missing field";
    case LegacyErrorKind::UnknownVariant: return "unknown variant";
    case LegacyErrorKind::IntegerOutOfRange: return "integer out of range";
    case LegacyErrorKind::MalformedNumber: return "malformed number";
    case LegacyErrorKind::MalformedString: return "malformed string";
    case LegacyErrorKind::MalformedEscape: return "malformed escape";
    case LegacyErrorKind::MalformedIdentifier: return "malformed identifier";
    case LegacyErrorKind::MalformedComment: return "malformed comment";
    case LegacyErrorKind::UnclosedComment: return "unclosed block comment";
    case LegacyErrorKind::MalformedAttribute: return "malformed attribute";
    case LegacyErrorKind::UnknownExtension: return "unknown extension";
    case LegacyErrorKind::NestingTooDeep: return "nesting budget exhausted";
    case LegacyErrorKind::TrailingCharacters: return "characters after the value";
    case LegacyErrorKind::InvalidUtf8: return "invalid UTF-8";
    case LegacyErrorKind::MalformedInstant: return "malformed date-time";
  }
  return "error";
}

std::string LegacyError::to_string() const {
  // Built by appending: gcc 12 warns falsely on chains of string operator+ at -O3.
  std::string out(migrate_ron::to_string(kind));
  auto name = [&](std::string_view lead, std::size_t i) { out.append(lead).append("`").append(names[i]).append("`"); };
  switch (kind) {
    case LegacyErrorKind::DuplicateField:
    case LegacyErrorKind::MissingField:
      // With fewer names than the sentence needs, the text of the kind stands without them.
      if (names.size() >= 2) {
        name(" ", 0);
        name(" in ", 1);
      }
      break;
    case LegacyErrorKind::WrongRecordName:
      if (names.size() >= 2) {
        name(": expected ", 0);
        name(", found ", 1);
      }
      break;
    case LegacyErrorKind::UnknownVariant:
      if (!names.empty()) {
        name(" ", 0);
        out.append(", expected one of");
        for (std::size_t i = 1; i < names.size(); ++i) name(i > 1 ? ", " : " ", i);
      }
      break;
    default:
      for (std::size_t i = 0; i < names.size(); ++i) name(i == 0 ? " " : ", ", i);
      break;
  }
  if (!detail.empty()) out.append(" (").append(detail).append(")");
  out.append(" at line ").append(std::to_string(line)).append(", column ").append(std::to_string(column));
  return out;
}

// Turns a byte offset into line and column. `mark_` keeps the last answer and changes although the
// method is const, so two threads must not ask the same reader for errors at once.
LegacyError LegacyTextReader::error_at(std::size_t offset, LegacyErrorKind kind, std::vector<std::string> names,
                                       std::string detail) const {
  // Line and column are counted from the last position asked for, so probing reads stay linear.
  offset = std::min(offset, text_.size());
  // Counting only goes forward, so an offset before the mark makes it start over from the
  // beginning.
  if (offset < mark_.offset) mark_ = {};
  for (std::size_t i = mark_.offset; i < offset; ++i) {
    const auto c = static_cast<unsigned char>(text_[i]);
    if (c == '\n') {
      ++mark_.line;
      mark_.column = 1;
    } else if ((c & 0xC0) != 0x80) {
      // Bytes of the form 10xxxxxx continue a UTF-8 character and are left out, so columns count
      // code points: `é` takes two bytes but one column.
      ++mark_.column;
    }
  }
  mark_.offset = offset;
  LegacyError err{kind, std::move(names), std::move(detail), mark_.line, mark_.column};
  for (auto& n : err.names) n = quote_name(n);
  return err;
}

LegacyError LegacyTextReader::error(LegacyErrorKind kind, std::vector<std::string> names, std::string detail) const {
  return error_at(pos_, kind, std::move(names), std::move(detail));
}

// `at` is passed separately because the reader may already stand behind the name. The found name
// goes first, the order that LegacyError::to_string relies on.
LegacyError unknown_variant(const LegacyTextReader& reader, std::size_t at, std::string_view found,
                            std::span<const std::string_view> variants) {
  std::vector<std::string> names{std::string(found)};
  for (auto v : variants) names.emplace_back(v);
  return reader.error_at(at, LegacyErrorKind::UnknownVariant, std::move(names));
}

// The reader keeps a view, so `text` must outlive it, and also the views that scan_identifier and
// scan_raw_string return.
LegacyResult<LegacyTextReader> LegacyTextReader::create(std::string_view text, LegacyReadOptions options) {
  LegacyTextReader reader(text, options);
  // The length of the valid prefix is also the offset of the first bad byte.
  if (const auto bad = krev_core::valid_utf8_prefix(text); bad != text.size()) {
    return std::unexpected(reader.error_at(bad, LegacyErrorKind::InvalidUtf8));
  }
  KREV_TRY(reader.read_attributes());
  return reader;
}

// Takes one nesting level and fails once none is left. Each success needs a matching leave, or the
// budget runs out early for the values that follow.
LegacyResult<void> LegacyTextReader::enter() {
  if (budget_ == 0) return std::unexpected(error(LegacyErrorKind::NestingTooDeep));
  --budget_;
  return {};
}

// Besides the ASCII characters this covers the UTF-8 forms of U+0085, U+200E, U+200F, U+2028 and
// U+2029, which together make up Unicode's Pattern_White_Space. A `/` that starts no comment is an
// error here and not a mere stop, as no value begins with it.
LegacyResult<void> LegacyTextReader::skip_ws() {
  const std::size_t n = text_.size();
  while (pos_ < n) {
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
      ++pos_;
    } else if (c == 0xC2 && pos_ + 1 < n && static_cast<unsigned char>(text_[pos_ + 1]) == 0x85) {
      pos_ += 2;
    } else if (c == 0xE2 && pos_ + 2 < n && static_cast<unsigned char>(text_[pos_ + 1]) == 0x80 && [](unsigned char d) {
                 return d == 0x8E || d == 0x8F || d == 0xA8 || d == 0xA9;
               }(static_cast<unsigned char>(text_[pos_ + 2]))) {
      pos_ += 3;
    } else if (c == '/') {
      const std::size_t start = pos_;
      if (pos_ + 1 < n && text_[pos_ + 1] == '/') {
        const auto eol = text_.find('\n', pos_ + 2);
        // A line comment without a newline runs to the end of the text, which is allowed.
        pos_ = eol == std::string_view::npos ? n : eol + 1;
      } else if (pos_ + 1 < n && text_[pos_ + 1] == '*') {
        // Nested comments are counted, never recursed into.
        std::size_t depth = 1;
        pos_ += 2;
        while (depth > 0) {
          const auto next = text_.find_first_of("/*", pos_);
          // A marker needs two characters, so a lone `/` or `*` as the last byte leaves the
          // comment just as open as finding none.
          if (next == std::string_view::npos || next + 1 >= n) {
            return std::unexpected(error_at(start, LegacyErrorKind::UnclosedComment));
          }
          if (text_[next] == '/' && text_[next + 1] == '*') {
            ++depth;
            pos_ = next + 2;
          } else if (text_[next] == '*' && text_[next + 1] == '/') {
            --depth;
            pos_ = next + 2;
          } else {
            pos_ = next + 1;
          }
        }
      } else {
        return std::unexpected(error_at(start, LegacyErrorKind::MalformedComment));
      }
    } else {
      break;
    }
  }
  return {};
}

// Skips whitespace but leaves the character unread. The end of the text gives '\0', as a NUL byte
// in the text would, so callers that must tell them apart also compare pos_ with the size.
LegacyResult<char> LegacyTextReader::peek() {
  KREV_TRY(skip_ws());
  return pos_ < text_.size() ? text_[pos_] : '\0';
}

// Another character gives false, not an error; the whitespace before it stays skipped all the
// same.
LegacyResult<bool> LegacyTextReader::eat(char c) {
  auto next = KREV_TRY(peek());
  if (next != c || pos_ >= text_.size()) return false;
  ++pos_;
  return true;
}

LegacyResult<void> LegacyTextReader::expect(char c) {
  auto got = KREV_TRY(eat(c));
  if (!got) return std::unexpected(error(LegacyErrorKind::ExpectedCharacter, {}, std::string("`") + c + "`"));
  return {};
}

// Reads leading attributes such as `#![enable(implicit_some)]` until something other than `#`
// comes. The flags are OR-ed in, so several attributes add up. A malformed shape is reported at
// the `#`, an unknown extension at its own name.
LegacyResult<void> LegacyTextReader::read_attributes() {
  for (;;) {
    auto c = KREV_TRY(peek());
    if (c != '#') return {};
    const std::size_t start = pos_;
    ++pos_;
    auto bad = [&] { return std::unexpected(error_at(start, LegacyErrorKind::MalformedAttribute)); };
    // Folds an error from eat, such as one for a broken comment, into false, so it is reported as
    // a malformed attribute.
    auto step = [&](char ch) -> bool {
      auto got = eat(ch);
      return got && *got;
    };
    if (!step('!') || !step('[')) return bad();
    KREV_TRY(skip_ws());
    auto name = scan_identifier();
    if (!name) return bad();
    if (*name == "enable") {
      if (!step('(')) return bad();
      bool first = true;
      for (;;) {
        auto next = KREV_TRY(peek());
        if (next == ')') break;
        // From the second name on a comma is required. The test after it permits a trailing one,
        // as in `enable(implicit_some,)`.
        if (!first && !step(',')) return bad();
        first = false;
        if (auto close = peek(); close && *close == ')') break;
        const std::size_t at = pos_;
        auto ext = scan_identifier();
        if (!ext) return bad();
        if (*ext == "unwrap_newtypes") {
          extensions_ |= static_cast<std::uint8_t>(LegacyExtension::UnwrapNewtypes);
        } else if (*ext == "implicit_some") {
          extensions_ |= static_cast<std::uint8_t>(LegacyExtension::ImplicitSome);
        } else if (*ext == "unwrap_variant_newtypes") {
          extensions_ |= static_cast<std::uint8_t>(LegacyExtension::UnwrapVariantNewtypes);
        } else if (*ext == "explicit_struct_names") {
          extensions_ |= static_cast<std::uint8_t>(LegacyExtension::ExplicitStructNames);
        } else {
          return std::unexpected(error_at(at, LegacyErrorKind::UnknownExtension, {std::string(*ext)}));
        }
      }
      if (!step(')')) return bad();
    } else if (*name == "type" || *name == "schema") {
      if (!step('=')) return bad();
      if (auto q = peek(); !q || *q != '"') return bad();
      // The string is checked for its form and then dropped.
      KREV_TRY(scan_quoted(false));
    } else {
      return bad();
    }
    if (!step(']')) return bad();
  }
}

// Takes a plain or raw identifier at the exact position, or returns nullopt with pos_ unchanged.
// The result is a view into the text, without the leading `r#`.
std::optional<std::string_view> LegacyTextReader::scan_identifier() {
  const std::size_t n = text_.size();
  const std::size_t start = pos_;
  // `r"`, `r#"`, `b"` and `b'` begin strings and byte literals, not names.
  if (pos_ + 1 < n && text_[pos_] == 'b' && (text_[pos_ + 1] == '"' || text_[pos_ + 1] == '\'')) return std::nullopt;
  if (pos_ + 1 < n && text_[pos_] == 'r') {
    std::size_t p = pos_ + 1;
    while (p < n && text_[p] == '#') ++p;
    if (p < n && text_[p] == '"') return std::nullopt;
  }
  bool raw = false;
  if (pos_ + 1 < n && text_[pos_] == 'r' && text_[pos_ + 1] == '#') {
    raw = true;
    pos_ += 2;
  }
  const std::size_t name_start = pos_;
  // After `r#` the stricter rule for a first character is waived, so `r#2.5-a` yields the name
  // `2.5-a`, while a plain name takes neither a leading digit nor `.`, `+` or `-`.
  bool first = !raw;
  while (pos_ < n) {
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c < 0x80) {
      const bool ok =
          first ? is_ascii_ident_start(c) : is_ascii_ident_continue(c) || (raw && (c == '.' || c == '+' || c == '-'));
      if (!ok) break;
      ++pos_;
    } else {
      const auto unit = decode_utf8(text_, pos_);
      if (!(first ? is_xid_start(unit.code_point) : is_xid_continue(unit.code_point))) break;
      pos_ += unit.length;
    }
    first = false;
  }
  // Nothing was taken, or only `r#`; the position goes back so that the caller can try another
  // form.
  if (pos_ == name_start) {
    pos_ = start;
    return std::nullopt;
  }
  return text_.substr(name_start, pos_ - name_start);
}

LegacyResult<std::string_view> LegacyTextReader::read_identifier() {
  KREV_TRY(skip_ws());
  auto id = scan_identifier();
  if (!id) return std::unexpected(error(LegacyErrorKind::ExpectedValue, {}, "an identifier"));
  return *id;
}

// Looks ahead: whitespace stays skipped, the name does not.
LegacyResult<std::optional<std::string_view>> LegacyTextReader::peek_identifier() {
  KREV_TRY(skip_ws());
  const std::size_t save = pos_;
  auto id = scan_identifier();
  pos_ = save;
  return id;
}

LegacyResult<bool> LegacyTextReader::read_bool() {
  KREV_TRY(skip_ws());
  const std::size_t save = pos_;
  auto id = read_identifier();
  if (id && *id == "true") return true;
  if (id && *id == "false") return false;
  // Goes back to the start of the word, so that the error points at it and not behind it.
  pos_ = save;
  return std::unexpected(error(LegacyErrorKind::ExpectedValue, {}, "a boolean"));
}

// Scans any form of number and leaves integer range checks to the callers. Decimal digits go both
// into `acc` and into float_text, so a decimal too long for 64 bits can still be read as a float.
LegacyResult<LegacyTextReader::NumberToken> LegacyTextReader::scan_number() {
  const std::size_t n = text_.size();
  const std::size_t start = pos_;
  NumberToken tok;
  auto malformed = [&] { return std::unexpected(error_at(start, LegacyErrorKind::MalformedNumber)); };
  if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) {
    tok.negative = text_[pos_] == '-';
    // A plus sign is dropped, since std::from_chars does not accept one.
    if (tok.negative) tok.float_text.push_back('-');
    ++pos_;
  }
  // Matches whole words only: `inf` directly followed by a letter, digit or underscore does not
  // count.
  auto word = [&](std::string_view w) {
    if (text_.substr(pos_, w.size()) != w) return false;
    const std::size_t end = pos_ + w.size();
    return end >= n || !is_ascii_ident_continue(static_cast<unsigned char>(text_[end]));
  };
  if (word("inf") || word("NaN")) {
    tok.is_float = true;
    tok.float_text += text_[pos_] == 'i' ? "inf" : "nan";
    pos_ += 3;
    return tok;
  }
  unsigned radix = 10;
  if (pos_ + 1 < n && text_[pos_] == '0' &&
      (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'o' || text_[pos_ + 1] == 'b')) {
    radix = text_[pos_ + 1] == 'x' ? 16 : text_[pos_ + 1] == 'o' ? 8 : 2;
    tok.decimal = false;
    pos_ += 2;
  }
  // Integer digits; `_` may stand between digits but not first.
  std::uint64_t acc = 0;
  std::size_t digits = 0;
  while (pos_ < n) {
    const char c = text_[pos_];
    if (c == '_' && digits > 0) {
      ++pos_;
      continue;
    }
    const int v = hex_value(c);
    // In radix 10 an `e` has the value 14 and ends the digits, which leaves it to the exponent
    // code below. In radix 16 `f` is a digit, so `0x1f32` is one integer without a suffix.
    if (v < 0 || static_cast<unsigned>(v) >= radix) break;
    // Scanning goes on after an overflow so that the whole literal is consumed; `acc` has no
    // meaning from then on.
    if (__builtin_mul_overflow(acc, std::uint64_t{radix}, &acc) ||
        __builtin_add_overflow(acc, static_cast<std::uint64_t>(v), &acc)) {
      tok.overflow = true;
    }
    if (radix == 10) tok.float_text.push_back(c);
    ++digits;
    ++pos_;
  }
  if (digits == 0) return malformed();
  tok.magnitude = acc;
  if (radix == 10) {
    // A point counts only with a digit behind it. `1.5` goes on as a float, while in `1.` the
    // point stays unread and the check at the end rejects it.
    if (pos_ + 1 < n && text_[pos_] == '.' && is_digit(text_[pos_ + 1])) {
      tok.is_float = true;
      tok.float_text.push_back('.');
      ++pos_;
      while (pos_ < n && (is_digit(text_[pos_]) || text_[pos_] == '_')) {
        if (text_[pos_] != '_') tok.float_text.push_back(text_[pos_]);
        ++pos_;
      }
    }
    if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      // Works on a separate index and appends only when a digit was found: `1e` is malformed,
      // `1e+1_0` gives `1e+10`.
      std::size_t p = pos_ + 1;
      std::string exp = "e";
      if (p < n && (text_[p] == '+' || text_[p] == '-')) exp.push_back(text_[p++]);
      std::size_t exp_digits = 0;
      while (p < n && (is_digit(text_[p]) || (text_[p] == '_' && exp_digits > 0))) {
        if (text_[p] != '_') {
          exp.push_back(text_[p]);
          ++exp_digits;
        }
        ++p;
      }
      if (exp_digits == 0) return malformed();
      tok.is_float = true;
      tok.float_text += exp;
      pos_ = p;
    }
  }
  // Type suffix written straight after the digits.
  static constexpr std::string_view kSuffixes[] = {"i8", "i16", "i32", "i64", "u8", "u16", "u32", "u64", "f32", "f64"};
  for (auto s : kSuffixes) {
    // The suffix has to end there: `1u8` matches, while `1u80` matches none and fails the check
    // for stray characters below.
    if (word(s)) {
      tok.suffix_kind = s[0];
      tok.suffix_bits = static_cast<unsigned>(std::stoul(std::string(s.substr(1))));
      pos_ += s.size();
      break;
    }
  }
  // An `f` suffix makes a float even of whole digits, so read_integer refuses `1f32`. An integer
  // suffix on a fraction, as in `1.5u8`, is malformed.
  if (tok.suffix_kind == 'f') {
    if (radix != 10) return malformed();
    tok.is_float = true;
  } else if (tok.suffix_kind != 0 && tok.is_float) {
    return malformed();
  }
  // A number must not run into a letter, digit, underscore or single point. Two points in a row
  // are left for the next read to deal with.
  if (pos_ < n) {
    const auto c = static_cast<unsigned char>(text_[pos_]);
    const char32_t cp = decode_utf8(text_, pos_).code_point;
    if (is_ascii_ident_continue(c) || (c >= 0x80 && is_xid_continue(cp)) ||
        (c == '.' && !(pos_ + 1 < n && text_[pos_ + 1] == '.'))) {
      return malformed();
    }
  }
  return tok;
}

// Expects pos_ on the `b`, with the quote behind it already checked by the caller.
LegacyResult<std::uint8_t> LegacyTextReader::scan_byte_literal() {
  // b'c': one byte, escapes as in strings.
  const std::size_t start = pos_;
  pos_ += 2;
  const std::size_t n = text_.size();
  if (pos_ >= n) return std::unexpected(error_at(start, LegacyErrorKind::MalformedString));
  std::uint8_t value = 0;
  if (text_[pos_] == '\\') {
    if (pos_ + 1 >= n) return std::unexpected(error_at(start, LegacyErrorKind::MalformedEscape));
    const char e = text_[pos_ + 1];
    pos_ += 2;
    switch (e) {
      case '\\': value = '\\'; break;
      case '\'': value = '\''; break;
      case '"': value = '"'; break;
      case 'n': value = '\n'; break;
      case 'r': value = '\r'; break;
      case 't': value = '\t'; break;
      case '0': value = 0; break;
      case 'x': {
        if (pos_ + 2 > n || hex_value(text_[pos_]) < 0 || hex_value(text_[pos_ + 1]) < 0) {
          return std::unexpected(error_at(start, LegacyErrorKind::MalformedEscape));
        }
        value = static_cast<std::uint8_t>(hex_value(text_[pos_]) * 16 + hex_value(text_[pos_ + 1]));
        pos_ += 2;
        break;
      }
      default: return std::unexpected(error_at(start, LegacyErrorKind::MalformedEscape));
    }
  } else {
    const auto c = static_cast<unsigned char>(text_[pos_]);
    // Only an ASCII byte may stand unescaped; higher values need `\x`, as in `b'\xFF'` for 255.
    if (c >= 0x80 || c == '\'') return std::unexpected(error_at(start, LegacyErrorKind::MalformedString));
    value = c;
    ++pos_;
  }
  if (pos_ >= n || text_[pos_] != '\'') return std::unexpected(error_at(start, LegacyErrorKind::MalformedString));
  ++pos_;
  return value;
}

// Returns sign and 64-bit magnitude, so that the typed readers can each apply their own range. A
// byte literal counts as its value, `b'a'` giving 97. A float form such as `1.0` is refused, not
// converted.
LegacyResult<LegacyInteger> LegacyTextReader::read_integer() {
  KREV_TRY(skip_ws());
  const std::size_t start = pos_;
  if (pos_ + 1 < text_.size() && text_[pos_] == 'b' && text_[pos_ + 1] == '\'') {
    auto byte = KREV_TRY(scan_byte_literal());
    return LegacyInteger{false, byte};
  }
  const char c = pos_ < text_.size() ? text_[pos_] : '\0';
  if (!(is_digit(c) || c == '+' || c == '-')) {
    return std::unexpected(error(LegacyErrorKind::ExpectedValue, {}, "an integer"));
  }
  auto tok = KREV_TRY(scan_number());
  if (tok.is_float) {
    return std::unexpected(error_at(start, LegacyErrorKind::ExpectedValue, {}, "an integer"));
  }
  if (tok.overflow) return std::unexpected(error_at(start, LegacyErrorKind::IntegerOutOfRange));
  if (tok.suffix_kind != 0) {
    const unsigned bits = tok.suffix_bits;
    // Shifting a 64-bit value by 64 is undefined, so that maximum comes from numeric_limits. For 8
    // bits the shift gives 256 - 1 = 255.
    const std::uint64_t umax = bits == 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
    bool fits;
    if (tok.suffix_kind == 'u') {
      fits = (!tok.negative || tok.magnitude == 0) && tok.magnitude <= umax;
    } else {
      const std::uint64_t pos_max = umax >> 1;
      // A signed type reaches one further below zero: for i8 pos_max is 255 >> 1 = 127, so 128
      // passes with a minus sign and fails without it.
      fits = tok.negative ? tok.magnitude <= pos_max + 1 : tok.magnitude <= pos_max;
    }
    if (!fits) {
      return std::unexpected(error_at(start, LegacyErrorKind::IntegerOutOfRange, {},
                                      std::string(1, tok.suffix_kind) + std::to_string(bits)));
    }
  }
  // `-0` becomes a plain zero, which lets read_u64 accept it.
  return LegacyInteger{tok.negative && tok.magnitude != 0, tok.magnitude};
}

// Whitespace is skipped before the start is noted, so a range error points at the number itself.
// The other typed integer readers do the same.
LegacyResult<std::uint64_t> LegacyTextReader::read_u64() {
  KREV_TRY(skip_ws());
  const std::size_t start = pos_;
  auto v = KREV_TRY(read_integer());
  if (v.negative) return std::unexpected(error_at(start, LegacyErrorKind::IntegerOutOfRange, {}, "u64"));
  return v.magnitude;
}

LegacyResult<std::uint32_t> LegacyTextReader::read_u32() {
  KREV_TRY(skip_ws());
  const std::size_t start = pos_;
  auto v = KREV_TRY(read_integer());
  if (v.negative || v.magnitude > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(error_at(start, LegacyErrorKind::IntegerOutOfRange, {}, "u32"));
  }
  return static_cast<std::uint32_t>(v.magnitude);
}

LegacyResult<std::int64_t> LegacyTextReader::read_i64() {
  KREV_TRY(skip_ws());
  const std::size_t start = pos_;
  auto v = KREV_TRY(read_integer());
  constexpr std::uint64_t max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (v.negative) {
    if (v.magnitude > max + 1) return std::unexpected(error_at(start, LegacyErrorKind::IntegerOutOfRange, {}, "i64"));
    // Negated as unsigned, because the magnitude of the lowest value, 9223372036854775808, does
    // not fit in std::int64_t.
    return static_cast<std::int64_t>(0 - v.magnitude);
  }
  if (v.magnitude > max) return std::unexpected(error_at(start, LegacyErrorKind::IntegerOutOfRange, {}, "i64"));
  return static_cast<std::int64_t>(v.magnitude);
}

LegacyResult<std::int32_t> LegacyTextReader::read_i32() {
  KREV_TRY(skip_ws());
  const std::size_t start = pos_;
  auto v = KREV_TRY(read_i64());
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    return std::unexpected(error_at(start, LegacyErrorKind::IntegerOutOfRange, {}, "i32"));
  }
  return static_cast<std::int32_t>(v);
}

namespace {

// The power of ten of the first non-zero digit of an unsigned decimal text ("0.05" gives -2,
// "120e1" gives 3), or 0 when every digit is zero. Huge exponents saturate far beyond any float.
std::int64_t leading_exponent(std::string_view text) {
  // Small enough that multiplying by ten and adding a digit stays within 64 bits, so the loop
  // below can take an exponent of any length.
  constexpr std::int64_t kFar = std::int64_t{1} << 40;
  const std::size_t e = std::min(text.find('e'), text.size());
  const std::string_view mantissa = text.substr(0, e);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return 0;
  std::int64_t exponent = 0;
  if (e < text.size()) {
    std::size_t i = e + 1;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    for (; i < text.size(); ++i) exponent = std::min(kFar, exponent * 10 + (text[i] - '0'));
    if (negative) exponent = -exponent;
  }
  // Left of the point, `120` has its point taken at 3 and its first digit at 0, giving 3 - 0 - 1 =
  // 2. Right of it, `0.05` has the point at 1 and the digit at 3, giving -2.
  const auto position =
      first < point ? static_cast<std::int64_t>(point - first) - 1 : -static_cast<std::int64_t>(first - point);
  return position + exponent;
}

// Expects the cleaned text that scan_number builds, not raw input. The sign is taken off first and
// put back at the end, so `-0` becomes negative zero and leading_exponent sees unsigned text.
template <class F>
F parse_decimal(const std::string& text) {
  F value{};
  const char* first = text.data();
  const char* last = first + text.size();
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++first;
  if (std::string_view(first, last) == "inf")
    return negative ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity();
  if (std::string_view(first, last) == "nan")
    return negative ? -std::numeric_limits<F>::quiet_NaN() : std::numeric_limits<F>::quiet_NaN();
  // std::from_chars ignores the locale, unlike strtod, so the point is the decimal sign
  // everywhere.
  const auto res = std::from_chars(first, last, value);
  if (res.ec == std::errc::result_out_of_range) {
    // No value comes back beyond the type's range. The first digit of an overflow stands at 10^38 or
    // above, that of an underflow at 10^-45 or below, so its power of ten tells which one it is.
    value = leading_exponent(std::string_view(first, last)) < 0 ? F{0} : std::numeric_limits<F>::infinity();
  }
  return negative ? -value : value;
}

}  // namespace

// Whole numbers are accepted too. Those with a radix prefix are converted from their magnitude, as
// float_text lacks their digits; `0x10` gives 16.
template <class F>
[[nodiscard]] LegacyResult<F> LegacyTextReader::read_float() {
  KREV_TRY(skip_ws());
  const std::size_t start = pos_;
  const char c = pos_ < text_.size() ? text_[pos_] : '\0';
  auto peeked = peek_identifier();
  // `inf` and `NaN` start like names and are recognised here; their signed forms pass by the sign.
  const bool word = peeked && *peeked && (**peeked == "inf" || **peeked == "NaN");
  if (!(is_digit(c) || c == '+' || c == '-' || word)) {
    return std::unexpected(error(LegacyErrorKind::ExpectedValue, {}, "a number"));
  }
  auto tok = KREV_TRY(scan_number());
  if (!tok.decimal && !tok.is_float) {
    if (tok.overflow) return std::unexpected(error_at(start, LegacyErrorKind::IntegerOutOfRange));
    const F m = static_cast<F>(tok.magnitude);
    return tok.negative ? -m : m;
  }
  // A value suffixed f32 is that float, even in a 64-bit field.
  if (tok.suffix_kind == 'f' && tok.suffix_bits == 32) return static_cast<F>(parse_decimal<float>(tok.float_text));
  return parse_decimal<F>(tok.float_text);
}

LegacyResult<double> LegacyTextReader::read_f64() { return read_float<double>(); }
LegacyResult<float> LegacyTextReader::read_f32() { return read_float<float>(); }

LegacyResult<std::string> LegacyTextReader::scan_quoted(bool byte_string) {
  const std::size_t start = pos_;
  const std::size_t n = text_.size();
  ++pos_;  // opening quote
  std::string out;
  for (;;) {
    const auto next = text_.find_first_of("\\\"", pos_);
    if (next == std::string_view::npos) return std::unexpected(error_at(start, LegacyErrorKind::MalformedString));
    out.append(text_.substr(pos_, next - pos_));
    pos_ = next;
    if (text_[pos_] == '"') {
      ++pos_;
      return out;
    }
    // A run of \x escapes must form UTF-8 on its own: every other piece of the string already is.
    const std::size_t run_start = pos_;
    // Where the decoded bytes of this run begin in `out`. `\xC3\xA9` is checked as one piece and
    // gives `é`, while a lone `\xC3` fails.
    const std::size_t run_out = out.size();
    bool in_run = false;
    while (pos_ < n && text_[pos_] == '\\') {
      if (pos_ + 1 >= n) return std::unexpected(error_at(pos_, LegacyErrorKind::MalformedEscape));
      const char e = text_[pos_ + 1];
      if (e == 'x') {
        if (pos_ + 4 > n || hex_value(text_[pos_ + 2]) < 0 || hex_value(text_[pos_ + 3]) < 0) {
          return std::unexpected(error_at(pos_, LegacyErrorKind::MalformedEscape));
        }
        out.push_back(static_cast<char>(hex_value(text_[pos_ + 2]) * 16 + hex_value(text_[pos_ + 3])));
        pos_ += 4;
        in_run = true;
        continue;
      }
      // Another kind of escape ends the run. It is left unread, and the outer loop takes it up
      // after the check below.
      if (in_run) break;
      const std::size_t esc = pos_;
      pos_ += 2;
      switch (e) {
        case '\\': out.push_back('\\'); break;
        case '\'': out.push_back('\''); break;
        case '"': out.push_back('"'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case '0': out.push_back('\0'); break;
        case 'u': {
          if (byte_string || pos_ >= n || text_[pos_] != '{') {
            return std::unexpected(error_at(esc, LegacyErrorKind::MalformedEscape));
          }
          ++pos_;
          char32_t cp = 0;
          std::size_t digits = 0;
          while (pos_ < n && hex_value(text_[pos_]) >= 0) {
            cp = cp * 16 + static_cast<char32_t>(hex_value(text_[pos_]));
            ++pos_;
            // Six digits are enough for 10FFFF, and stopping there keeps `cp` from overflowing.
            if (++digits > 6) return std::unexpected(error_at(esc, LegacyErrorKind::MalformedEscape));
          }
          // Surrogates and values above 10FFFF are no Unicode scalar values and have no valid
          // UTF-8 form.
          if (digits == 0 || pos_ >= n || text_[pos_] != '}' || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return std::unexpected(error_at(esc, LegacyErrorKind::MalformedEscape));
          }
          ++pos_;
          append_utf8(out, cp);
          break;
        }
        default: return std::unexpected(error_at(esc, LegacyErrorKind::MalformedEscape));
      }
      break;
    }
    if (in_run && !byte_string && !krev_core::is_valid_utf8(std::string_view(out).substr(run_out))) {
      return std::unexpected(error_at(run_start, LegacyErrorKind::MalformedEscape, {}, "not UTF-8"));
    }
  }
}

// Returns the body as a view, as there are no escapes to decode. In `r#"a"b"#` one hash is
// counted, so the quote after `a`, with no hash behind it, belongs to the body and the result is
// `a"b`.
LegacyResult<std::string_view> LegacyTextReader::scan_raw_string() {
  const std::size_t start = pos_;
  ++pos_;  // r
  std::size_t hashes = 0;
  while (pos_ < text_.size() && text_[pos_] == '#') {
    ++hashes;
    ++pos_;
  }
  if (pos_ >= text_.size() || text_[pos_] != '"')
    return std::unexpected(error_at(start, LegacyErrorKind::MalformedString));
  ++pos_;
  const std::size_t body = pos_;
  for (;;) {
    const auto quote = text_.find('"', pos_);
    if (quote == std::string_view::npos) return std::unexpected(error_at(start, LegacyErrorKind::MalformedString));
    std::size_t k = 0;
    while (k < hashes && quote + 1 + k < text_.size() && text_[quote + 1 + k] == '#') ++k;
    if (k == hashes) {
      pos_ = quote + 1 + hashes;
      return text_.substr(body, quote - body);
    }
    pos_ = quote + 1;
  }
}

LegacyResult<std::string> LegacyTextReader::read_string() {
  KREV_TRY(skip_ws());
  const std::size_t n = text_.size();
  if (pos_ < n && text_[pos_] == '"') return scan_quoted(false);
  // `r#` can also start a raw identifier, so the quote behind the hashes decides.
  if (pos_ + 1 < n && text_[pos_] == 'r' && (text_[pos_ + 1] == '"' || text_[pos_ + 1] == '#')) {
    const std::size_t save = pos_;
    std::size_t p = pos_ + 1;
    while (p < n && text_[p] == '#') ++p;
    if (p < n && text_[p] == '"') {
      auto raw = KREV_TRY(scan_raw_string());
      return std::string(raw);
    }
    pos_ = save;
  }
  return std::unexpected(error(LegacyErrorKind::ExpectedValue, {}, "a string"));
}

// Notes the span of a string that was read, delimiters included, in bytes of the input. Whitespace
// is skipped first, since comments before the value would otherwise fall into the span and be
// blanked with it. Nothing is noted on failure or without a list.
LegacyResult<std::string> LegacyTextReader::read_secret_string() {
  KREV_TRY(skip_ws());
  const std::size_t begin = pos_;
  auto value = read_string();
  if (value && secret_spans_ != nullptr) secret_spans_->push_back({begin, pos_});
  return value;
}

LegacyResult<void> LegacyTextReader::scan_char_literal() {
  const std::size_t start = pos_;
  ++pos_;
  const std::size_t n = text_.size();
  if (pos_ >= n) return std::unexpected(error_at(start, LegacyErrorKind::MalformedString));
  // The closing quote is searched from two characters on, so in `'\''` the escaped quote is not
  // taken for the end.
  if (text_[pos_] == '\\') {
    // Reuse the string escapes on a one-character body.
    const auto close = text_.find('\'', pos_ + 2);
    if (close == std::string_view::npos) return std::unexpected(error_at(start, LegacyErrorKind::MalformedString));
    std::string body(1, '"');
    body.append(text_.substr(pos_, close - pos_)).push_back('"');
    auto sub = LegacyTextReader::create(body);
    if (!sub) return std::unexpected(error_at(start, LegacyErrorKind::MalformedEscape));
    auto decoded = sub->read_string();
    if (!decoded || decoded->empty() || decode_utf8(*decoded, 0).length != decoded->size()) {
      return std::unexpected(error_at(start, LegacyErrorKind::MalformedEscape));
    }
    pos_ = close + 1;
    return {};
  }
  const auto unit = decode_utf8(text_, pos_);
  if (unit.code_point == '\'') return std::unexpected(error_at(start, LegacyErrorKind::MalformedString));
  pos_ += unit.length;
  if (pos_ >= n || text_[pos_] != '\'') return std::unexpected(error_at(start, LegacyErrorKind::MalformedString));
  ++pos_;
  return {};
}

// Passes over one value that does not start with a bracket. pos_ must lie inside the text, as the
// first character is read without a test; skip_value sees to that. String and byte forms are
// tested before names, because `b` and `r` can start a name as well.
LegacyResult<void> LegacyTextReader::skip_scalar() {
  const std::size_t n = text_.size();
  const char ch = text_[pos_];
  if (ch == '"') {
    KREV_TRY(scan_quoted(false));
    return {};
  }
  if (ch == '\'') return scan_char_literal();
  if (ch == 'b' && pos_ + 1 < n && text_[pos_ + 1] == '\'') {
    KREV_TRY(scan_byte_literal());
    return {};
  }
  if (ch == 'b' && pos_ + 1 < n && text_[pos_ + 1] == '"') {
    ++pos_;
    KREV_TRY(scan_quoted(true));
    return {};
  }
  if (ch == 'r' && pos_ + 1 < n && (text_[pos_ + 1] == '"' || text_[pos_ + 1] == '#')) {
    std::size_t p = pos_ + 1;
    while (p < n && text_[p] == '#') ++p;
    if (p < n && text_[p] == '"') {
      KREV_TRY(scan_raw_string());
      return {};
    }
  }
  if (is_digit(ch) || ch == '+' || ch == '-') {
    KREV_TRY(scan_number());
    return {};
  }
  auto id = read_identifier();
  if (!id) return std::unexpected(error(LegacyErrorKind::ExpectedValue, {}, "a value"));
  return {};
}

// Passes over one value by moving between three steps: Value reads a scalar or opens a container,
// ElementStart begins an element or closes an empty container, Done handles what follows a
// finished value. For `[1, 2]` they run Value, ElementStart, Value, Done, ElementStart, Value,
// Done, and a last Done that finds no open container and returns.
LegacyResult<void> LegacyTextReader::skip_value() {
  // Iterative, so that the stack does not grow with the input's nesting; the budget bounds the open
  // containers. Each container takes one level and each element one more, as typed reads do.
  struct Open {
    char close;
    bool in_key;  // in a map: the value being read is the entry's key
  };
  enum class Step { Value, ElementStart, Done };
  std::vector<Open> open;
  const std::size_t n = text_.size();
  const unsigned budget_at_start = budget_;
  // Gives back the levels taken so far, so a failure does not shrink the budget for later reads.
  auto fail = [&](LegacyError err) -> LegacyResult<void> {
    budget_ = budget_at_start;
    return std::unexpected(std::move(err));
  };
  Step step = Step::Value;
  for (;;) {
    if (step == Step::Value) {
      auto c = peek();
      if (!c) return fail(c.error());
      if (pos_ >= n) return fail(error(LegacyErrorKind::ExpectedValue, {}, "a value"));
      bool opens = *c == '(' || *c == '[' || *c == '{';
      if (!opens) {
        const auto first = static_cast<unsigned char>(*c);
        const bool ident = is_ascii_ident_start(first) || first >= 0x80;
        if (auto ok = skip_scalar(); !ok) return fail(ok.error());
        // Only a word can own a bracket that follows it: `Some(1)` goes on as a container.
        if (ident) {
          // A name before `(...)`: a record, a variant with data or `Some`.
          auto next = peek();
          if (!next) return fail(next.error());
          opens = *next == '(' && pos_ < n;
        }
      }
      if (!opens) {
        step = Step::Done;
        continue;
      }
      const char o = text_[pos_++];
      // One level for the container and a second for each element's duration, so `[[1]]` takes
      // four at its deepest point.
      if (auto ok = enter(); !ok) return fail(ok.error());
      open.push_back({o == '(' ? ')' : o == '[' ? ']' : '}', false});
      step = Step::ElementStart;
    } else if (step == Step::ElementStart) {
      auto c = peek();
      if (!c) return fail(c.error());
      Open& top = open.back();
      // Reached with an empty container; after an element, the closing bracket is handled in the
      // Done step.
      if (*c == top.close && pos_ < n) {
        ++pos_;
        open.pop_back();
        leave();
        step = Step::Done;
        continue;
      }
      if (pos_ >= n) return fail(error(LegacyErrorKind::ExpectedCharacter, {}, std::string("`") + top.close + "`"));
      if (auto ok = enter(); !ok) return fail(ok.error());
      // A map element begins with its key, which is passed over as a value of its own before the
      // colon.
      if (top.close == '}') top.in_key = true;
      if (top.close == ')') {
        // A record entry `name: value` or a tuple element.
        const std::size_t save = pos_;
        // A word alone does not tell the two forms apart. In `(a: 1)` the colon marks a field name
        // and reading goes on at 1; in `(a, 1)` there is none, so the position goes back and `a`
        // is read as the value.
        bool field = false;
        if (auto id = read_identifier(); id) {
          auto colon = eat(':');
          if (!colon) return fail(colon.error());
          field = *colon;
        }
        if (!field) pos_ = save;
      }
      step = Step::Value;
    } else {
      if (open.empty()) return {};
      Open& top = open.back();
      // The key is done but the entry is not, so the element's level is kept for the value.
      if (top.in_key) {
        if (auto colon = expect(':'); !colon) return fail(colon.error());
        top.in_key = false;
        step = Step::Value;
        continue;
      }
      // Returns the finished element's level; the container's own is returned when it closes.
      leave();
      auto comma = eat(',');
      if (!comma) return fail(comma.error());
      auto c = peek();
      if (!c) return fail(c.error());
      // Tested after the optional comma, so `[1,]` closes like `[1]`.
      if (*c == top.close && pos_ < n) {
        ++pos_;
        open.pop_back();
        leave();
        continue;  // the container is a finished value of its parent
      }
      if (!*comma) {
        return fail(error(LegacyErrorKind::ExpectedCharacter, {}, std::string("`,` or `") + top.close + "`"));
      }
      step = Step::ElementStart;
    }
  }
}

// Whitespace and comments may follow the value; anything else is an error.
LegacyResult<void> LegacyTextReader::finish() {
  KREV_TRY(skip_ws());
  if (pos_ != text_.size()) return std::unexpected(error(LegacyErrorKind::TrailingCharacters));
  return {};
}

}  // namespace quillhaven::db::migrate_ron
