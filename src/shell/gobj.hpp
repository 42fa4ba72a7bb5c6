#pragma once
// Ownership of GLib/GObject values in C++: a *_new() result is owned the moment it exists.

#include <glib-object.h>
#include <glib.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace quorvale::shell {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GVariantUnref {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GBytesUnref {
  void operator()(GBytes* b) const {
    if (b) g_bytes_unref(b);
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GUriUnref {
  void operator()(GUri* u) const {
    if (u) g_uri_unref(u);
  }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

struct GSourceUnref {
  void operator()(GSource* s) const {
    if (s) g_source_unref(s);
  }
};
using GSourcePtr = std::unique_ptr<GSource, GSourceUnref>;

struct GDirClose {
  void operator()(GDir* d) const {
    if (d) g_dir_close(d);
  }
};
using GDirPtr = std::unique_ptr<GDir, GDirClose>;

// WebKit's boxed values, which are not GObjects and have frees of their own.
struct WebKitUserScriptUnref {
  void operator()(WebKitUserScript* s) const {
    if (s) webkit_user_script_unref(s);
  }
};
using WebKitUserScriptPtr = std::unique_ptr<WebKitUserScript, WebKitUserScriptUnref>;

struct WebKitScriptDialogUnref {
  void operator()(WebKitScriptDialog* d) const {
    if (d) webkit_script_dialog_unref(d);
  }
};
using WebKitScriptDialogPtr = std::unique_ptr<WebKitScriptDialog, WebKitScriptDialogUnref>;

struct WebKitCredentialFree {
  void operator()(WebKitCredential* c) const {
    if (c) webkit_credential_free(c);
  }
};
using WebKitCredentialPtr = std::unique_ptr<WebKitCredential, WebKitCredentialFree>;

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
