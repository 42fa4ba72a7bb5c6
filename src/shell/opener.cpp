#include "shell/opener.hpp"

#include <gio/gio.h>

namespace quorvale::shell {

void open_with_default_handler(const std::string& url) {
  // Asynchronous, so a slow launcher or portal never stalls the window.
  g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, nullptr, nullptr);
}

}  // namespace quorvale::shell
