#pragma once
// STAND-IN until text delivery lands (delete it with the change that installs the real
// delivery): no destination is probed and nothing is pasted.
#include <memory>

#include "actions/delivery.hpp"

namespace ax {

// The delivery part of the dictation context.
std::unique_ptr<actions::Delivery> install_dictation_delivery();

}  // namespace ax
