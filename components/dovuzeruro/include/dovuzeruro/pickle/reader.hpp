#pragma once
// The data-only pickle reader: protocols 0 to 5 as CPython writes them. Class references and the
// opcodes that would build an object give inert `Object` records; nothing is imported or called.
// Depth and sizes are limited, and a cyclic structure is rejected (never leaked). Every text of the
// tree is well-formed UTF-8.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "dovuzeruro/pickle/value.hpp"

namespace dovuzeruro::pickle {

enum class ErrorCode : std::uint8_t {
  Truncated,
  UnknownOpcode,
  UnsupportedProtocol,
  Unsupported,  // persistent ids, extension codes, out-of-band buffers
  StackUnderflow,
  MarkMissing,
  BadLine,
  MemoMissing,
  Unhashable,
  BadOperand,
  TooDeep,
  TooLarge,
  Cycle,
  TrailingBytes,
  InvalidUtf8,  // in a text, or in a byte string read as text
};

struct Error {
  ErrorCode code;
  std::uint64_t offset = 0;  // of the opcode or byte at fault
  std::string detail;

  std::string to_string() const;
};

struct ReadOptions {
  // Python 2 byte strings (STRING, BINSTRING, SHORT_BINSTRING) are read as text, under the rules
  // of the text opcodes; otherwise they stay bytes.
  bool decode_strings = true;
  // Containers nested deeper than this are rejected; walks over the tree may recurse this deep.
  std::size_t max_depth = 256;
  // Number of values the stack machine may create (each needs at least one input byte anyway).
  std::size_t max_values = std::size_t{1} << 28;
};

struct Prefix {
  ValuePtr value;
  std::size_t consumed = 0;  // bytes up to and including STOP
};

// Reads one pickle from the start of `data`; bytes after STOP are left alone.
[[nodiscard]] std::expected<Prefix, Error> read_prefix(std::span<const std::uint8_t> data,
                                                       const ReadOptions& options = {});

// Reads one pickle that must fill `data` exactly.
[[nodiscard]] std::expected<ValuePtr, Error> read(std::span<const std::uint8_t> data, const ReadOptions& options = {});

}  // namespace dovuzeruro::pickle
