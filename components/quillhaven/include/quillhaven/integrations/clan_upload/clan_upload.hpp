#pragma once
// The clan upload of a finished battle and the one poster of JSON documents to the group server.

namespace quillhaven::integrations::clan_upload {}  // namespace quillhaven::integrations::clan_upload
