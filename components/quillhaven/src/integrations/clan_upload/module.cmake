# The clan upload of a finished battle and the one poster of JSON documents to the group server.
qh_component(quillhaven-integrations-clan-upload
  SOURCES src/integrations/clan_upload/clan_upload.cpp)
