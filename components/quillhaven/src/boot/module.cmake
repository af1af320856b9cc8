# The scan-directory task alone: the workspace loads start it, and they sit below the shell that the
# rest of boot starts.
qh_component(quillhaven-boot-scan
  SOURCES src/boot/scan_directory.cpp
  DEPS quillhaven-task quillhaven-ui-channel quillhaven-config-db
  PRIVATE_DEPS quillhaven-util)

qh_component(quillhaven-boot
  SOURCES src/boot/cli.cpp src/boot/adapters.cpp src/boot/render_mode.cpp src/boot/render_config.cpp
          src/boot/crash_log.cpp src/boot/discord_status.cpp src/boot/startup.cpp
  DEPS krev-core qh-platform quillhaven-hardening quillhaven-config-paths quillhaven-config-db quillhaven-version
       quillhaven-config-settings quillhaven-shell quillhaven-i18n quillhaven-task quillhaven-boot-scan
  PRIVATE_DEPS quillhaven-util CLI11::CLI11 fmt::fmt spdlog::spdlog PNG::PNG)
qh_embed_files(quillhaven-boot SYMBOL application_icon FILES ${CMAKE_CURRENT_SOURCE_DIR}/assets/icon.png)

qh_component_test(quillhaven-boot-tests
  SOURCES tests/boot/cli_test.cpp tests/boot/adapters_test.cpp tests/boot/render_mode_test.cpp
          tests/boot/render_config_test.cpp tests/boot/crash_log_test.cpp tests/boot/startup_test.cpp
          tests/boot/discord_status_test.cpp tests/boot/scan_directory_test.cpp
  DEPS quillhaven-boot qh-platform quillhaven-config-tables spdlog::spdlog)
