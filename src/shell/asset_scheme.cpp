/*
 * Answers the launcher scheme's requests from a GResource. on_request wraps serve, which checks
 * the host and path, asks the optional admit callback, looks the file up under kResourceRoot and
 * finishes the request with either a not-found error or a 200 response. HTML files are copied so
 * that every QV_NONCE marker can be replaced with a fresh nonce, which also goes into that
 * response's Content-Security-Policy header. The SchemeState built by register_asset_scheme is
 * shared by every request and freed only when the context drops the handler. read_asset looks
 * files up directly under the same root.
 */
#include "shell/asset_scheme.hpp"

#include <libsoup/soup.h>

#include <functional>
#include <string_view>

#include "lib/c_boundary.hpp"
#include "lib/origin.hpp"
#include "lib/page_policy.hpp"
#include "shell/gobj.hpp"

namespace quorvale::shell {
namespace {

constexpr const char* kResourceRoot = "/com/quorvale/desktop/web";
constexpr std::string_view kNonceMarker = "QV_NONCE";

// One per registration and only read while serving; on_served and admit may be empty, and are then
// skipped.
struct SchemeState {
  GResource* resource;
  std::string csp;
  std::function<void(std::string_view)> on_served;
  AdmitAsset admit;
};

// Chooses by suffix alone, case-sensitive: "/index.html" gives "text/html", while "/logo.PNG" or
// "/font.woff2" fall through to "application/octet-stream".
const char* mime_type_for(std::string_view path) {
  auto ends = [&](std::string_view ext) {
    return path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext;
  };
  if (ends(".html")) return "text/html";
  if (ends(".js")) return "text/javascript";
  if (ends(".png")) return "image/png";
  if (ends(".css")) return "text/css";
  return "application/octet-stream";
}

void finish_error(WebKitURISchemeRequest* request, GQuark domain, int code, const char* message) {
  GErrorPtr error(g_error_new_literal(domain, code, message));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// 16 random bytes encode to 24 base64 characters, the last two being "=" padding.
std::string random_nonce() {
  guint8 bytes[16];
  for (auto& b : bytes) b = static_cast<guint8>(g_random_int_range(0, 256));
  GCharPtr b64(g_base64_encode(bytes, sizeof bytes));
  return b64.get();
}

void serve(WebKitURISchemeRequest* request, const SchemeState* state) {
  // The page decides the path; only names that exist among the resources are answered, and
  // the resource tree has no parent links, so no path can reach anything else.
  GUriPtr uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr));
  std::string host = uri && g_uri_get_host(uri.get()) ? g_uri_get_host(uri.get()) : "";
  std::string path = uri ? g_uri_get_path(uri.get()) : "";
  // Any ".." is refused, even inside a name such as "/a..b.png"; an address that does not parse
  // gives an empty host and is refused here too.
  if (host != kLauncherHost || path.empty() || path.find("..") != std::string::npos) {
    finish_error(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    return;
  }
  // The mapped name is what admit, the lookup and on_served all see: "/" is looked up as
  // "/com/quorvale/desktop/web/index.html".
  if (path == "/") path = "/index.html";
  if (state->admit && !state->admit(path, webkit_uri_scheme_request_get_uri(request))) {
    finish_error(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    return;
  }

  GBytesPtr bytes(g_resource_lookup_data(state->resource, (kResourceRoot + path).c_str(),
                                         G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  if (!bytes) {
    finish_error(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    return;
  }

  GObjectPtr<GInputStream> stream;
  gint64 length = 0;
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Every built-in page gets the content security policy, the launcher and the trouble page.
  if (std::string_view(path).ends_with(".html")) {
    // A fresh nonce per response lets the page's one style element through the policy.
    gsize size = 0;
    const char* data_ptr = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    std::string html(data_ptr, size);
    const std::string nonce = random_nonce();
    // Moving past each inserted nonce resumes the search after it, so no replacement rescans text
    // it put in.
    for (auto pos = html.find(kNonceMarker); pos != std::string::npos; pos = html.find(kNonceMarker, pos)) {
      html.replace(pos, kNonceMarker.size(), nonce);
      pos += nonce.size();
    }
    soup_message_headers_append(headers, "Content-Security-Policy",
                                page_policy_with_nonce(state->csp, nonce).c_str());
    length = static_cast<gint64>(html.size());
    // The bytes are copied because html dies with this call; the stream frees its copy with
    // g_free.
    stream.reset(
        g_memory_input_stream_new_from_data(g_memdup2(html.data(), html.size()), html.size(), g_free));
  } else {
    length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
    stream.reset(g_memory_input_stream_new_from_bytes(bytes.get()));
  }
  soup_message_headers_append(headers, "Cache-Control", "no-store");

  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_content_type(response.get(), mime_type_for(path));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
  // Called only after a response was sent, with the mapped path.
  if (state->on_served) state->on_served(path);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  // A request that fails on our side is answered with an error, never left pending.
  if (!at_c_boundary("the launcher's scheme handler", false, [&] {
        serve(request, static_cast<const SchemeState*>(data));
        return true;
      })) {
    // serve's lambda only returns true, so false here means it failed and at_c_boundary handed
    // back the fallback.
    finish_error(request, G_IO_ERROR, G_IO_ERROR_FAILED, "failed");
  }
}

}  // namespace

std::string read_asset(GResource* resource, std::string_view path) {
  std::string name = std::string(kResourceRoot) + std::string(path);
  GBytesPtr bytes(g_resource_lookup_data(resource, name.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  // A missing file and an empty one both give an empty string.
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data, size);
}

void register_asset_scheme(WebKitWebContext* context, GResource* resource, std::string csp,
                           std::function<void(std::string_view path)> on_served, AdmitAsset admit) {
  // Freed by the destroy notify passed below, when the context releases the scheme handler.
  auto* state = new SchemeState{resource, std::move(csp), std::move(on_served), std::move(admit)};
  const std::string scheme(kLauncherScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, state,
                                         [](gpointer p) { delete static_cast<SchemeState*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace quorvale::shell
