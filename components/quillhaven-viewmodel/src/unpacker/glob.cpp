#include "quillhaven_viewmodel/unpacker/glob.hpp"

#include "krev_core/utf8.hpp"

#include <algorithm>
#include <optional>

namespace quillhaven_viewmodel::unpacker {
namespace {

using Token = GlobPattern::Token;

char32_t code_point_at(std::string_view text, std::size_t& pos) {
  const auto unit = krev_core::decode_utf8(text, pos);
  pos += unit.length;
  return unit.code_point;
}

bool in_class(const Token& token, char32_t c) {
  const bool found = std::ranges::any_of(token.ranges, [c](const auto& r) { return r.first <= c && c <= r.second; });
  return found != token.negated;
}

class Matcher {
 public:
  Matcher(const std::vector<Token>& tokens, std::string_view text)
      : tokens_(tokens), text_(text), memo_((tokens.size() + 1) * (text.size() + 1), kUnknown) {}

  bool run(std::size_t token, std::size_t pos) {
    char& seen = memo_[token * (text_.size() + 1) + pos];
    if (seen == kUnknown) seen = step(token, pos) ? kYes : kNo;
    return seen == kYes;
  }

 private:
  static constexpr char kUnknown = 0, kYes = 1, kNo = 2;

  // Single-character tokens are consumed in a loop, so only wildcards recurse: the depth stays the
  // pattern's wildcard count however long the text is.
  bool step(std::size_t token, std::size_t pos) {
    for (; token < tokens_.size(); ++token) {
      const Token& t = tokens_[token];
      switch (t.kind) {
        case Token::Kind::Literal:
          if (pos >= text_.size() || text_[pos] != t.byte) return false;
          ++pos;
          break;
        case Token::Kind::AnyChar:
        case Token::Kind::Class: {
          if (pos >= text_.size()) return false;
          const char32_t c = code_point_at(text_, pos);
          if (t.kind == Token::Kind::Class && !in_class(t, c)) return false;
          break;
        }
        case Token::Kind::AnyRun:
          for (std::size_t at = pos;; at += krev_core::decode_utf8(text_, at).length) {
            if (run(token + 1, at)) return true;
            if (at >= text_.size()) return false;
          }
        case Token::Kind::AnyDirs:
          // Nothing, or any run that ends with "/".
          if (run(token + 1, pos)) return true;
          for (std::size_t at = pos; at < text_.size(); ++at) {
            if (text_[at] == '/' && run(token + 1, at + 1)) return true;
          }
          return false;
      }
    }
    return pos == text_.size();
  }

  const std::vector<Token>& tokens_;
  std::string_view text_;
  std::vector<char> memo_;
};

// Without "**/" every wildcard is a plain "*", and the last "*" met is the only place to resume from:
// the classic backtracking walk, with no table and no recursion.
bool match_plain(const std::vector<Token>& tokens, std::string_view text) {
  std::size_t token = 0;
  std::size_t pos = 0;
  std::optional<std::pair<std::size_t, std::size_t>> resume;  // token after the last "*", text position
  while (pos < text.size() || token < tokens.size()) {
    if (token < tokens.size()) {
      const Token& t = tokens[token];
      if (t.kind == Token::Kind::AnyRun) {
        resume = std::pair{token + 1, pos};
        ++token;
        continue;
      }
      if (pos < text.size()) {
        std::size_t next = pos;
        bool ok = false;
        if (t.kind == Token::Kind::Literal) {
          ok = text[pos] == t.byte;
          next = pos + 1;
        } else {
          const char32_t c = code_point_at(text, next);
          ok = t.kind == Token::Kind::AnyChar || in_class(t, c);
        }
        if (ok) {
          ++token;
          pos = next;
          continue;
        }
      }
    }
    if (!resume || resume->second >= text.size()) return false;
    resume->second += krev_core::decode_utf8(text, resume->second).length;
    token = resume->first;
    pos = resume->second;
  }
  return true;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A pattern of literal segments joined by "*": the first segment is a prefix, the last a suffix and the
// others occur in order between them, each found leftmost. A "*" steps over whole characters, and
// every byte it can stop at begins a character or is no continuation byte, so a byte search finds the
// same positions as long as no segment after a "*" begins with a continuation byte (checked at compile).
bool match_segments(const std::vector<std::string>& segments, std::string_view text) {
  const std::string& first = segments.front();
  if (segments.size() == 1) return text == first;
  const std::string& last = segments.back();
  if (text.size() < first.size() + last.size() || !text.starts_with(first) || !text.ends_with(last)) return false;
  std::string_view middle = text.substr(first.size(), text.size() - first.size() - last.size());
  for (std::size_t i = 1; i + 1 < segments.size(); ++i) {
    const std::size_t at = middle.find(segments[i]);
    if (at == std::string_view::npos) return false;
    middle.remove_prefix(at + segments[i].size());
  }
  return true;
}

}  // namespace

std::expected<GlobPattern, std::string> GlobPattern::compile(std::string_view pattern) {
  GlobPattern out;
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const char c = pattern[pos];
    if (c == '*') {
      std::size_t run = 0;
      while (pos + run < pattern.size() && pattern[pos + run] == '*') ++run;
      if (run >= 3) return std::unexpected("wildcards are either regular `*` or recursive `**`");
      if (run == 2) {
        const bool starts = pos == 0 || pattern[pos - 1] == '/';
        const std::size_t after = pos + 2;
        if (!starts || (after < pattern.size() && pattern[after] != '/')) {
          return std::unexpected("recursive wildcards must form a single path component");
        }
        if (after < pattern.size()) {
          out.tokens_.push_back({Token::Kind::AnyDirs, 0, false, {}});
          pos = after + 1;  // the "/" belongs to the wildcard
        } else {
          out.tokens_.push_back({Token::Kind::AnyRun, 0, false, {}});
          pos = after;
        }
        continue;
      }
      out.tokens_.push_back({Token::Kind::AnyRun, 0, false, {}});
      ++pos;
    } else if (c == '?') {
      out.tokens_.push_back({Token::Kind::AnyChar, 0, false, {}});
      ++pos;
    } else if (c == '[') {
      Token token{Token::Kind::Class, 0, false, {}};
      std::size_t at = pos + 1;
      if (at < pattern.size() && pattern[at] == '!') {
        token.negated = true;
        ++at;
      }
      bool first = true;
      bool closed = false;
      while (at < pattern.size()) {
        if (pattern[at] == ']' && !first) {
          closed = true;
          ++at;
          break;
        }
        first = false;
        const char32_t low = code_point_at(pattern, at);
        char32_t high = low;
        if (at + 1 < pattern.size() && pattern[at] == '-' && pattern[at + 1] != ']') {
          ++at;
          high = code_point_at(pattern, at);
        }
        token.ranges.emplace_back(low, high);
      }
      if (!closed) return std::unexpected("unclosed character class");
      out.tokens_.push_back(std::move(token));
      pos = at;
    } else {
      out.tokens_.push_back({Token::Kind::Literal, c, false, {}});
      ++pos;
    }
  }
  out.has_any_dirs_ = std::ranges::any_of(out.tokens_, [](const Token& t) { return t.kind == Token::Kind::AnyDirs; });
  out.only_stars_ = true;
  out.segments_.emplace_back();
  for (const Token& t : out.tokens_) {
    if (t.kind == Token::Kind::Literal) {
      if (out.segments_.size() > 1 && out.segments_.back().empty() && is_continuation(t.byte)) out.only_stars_ = false;
      out.segments_.back() += t.byte;
    } else if (t.kind == Token::Kind::AnyRun) {
      out.segments_.emplace_back();
    } else {
      out.only_stars_ = false;
    }
  }
  if (!out.only_stars_) out.segments_.clear();
  return out;
}

bool GlobPattern::matches(std::string_view text) const {
  if (only_stars_) return match_segments(segments_, text);
  if (!has_any_dirs_) return match_plain(tokens_, text);
  return Matcher(tokens_, text).run(0, 0);
}

}  // namespace quillhaven_viewmodel::unpacker
