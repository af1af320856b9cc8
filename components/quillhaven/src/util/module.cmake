# Shared, lock-guarded holders.
qh_header_component(quillhaven-util)
