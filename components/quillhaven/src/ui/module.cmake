# Types of the tabs: statistics, mod manager, replay inspector sort.
qh_header_component(quillhaven-ui DEPS quillhaven-util quillhaven-config-paths)
