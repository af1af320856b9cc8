# The GUI's temporary memory: requests taken once, window flags, filters and tree states.
qh_component(quillhaven-ui-memory
  SOURCES src/ui_memory/ui_memory.cpp
  DEPS quillhaven-task)

qh_component_test(quillhaven-ui-memory-tests
  SOURCES tests/ui_memory/ui_memory_test.cpp
  DEPS quillhaven-ui-memory)
