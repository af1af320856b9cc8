# Background tasks, the messages their jobs send back, and the small rules their results pass through.
qh_component(quillhaven-task
  SOURCES src/task/text_join.cpp src/task/background_task_result.cpp
  DEPS krev-core quillhaven-ui-channel quillhaven-error quillhaven-config-index)

qh_component_test(quillhaven-task-tests
  SOURCES tests/task/text_join_test.cpp tests/task/live_roster_test.cpp tests/task/background_task_result_test.cpp
  DEPS quillhaven-task)
