// libFuzzer target: the pasted Twitch credential text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quillhaven_viewmodel/twitch_token/twitch_token.hpp"

// Parses the raw bytes as a token and also renders the error text when they are rejected.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto token =
      quillhaven_viewmodel::twitch_token::Token::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  // error() may be read only when no token is held.
  if (!token) (void)token.error().to_string();
  return 0;
}
