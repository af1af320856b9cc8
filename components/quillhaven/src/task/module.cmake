# Background tasks, the messages their jobs send back, their status lines, and the small rules their
# results pass through.
qh_component(quillhaven-task
  SOURCES src/task/text_join.cpp src/task/background_task_result.cpp src/task/background_task.cpp
  DEPS krev-core quillhaven-ui-channel quillhaven-util quillhaven-error quillhaven-config-index
  PRIVATE_DEPS quillhaven-i18n)

qh_component_test(quillhaven-task-tests
  SOURCES tests/task/text_join_test.cpp tests/task/live_roster_test.cpp tests/task/background_task_result_test.cpp
          tests/task/background_task_test.cpp
  DEPS quillhaven-task quillhaven-i18n)
