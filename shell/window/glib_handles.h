#pragma once
// Owning handles for GLib's reference-counted and allocated values, so that
// every way out of a scope gives them back. Types with their own unref
// function name it: glib::Owned<WebKitUserScript, webkit_user_script_unref>.
#include <glib-object.h>

#include <memory>

namespace velmora::glib {

template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* value) const {
    Free(value);
  }
};

template <typename T, auto Free>
using Owned = std::unique_ptr<T, Deleter<Free>>;

// One reference of a GObject.
template <typename T>
using Object = Owned<T, g_object_unref>;

// Takes over a reference the caller already holds (what a _new function returns).
template <typename T>
Object<T> adopt(T* object) {
  return Object<T>(object);
}

// Takes a reference of its own.
template <typename T>
Object<T> retain(T* object) {
  return Object<T>(static_cast<T*>(g_object_ref(object)));
}

using String = Owned<gchar, g_free>;
using Bytes = Owned<GBytes, g_bytes_unref>;
using List = Owned<GList, g_list_free>;
using Variant = Owned<GVariant, g_variant_unref>;

// The GError a call may set through its out-parameter.
class Error {
 public:
  Error() = default;
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  ~Error() { g_clear_error(&error_); }

  GError** out() { return &error_; }
  GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }
  // The error's text, or the fallback when the call set none.
  const char* message(const char* fallback = "unknown error") const { return error_ ? error_->message : fallback; }

 private:
  GError* error_ = nullptr;
};

}  // namespace velmora::glib
