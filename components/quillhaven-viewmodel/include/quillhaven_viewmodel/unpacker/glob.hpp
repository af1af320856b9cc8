#pragma once
// Shell-style wildcard patterns for the unpacker's file filters: "*" any run of characters (also "/"
// and a leading "."), "?" one character, "[...]" a class ("[!...]" negated, "a-z" ranges), and "**" as
// a whole path component for any number of directories. Matching is case-sensitive.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven_viewmodel::unpacker {

class GlobPattern {
 public:
  // Fails on an unclosed "[", three or more "*" in a row, and "**" that is not a whole component.
  [[nodiscard]] static std::expected<GlobPattern, std::string> compile(std::string_view pattern);

  // Whether the whole text matches.
  bool matches(std::string_view text) const;

  struct Token {
    enum class Kind : std::uint8_t { Literal, AnyChar, AnyRun, AnyDirs, Class };
    Kind kind = Kind::Literal;
    char byte = 0;                                    // Literal
    bool negated = false;                             // Class
    std::vector<std::pair<char32_t, char32_t>> ranges;  // Class, inclusive
  };

 private:
  std::vector<Token> tokens_;
  bool has_any_dirs_ = false;
  // Set when the pattern is literal bytes and "*" only: the texts between the stars, matched by byte search.
  bool only_stars_ = false;
  std::vector<std::string> segments_;
};

}  // namespace quillhaven_viewmodel::unpacker
