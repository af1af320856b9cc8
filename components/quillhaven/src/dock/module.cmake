# The dock layer's layout model (tabs in split nodes on surfaces); no GUI code.
qh_header_component(quillhaven-dock)
