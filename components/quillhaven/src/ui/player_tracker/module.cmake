# The player tracker tab's row animations.
qh_component(quillhaven-ui-player-tracker
  SOURCES src/ui/player_tracker/row_fades.cpp
  DEPS quillhaven-viewmodel-tracker-views qh_imgui)

qh_component_test(quillhaven-ui-player-tracker-tests
  SOURCES tests/ui/player_tracker/row_fades_test.cpp
  DEPS quillhaven-ui-player-tracker qh_imgui)
