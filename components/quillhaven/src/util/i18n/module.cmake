qh_component(quillhaven-util-i18n
  SOURCES src/util/i18n/translations.cpp
  DEPS krev-core qh-platform
  PRIVATE_DEPS PkgConfig::TOMLPP)
# Every language's catalogue that exists is built in; the back end leaves out the missing ones.
file(GLOB QH_CATALOGUES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/util/i18n/catalogues/*.toml)
list(SORT QH_CATALOGUES)
qh_embed_files(quillhaven-util-i18n SYMBOL builtin_catalogues FILES ${QH_CATALOGUES})

qh_component_test(quillhaven-util-i18n-tests
  SOURCES tests/util/i18n/translations_test.cpp
  DEPS quillhaven-util-i18n)
if(QH_BUILD_TESTS)
  add_test(NAME quillhaven-i18n-catalogues
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/util/i18n/check_catalogues.py)
  add_test(NAME quillhaven-i18n-catalogue-check-tests
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/util/i18n/check_catalogues_test.py)
endif()
