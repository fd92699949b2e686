#include "lib/app_emitter.hpp"

#include <memory>
#include <string>

#include "framework/app.hpp"
#include "settings/commands.hpp"

namespace lib {

namespace {

class AppEmitter final : public settings::Emitter {
 public:
  explicit AppEmitter(framework::App& app) : app_(app) {}
  utils::Result<void> emit(std::string_view event, std::string_view payload) override {
    return app_.emit(std::string(event), std::string(payload));
  }

 private:
  framework::App& app_;
};

}  // namespace

settings::Emitter& app_emitter(framework::App& app) {
  if (auto emitter = app.state().try_get<AppEmitter>()) return *emitter;
  // Two first callers may race; the container keeps the first emitter for both.
  app.state().manage(std::make_shared<AppEmitter>(app));
  return *app.state().try_get<AppEmitter>();
}

}  // namespace lib
