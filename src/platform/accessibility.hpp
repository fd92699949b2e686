#pragma once
// The accessibility interface of the desktop: trust, the system-wide and per-application
// elements, attribute reads and writes, settable checks, owning pids and the messaging
// time-out. Any thread; every call is bounded by the element's messaging time-out.
#include <cstdint>
#include <expected>
#include <string>
#include <variant>

namespace platform {

// The system's accessibility error codes, numbered as the system numbers them.
enum class AxError : int {
  Failure = -25200,
  IllegalArgument = -25201,
  InvalidElement = -25202,
  CannotComplete = -25204,
  AttributeUnsupported = -25205,
  NotImplemented = -25208,
  ApiDisabled = -25211,
  NoValue = -25212,
};

// An element reference; 0 is the null reference. Two references compare equal when they
// name the same element.
struct AxElement {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const AxElement&) const = default;
};

// A range value (location and length in UTF-16 units) as the system reports it.
struct AxRange {
  std::int64_t location = 0;
  std::int64_t length = 0;
};

// An attribute's value: monostate when the read succeeded with a null value; `double`
// for numbers; any other kind of value (such as a point) is `AxOther`.
struct AxOther {};
using AxValue = std::variant<std::monostate, std::string, bool, double, AxRange, AxElement, AxOther>;

template <typename T>
using AxResult = std::expected<T, AxError>;

class Accessibility {
 public:
  virtual ~Accessibility() = default;
  virtual bool trusted() const = 0;
  virtual AxElement system_wide() = 0;
  virtual AxElement application(int pid) = 0;
  virtual void set_messaging_timeout(AxElement element, double seconds) = 0;
  [[nodiscard]] virtual AxResult<AxValue> attribute(AxElement element, const std::string& name) = 0;
  [[nodiscard]] virtual AxResult<bool> is_settable(AxElement element, const std::string& name) = 0;
  [[nodiscard]] virtual AxResult<void> set_bool(AxElement element, const std::string& name, bool value) = 0;
  [[nodiscard]] virtual AxResult<int> pid(AxElement element) = 0;
};

}  // namespace platform
