# Forwards to the quillhaven-i18n component until every user names it.
qh_header_component(quillhaven-util-i18n DEPS quillhaven-i18n)
