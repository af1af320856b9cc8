// libFuzzer target: the Twitch API's answers (token validation, user lookup, chatters page).
#include "quillhaven/task/twitch/twitch_api.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace quillhaven::task::twitch;
  (void)parse_validation_answer(text, "token", std::chrono::system_clock::time_point{});
  (void)parse_users_answer(text);
  (void)parse_chatters_answer(text);
  (void)token_may_travel_to(text);
  return 0;
}
