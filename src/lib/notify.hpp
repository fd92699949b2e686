#pragma once
// System notifications from anywhere in the app.
#include <string>

namespace framework {
class App;
}

namespace lib {

// Posts `body` under the product's Thai title, whatever the interface language. A
// failure is logged, never reported. Any thread.
void notify(framework::App& app, const std::string& body);

}  // namespace lib
