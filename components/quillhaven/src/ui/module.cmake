# Types of the tabs: statistics and the mod manager.
qh_header_component(quillhaven-ui DEPS quillhaven-util quillhaven-config-settings)
