// Building the URLs the engine requests from outside text.
//
// Query values (client identifier, versions, result codes) and the file names joined to a
// mirror's base URL come from the configuration, the system and the service. Put into a URL
// as they are, a space, '&', '#' or '?' in one of them would break the request or smuggle in
// parameters, so every character that cannot stand in a URL as it is gets percent-encoded
// from its UTF-8 bytes. Letters, digits, '-', '.', '_' and '~' are kept, so the values the
// service usually sees (codes, dotted versions, hex digests) go out byte for byte.
#pragma once

#include <string>
#include <string_view>

// The text with everything but letters, digits, '-', '.', '_' and '~' percent-encoded
// (upper-case hex of the UTF-8 bytes).
std::u16string PercentEncode(std::u16string_view text);

// "<base>/<name>", with the name's '\' separators turned into '/' and each of its path
// segments percent-encoded. The base is the mirror's URL as configured and is left alone.
std::u16string MirrorFileUrl(std::u16string_view baseUrl, std::u16string_view fileName);
