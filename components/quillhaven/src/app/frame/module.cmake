# The per-frame logic's own steps: frame start and shortcuts, configuration checks, end of frame, the
# exit save, and the main window's panels. Steps of other features are handed in as ports.
qh_component(quillhaven-app-frame
  SOURCES src/app/frame/frame_start.cpp src/app/frame/config_checks.cpp src/app/frame/end_of_frame.cpp src/app/frame/exit_save.cpp
          src/app/frame/main_panels.cpp src/app/frame/screen_bounds.cpp
  DEPS quillhaven-state-tab-state quillhaven-state-ui-memory quillhaven-config-settings
  PRIVATE_DEPS quillhaven-i18n qh_imgui spdlog::spdlog)

qh_component_test(quillhaven-app-frame-tests
  SOURCES tests/app/frame/frame_start_test.cpp tests/app/frame/config_checks_test.cpp tests/app/frame/end_of_frame_test.cpp
          tests/app/frame/exit_save_test.cpp tests/app/frame/app_frame_test.cpp tests/app/frame/app_wiring_test.cpp
          tests/app/frame/app_hooks_test.cpp
  DEPS quillhaven-app-frame quillhaven-app-shell quillhaven-armor-common-armor-viewer-state quillhaven-boot-wiring krev-replay-insights-expected-values quillhaven-i18n
       qh_imgui spdlog::spdlog)
