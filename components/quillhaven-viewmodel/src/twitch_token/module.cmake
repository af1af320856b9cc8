qh_component(quillhaven-viewmodel-twitch-token
  SOURCES src/twitch_token/twitch_token.cpp)

qh_component_test(quillhaven-viewmodel-twitch-token-tests
  SOURCES tests/twitch_token/twitch_token_test.cpp
  DEPS quillhaven-viewmodel-twitch-token)

qh_fuzz_target(twitch_token SOURCES fuzz/twitch_token_fuzz.cpp DEPS quillhaven-viewmodel-twitch-token)
