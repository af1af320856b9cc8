qh_component(quillhaven-viewmodel-tracker-views
  SOURCES src/tracker_views/clans.cpp src/tracker_views/current_match.cpp src/tracker_views/history.cpp
          src/tracker_views/player_order.cpp
  DEPS quillhaven-viewmodel-player-tracker quillhaven-viewmodel-listing-row quillhaven-viewmodel-match-stats
       dovuzeruro-game-params krev-core
  PRIVATE_DEPS quillhaven-viewmodel-formatting spdlog::spdlog fmt::fmt)

qh_component_test(quillhaven-viewmodel-tracker-views-tests
  SOURCES tests/tracker_views/clans_test.cpp tests/tracker_views/current_match_test.cpp
          tests/tracker_views/history_test.cpp tests/tracker_views/player_order_test.cpp
  DEPS quillhaven-viewmodel-tracker-views quillhaven-i18n qh-test-log)
if(TARGET quillhaven-viewmodel-tracker-views-tests)
  target_compile_definitions(quillhaven-viewmodel-tracker-views-tests PRIVATE
    PLAYER_ORDER_REFERENCE="${CMAKE_CURRENT_SOURCE_DIR}/tests/tracker_views/player_order_ref.py")
endif()
