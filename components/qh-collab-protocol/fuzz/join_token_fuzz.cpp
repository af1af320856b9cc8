// A join token typed or pasted by a user. A token that parses must encode to a text that parses back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qh_collab_protocol/protocol/token.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qh_collab_protocol::protocol::SessionToken;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto token = SessionToken::parse(text)) {
    auto again = SessionToken::parse(token->encode());
    if (!again || !(*again == *token)) std::abort();
  }
  return 0;
}
