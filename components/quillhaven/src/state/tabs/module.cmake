# Types of the tabs: their kinds (AppTab), statistics and the mod manager.
qh_header_component(quillhaven-state-tabs DEPS quillhaven-util-threads quillhaven-config-settings)
