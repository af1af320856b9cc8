qh_component(qh-collab-ui-interaction
  SOURCES src/interaction/interaction.cpp src/interaction/zoom.cpp src/interaction/palette_choices.cpp
          src/interaction/palette.cpp src/interaction/pointer_imgui.cpp
  DEPS qh-collab-ui-types qh-collab-ui-rendering
  PRIVATE_DEPS qh_imgui krev-core fmt::fmt quillhaven-i18n)

qh_component_test(qh-collab-ui-interaction-tests
  SOURCES tests/interaction/interaction_test.cpp tests/interaction/zoom_test.cpp
          tests/interaction/palette_test.cpp tests/interaction/palette_imgui_test.cpp
          tests/interaction/pointer_imgui_test.cpp
  DEPS qh-collab-ui-interaction qh_imgui quillhaven-i18n)
