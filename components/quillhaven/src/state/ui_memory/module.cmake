# The GUI's temporary memory: requests taken once, window flags, filters and tree states.
qh_component(quillhaven-state-ui-memory
  SOURCES src/state/ui_memory/ui_memory.cpp
  DEPS quillhaven-state-task)

qh_component_test(quillhaven-state-ui-memory-tests
  SOURCES tests/state/ui_memory/ui_memory_test.cpp
  DEPS quillhaven-state-ui-memory)
