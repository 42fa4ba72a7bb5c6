#pragma once
// Ownership of GLib/GObject values in C++: a *_new() result is owned the moment it exists.

#include <glib-object.h>
#include <glib.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace quorvale::shell {

// Hands a pointer that is not null to `release`: the C library's own free or unref for it.
template <auto release>
struct ReleasedBy {
  template <class T>
  void operator()(T* p) const {
    if (p) release(p);
  }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, ReleasedBy<g_object_unref>>;
using GErrorPtr = std::unique_ptr<GError, ReleasedBy<g_error_free>>;
using GCharPtr = std::unique_ptr<gchar, ReleasedBy<g_free>>;
// A vector whose strings belong to something else (g_variant_get's "^a&s").
using GBorrowedStrvPtr = std::unique_ptr<const gchar*, ReleasedBy<g_free>>;
using GVariantPtr = std::unique_ptr<GVariant, ReleasedBy<g_variant_unref>>;
using GBytesPtr = std::unique_ptr<GBytes, ReleasedBy<g_bytes_unref>>;
using GUriPtr = std::unique_ptr<GUri, ReleasedBy<g_uri_unref>>;
using GSourcePtr = std::unique_ptr<GSource, ReleasedBy<g_source_unref>>;
using GDirPtr = std::unique_ptr<GDir, ReleasedBy<g_dir_close>>;
// WebKit's boxed values, which are not GObjects and have frees of their own.
using WebKitUserScriptPtr = std::unique_ptr<WebKitUserScript, ReleasedBy<webkit_user_script_unref>>;
using WebKitScriptDialogPtr = std::unique_ptr<WebKitScriptDialog, ReleasedBy<webkit_script_dialog_unref>>;
using WebKitCredentialPtr = std::unique_ptr<WebKitCredential, ReleasedBy<webkit_credential_free>>;

// Out-parameter adapter: `GErrorPtr err; f(..., out(err));`
class GErrorOut {
 public:
  explicit GErrorOut(GErrorPtr& owner) : owner_(owner) {}
  ~GErrorOut() { owner_.reset(raw_); }
  operator GError**() { return &raw_; }  // NOLINT(google-explicit-constructor)

 private:
  GErrorPtr& owner_;
  GError* raw_ = nullptr;
};
inline GErrorOut out(GErrorPtr& e) { return GErrorOut(e); }

inline std::string message_of(const GErrorPtr& e) { return e ? e->message : "unknown error"; }

}  // namespace quorvale::shell
