// Json - JSON string literals, the form of every text in an event line and of a quoted word
// in a script.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kb {

// A JSON string literal of UTF-8 text, quotes included: "a\\b \"c\"". Control characters
// are escaped (\n, \r, \t, else \u00XX); every other byte goes as it is.
std::string JsonQuote(std::string_view utf8);
// The same, or `none` without quotes where there is no text (a null pointer).
std::string JsonQuoteOrNone(const std::optional<std::string>& utf8);
// Reads the JSON string literal that starts at s[i] (a quote) into out as UTF-8; i ends after
// the closing quote. False with a reason in error when the literal is malformed.
bool ReadJsonString(const std::string& s, size_t& i, std::string& out, std::string& error);

}  // namespace kb
