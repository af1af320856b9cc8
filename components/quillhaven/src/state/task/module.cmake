# Background tasks, the messages their jobs send back, their status lines, and the small rules their
# results pass through.
qh_component(quillhaven-state-task
  SOURCES src/state/task/text_join.cpp src/state/task/background_task_result.cpp src/state/task/background_task.cpp
          src/state/task/save_task.cpp
  DEPS krev-core quillhaven-util-ui-channel quillhaven-util-threads quillhaven-util-error quillhaven-config-index
       quillhaven-i18n)

qh_component_test(quillhaven-state-task-tests
  SOURCES tests/state/task/text_join_test.cpp tests/state/task/live_roster_test.cpp tests/state/task/background_task_result_test.cpp
          tests/state/task/background_task_test.cpp tests/state/task/save_status_test.cpp
  DEPS quillhaven-state-task quillhaven-i18n)
