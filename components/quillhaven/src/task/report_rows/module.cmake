# The player rows of a parsed battle as the replay parser builds them for its display report: the row model,
# the icon file cache and the damage hover texts. The results table draws them.
qh_component(quillhaven-task-damage-texts
  SOURCES src/task/report_rows/damage_texts.cpp
  DEPS krev-replay-insights-battle-report krev-replays dovuzeruro-rpc
  PRIVATE_DEPS quillhaven-viewmodel-breakdown quillhaven-viewmodel-formatting krev-core)

qh_component(quillhaven-task-report-rows
  SOURCES src/task/report_rows/row_model.cpp src/task/report_rows/icon_cache.cpp src/task/report_rows/skill_remarks.cpp
  DEPS quillhaven-data-game-data quillhaven-config-settings krev-replay-insights-battle-report
       krev-replay-insights-expected-values krev-battle-world-report dovuzeruro-game-params krev-core
       nlohmann_json::nlohmann_json
  PRIVATE_DEPS quillhaven-task-damage-texts quillhaven-viewmodel-breakdown quillhaven-viewmodel-formatting
       quillhaven-i18n krev-replay-insights-fire-chance-analysis fmt::fmt)
