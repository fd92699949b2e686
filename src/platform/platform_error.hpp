#pragma once
// The error and result types every platform facility answers with.
#include <expected>

#include "utils/error.hpp"

namespace platform {

using PlatformError = utils::Error;

template <typename T>
using PResult = std::expected<T, PlatformError>;

}  // namespace platform
