#pragma once
// The reader of the legacy text notation that old versions used for `app.ron`: a cursor over one
// text with the extensions it enables, a nesting budget and the lexical readers every record reader
// shares. Errors carry a kind, the names they concern and a line/column, never a value's text.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::db::migrate_ron {

enum class LegacyErrorKind {
  ExpectedCharacter,  // detail: the character or token that was expected
  ExpectedValue,      // detail: the form that was expected ("a boolean", "a record", ...)
  WrongRecordName,    // names: expected, found
  MissingRecordName,  // names: record
  DuplicateField,     // names: field, record
  MissingField,       // names: field, record
  UnknownVariant,     // names: found, then every valid variant
  IntegerOutOfRange,  // detail: the target type
  MalformedNumber,
  MalformedString,
  MalformedEscape,
  MalformedIdentifier,
  MalformedComment,  // a lone `/`
  UnclosedComment,
  MalformedAttribute,
  UnknownExtension,  // names: the extension name
  NestingTooDeep,
  TrailingCharacters,
  InvalidUtf8,
  MalformedInstant,
};

struct LegacyError {
  LegacyErrorKind kind{};
  std::vector<std::string> names;
  std::string detail;      // fixed text chosen by the reader, never copied from the input
  std::size_t line = 0;    // 1-based
  std::size_t column = 0;  // 1-based, in characters

  // "duplicate field `output_dir` in `LegacyTabState` at line 1, column 22"
  std::string to_string() const;
};

std::string_view to_string(LegacyErrorKind kind);

template <class T>
using LegacyResult = std::expected<T, LegacyError>;

enum class LegacyExtension : std::uint8_t {
  UnwrapNewtypes = 1,
  ImplicitSome = 2,
  UnwrapVariantNewtypes = 4,
  ExplicitStructNames = 8,
};

struct LegacyReadOptions {
  std::uint8_t extensions = 0;  // LegacyExtension bits enabled in advance; the program enables none
  // Every container takes one level and every value read inside a container takes one more, so a
  // budget of 128 admits 64 nested lists. Nothing in a real file comes near it.
  unsigned nesting_budget = 128;
};

// How a record reader finds the record's start.
enum class RecordEntry {
  Named,      // an optional record name, then `(`
  AfterName,  // the caller read the name; `(` follows
  Unwrapped,  // inside `Some(...)` or a variant under unwrap_variant_newtypes: no name, no parentheses
};

// A parsed integer literal before it is fitted into a field's type.
struct LegacyInteger {
  bool negative = false;
  std::uint64_t magnitude = 0;
};

// A byte range of the reader's text.
struct TextSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

class LegacyTextReader {
 public:
  // Validates the text as UTF-8 and reads the attributes at its start.
  [[nodiscard]] static LegacyResult<LegacyTextReader> create(std::string_view text, LegacyReadOptions options = {});

  bool has(LegacyExtension ext) const { return (extensions_ & static_cast<std::uint8_t>(ext)) != 0; }
  std::size_t offset() const { return pos_; }
  std::string_view text() const { return text_; }
  unsigned nesting_left() const { return budget_; }

  // Whitespace and comments.
  [[nodiscard]] LegacyResult<void> skip_ws();
  // Skips whitespace, then reports the next character without consuming it ('\0' at the end).
  [[nodiscard]] LegacyResult<char> peek();
  // Skips whitespace, then consumes `c` when it follows.
  [[nodiscard]] LegacyResult<bool> eat(char c);
  // Skips whitespace, then requires `c`.
  [[nodiscard]] LegacyResult<void> expect(char c);

  // Skips whitespace, then reads an identifier (the part after `r#` for a raw one).
  [[nodiscard]] LegacyResult<std::string_view> read_identifier();
  // Like read_identifier, but consumes nothing and returns none when no identifier follows.
  [[nodiscard]] LegacyResult<std::optional<std::string_view>> peek_identifier();

  [[nodiscard]] LegacyResult<bool> read_bool();
  [[nodiscard]] LegacyResult<LegacyInteger> read_integer();
  [[nodiscard]] LegacyResult<std::uint64_t> read_u64();
  [[nodiscard]] LegacyResult<std::uint32_t> read_u32();
  [[nodiscard]] LegacyResult<std::int64_t> read_i64();
  [[nodiscard]] LegacyResult<std::int32_t> read_i32();
  [[nodiscard]] LegacyResult<double> read_f64();
  // Rounded once, straight from the decimal text; going through double could round twice.
  [[nodiscard]] LegacyResult<float> read_f32();
  [[nodiscard]] LegacyResult<std::string> read_string();
  // A string that holds a credential; its span is noted when tracking is on.
  [[nodiscard]] LegacyResult<std::string> read_secret_string();
  void track_secrets(std::vector<TextSpan>* spans) { secret_spans_ = spans; }

  // Reads and discards one well-formed value of any form.
  [[nodiscard]] LegacyResult<void> skip_value();
  // Requires that only whitespace and comments follow.
  [[nodiscard]] LegacyResult<void> finish();

  // Takes one nesting level; give it back with leave().
  [[nodiscard]] LegacyResult<void> enter();
  void leave() { ++budget_; }

  // An error at the current position.
  LegacyError error(LegacyErrorKind kind, std::vector<std::string> names = {}, std::string detail = {}) const;
  LegacyError error_at(std::size_t offset, LegacyErrorKind kind, std::vector<std::string> names = {},
                       std::string detail = {}) const;

 private:
  LegacyTextReader(std::string_view text, LegacyReadOptions options)
      : text_(text), extensions_(options.extensions), budget_(options.nesting_budget) {}

  [[nodiscard]] LegacyResult<void> read_attributes();
  std::optional<std::string_view> scan_identifier();
  [[nodiscard]] LegacyResult<void> skip_scalar();
  [[nodiscard]] LegacyResult<std::string> scan_quoted(bool byte_string);
  [[nodiscard]] LegacyResult<std::string_view> scan_raw_string();
  [[nodiscard]] LegacyResult<void> scan_char_literal();
  [[nodiscard]] LegacyResult<std::uint8_t> scan_byte_literal();
  // Scans a number token; fills `integer` when it is an integer, `is_float` otherwise.
  struct NumberToken;
  [[nodiscard]] LegacyResult<NumberToken> scan_number();
  template <class F>
  LegacyResult<F> read_float();

  std::string_view text_;
  std::size_t pos_ = 0;
  std::uint8_t extensions_ = 0;
  unsigned budget_ = 128;
  std::vector<TextSpan>* secret_spans_ = nullptr;
  struct Mark {
    std::size_t offset = 0;
    std::size_t line = 1;
    std::size_t column = 1;
  };
  mutable Mark mark_;  // the last position whose line and column were counted
};

// Name lists for errors that list the valid variants.
LegacyError unknown_variant(const LegacyTextReader& reader, std::size_t at, std::string_view found,
                            std::span<const std::string_view> variants);

}  // namespace quillhaven::db::migrate_ron
