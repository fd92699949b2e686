#pragma once
// The JSON value types. Include this (not <nlohmann/json.hpp>) in headers; .cpp files
// that build or inspect values include <nlohmann/json.hpp> themselves.
// Parse with json::parse, read with json/read.hpp and write with json::dump: nlohmann's own
// parse, get<T> and dump throw (dump on invalid UTF-8 from the OS) and word errors differently.
// The module's namespace is `json`, so never write `using json = nlohmann::json;`.
#include <nlohmann/json_fwd.hpp>

namespace json {

using Value = nlohmann::json;                 // objects keep their keys in ascending byte order
using OrderedValue = nlohmann::ordered_json;  // objects keep their keys in insertion order

}  // namespace json
