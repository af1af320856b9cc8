// libFuzzer target: a file-name pattern and a text (split at the first NUL byte). The pattern matches or
// not without a fault, and a pattern of literal bytes and single stars agrees with stepping the stars one
// character at a time; snippets of any range of the text are one line.
#include "krev_core/utf8.hpp"
#include "quillhaven_viewmodel/unpacker/glob.hpp"
#include "quillhaven_viewmodel/unpacker/search.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// Whether pattern[i..] matches text[j..], for every i and j, from the ends backwards.
bool stars_match(std::string_view pattern, std::string_view text) {
  const std::size_t width = text.size() + 1;
  std::vector<char> reach((pattern.size() + 1) * width, 0);
  reach[pattern.size() * width + text.size()] = 1;
  for (std::size_t i = pattern.size(); i-- > 0;) {
    for (std::size_t j = text.size() + 1; j-- > 0;) {
      bool ok = false;
      if (pattern[i] == '*') {
        ok = reach[(i + 1) * width + j] != 0 ||
             (j < text.size() && reach[i * width + j + krev_core::decode_utf8(text, j).length] != 0);
      } else {
        ok = j < text.size() && text[j] == pattern[i] && reach[(i + 1) * width + j + 1] != 0;
      }
      reach[i * width + j] = ok ? 1 : 0;
    }
  }
  return reach[0] != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillhaven_viewmodel::unpacker;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view pattern = input.substr(0, split);
  const std::string_view text = split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);

  if (const auto compiled = GlobPattern::compile(pattern)) {
    const bool matched = compiled->matches(text);
    const bool stars_only = pattern.find_first_of("?[") == std::string_view::npos &&
                            pattern.find("**") == std::string_view::npos && pattern.size() <= 64 && text.size() <= 256;
    if (stars_only && matched != stars_match(pattern, text)) __builtin_trap();
  }

  // The pattern's first bytes choose the range and the context.
  const auto pick = [&](std::size_t k) { return k < pattern.size() ? static_cast<unsigned char>(pattern[k]) : 0U; };
  std::size_t start = text.empty() ? 0 : pick(0) * text.size() / 256;
  std::size_t end = text.empty() ? 0 : pick(1) * text.size() / 256;
  if (start > end) std::swap(start, end);
  const std::size_t context = pick(2) % 64;
  for (const std::string& snippet :
       {search_match_snippet(text, start, end, context), search_match_snippet(text, false, start, end, context)}) {
    if (snippet.find_first_of("\r\n") != std::string::npos) __builtin_trap();
  }
  return 0;
}
