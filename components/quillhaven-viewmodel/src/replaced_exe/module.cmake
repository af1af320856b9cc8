qh_component(quillhaven-viewmodel-replaced-exe
  SOURCES src/replaced_exe/replaced_exe.cpp)

qh_component_test(quillhaven-viewmodel-replaced-exe-tests
  SOURCES tests/replaced_exe/replaced_exe_test.cpp
  DEPS quillhaven-viewmodel-replaced-exe krev-core)
