// The customer.media.volume text of a volume, as messages and reports show it.
#pragma once

// "%.*s.%.*s.%.*s" of customer-id (4), media-id (4) and volume-id (10), or the bare volume-id when
// both customer-id and media-id are empty or ZEPHUNQUALIFIEDVOLUME is set. The fields need not be
// terminated. The text lives in a buffer that the next call overwrites.
const char* ZEPH10Volume_Identity(const char* customerId, const char* mediaId, const char* volumeId);
