#pragma once
// What the access and fs layers answer: a value, or the refusal text the page
// sees. One shape for every check, so callers never guess which field tells.
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace velmora {

// Why a call was refused, in the words the page hears.
struct Refusal {
  std::string text;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: a value is a success
  Result(Refusal refusal) : state_(std::in_place_index<1>, std::move(refusal)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only on success.
  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }

  // Only on refusal.
  const std::string& refusal() const& { return std::get<1>(state_).text; }
  std::string&& refusal() && { return std::move(std::get<1>(state_).text); }
  // The refusal, to hand on from a function that answers another Result.
  Refusal takeRefusal() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Refusal> state_;
};

// A check that yields nothing but a verdict.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Refusal refusal) : refusal_(std::move(refusal.text)), refused_(true) {}  // NOLINT

  bool ok() const { return !refused_; }
  explicit operator bool() const { return ok(); }
  const std::string& refusal() const& { return refusal_; }
  std::string&& refusal() && { return std::move(refusal_); }
  Refusal takeRefusal() && { return Refusal{std::move(refusal_)}; }

 private:
  std::string refusal_;
  bool refused_ = false;
};

}  // namespace velmora
