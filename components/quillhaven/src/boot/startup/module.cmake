# Start-up: the command line, display adapters, render mode and its configuration, the crash log and the
# start-up sequence.
qh_component(quillhaven-boot-startup
  SOURCES src/boot/startup/cli.cpp src/boot/startup/adapters.cpp src/boot/startup/render_mode.cpp src/boot/startup/render_config.cpp
          src/boot/startup/crash_log.cpp src/boot/startup/startup.cpp
  DEPS krev-core qh-platform quillhaven-hardening quillhaven-config-paths quillhaven-config-db quillhaven-util-version
       quillhaven-config-settings quillhaven-app-shell quillhaven-i18n quillhaven-state-task quillhaven-task-scan-directory quillhaven-state-discord-status
  PRIVATE_DEPS quillhaven-util-threads CLI11::CLI11 fmt::fmt spdlog::spdlog PNG::PNG)
qh_embed_files(quillhaven-boot-startup SYMBOL application_icon FILES ${CMAKE_CURRENT_SOURCE_DIR}/assets/icon.png)

qh_component_test(quillhaven-boot-startup-tests
  SOURCES tests/boot/startup/cli_test.cpp tests/boot/startup/adapters_test.cpp tests/boot/startup/render_mode_test.cpp
          tests/boot/startup/render_config_test.cpp tests/boot/startup/crash_log_test.cpp tests/boot/startup/startup_test.cpp
  DEPS quillhaven-boot-startup qh-platform quillhaven-config-tables spdlog::spdlog)
