# The per-frame logic's own steps: frame start and shortcuts, configuration checks, end of frame, the
# exit save, and the main window's panels. Steps of other features are handed in as ports.
qh_component(quillhaven-frame
  SOURCES src/frame/frame_start.cpp src/frame/config_checks.cpp src/frame/end_of_frame.cpp src/frame/exit_save.cpp
          src/frame/main_panels.cpp
  DEPS quillhaven-tab-state quillhaven-ui-memory quillhaven-config-settings
  PRIVATE_DEPS quillhaven-i18n qh_imgui spdlog::spdlog)

qh_component_test(quillhaven-frame-tests
  SOURCES tests/frame/frame_start_test.cpp tests/frame/config_checks_test.cpp tests/frame/end_of_frame_test.cpp
          tests/frame/exit_save_test.cpp tests/frame/app_frame_test.cpp tests/frame/app_wiring_test.cpp
          tests/frame/app_hooks_test.cpp
  DEPS quillhaven-frame quillhaven-shell quillhaven-app-services krev-replay-insights-expected-values quillhaven-i18n
       qh_imgui spdlog::spdlog)
