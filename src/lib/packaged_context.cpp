#include "lib/packaged_context.hpp"

#include "lib/placeholder_pages.hpp"

namespace lib {

framework::Context build_context() {
  framework::Context context;
  context.assets = placeholder_assets();
  return context;
}

}  // namespace lib
