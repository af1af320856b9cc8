# The mod manager tab's panes: category filters, the mod table and the selected mod's details.
qh_component(quillhaven-mod-manager
  SOURCES src/mod_manager/mod_manager.cpp
  DEPS quillhaven-ui quillhaven-ui-channel quillhaven-util
  PRIVATE_DEPS quillhaven-main-tabs quillhaven-menus quillhaven-i18n krev-core qh_imgui spdlog::spdlog)

qh_component_test(quillhaven-mod-manager-tests
  SOURCES tests/mod_manager/mod_manager_test.cpp
  DEPS quillhaven-mod-manager quillhaven-main-tabs quillhaven-i18n krev-core qh_imgui)
