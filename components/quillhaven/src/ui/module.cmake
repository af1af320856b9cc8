# Types of the tabs: statistics, mod manager, player tracker.
qh_header_component(quillhaven-ui DEPS quillhaven-util quillhaven-config-paths quillhaven-viewmodel)
