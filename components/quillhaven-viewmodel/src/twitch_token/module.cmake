qh_component(quillhaven-viewmodel-twitch-token
  SOURCES src/twitch_token/twitch_token.cpp)

qh_component_test(quillhaven-viewmodel-twitch-token-tests
  SOURCES tests/twitch_token/twitch_token_test.cpp
  DEPS quillhaven-viewmodel-twitch-token)
