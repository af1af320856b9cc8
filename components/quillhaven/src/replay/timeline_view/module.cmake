# The battle's timeline panel, which the replay inspector and the renderer window both show, with the theme
# colours of the inspector's panels and the file port through which panels save what the user asks for.
qh_component(quillhaven-replay-timeline-view
  SOURCES src/replay/timeline_view/file_port.cpp src/replay/timeline_view/palette.cpp
          src/replay/timeline_view/timeline_view.cpp
  DEPS quillhaven-task-replay-parser quillhaven-task-timeline quillhaven-state-ui-memory quillhaven-state-tab-state
       krev-replay-insights-timeline qh_imgui
  PRIVATE_DEPS quillhaven-app-menus quillhaven-i18n dovuzeruro-game-params krev-core spdlog::spdlog)
