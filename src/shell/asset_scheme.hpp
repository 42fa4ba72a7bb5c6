#pragma once
// The built-in pages, served from the executable's resources at the launcher's origin
// (lib/origin.hpp).

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

namespace quorvale::shell {

// Whether a built-in file may be served for a request: `path` is the file's path on the scheme
// as it will be looked up (decoded), `uri` the request's address as the page asked for it.
using AdmitAsset = std::function<bool(std::string_view path, std::string_view uri)>;

// Registers the scheme on the context as secure and CORS-enabled. `resource` is the GResource
// of the built-in pages; `csp` is the content security policy sent with every page.
// `on_served`, when given, hears the path of every file answered; `admit`, when given, is asked
// first, and a file it refuses is not found.
void register_asset_scheme(WebKitWebContext* context, GResource* resource, std::string csp,
                           std::function<void(std::string_view path)> on_served = {}, AdmitAsset admit = {});

// The bytes of one built-in file, by its path on the scheme ("/icon.png"); empty when there is
// no such file.
std::string read_asset(GResource* resource, std::string_view path);

}  // namespace quorvale::shell
