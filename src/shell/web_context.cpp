#include "shell/web_context.hpp"

#include "shell/asset_scheme.hpp"

namespace quorvale::shell {

GObjectPtr<WebKitWebContext> create_web_context(const std::string& identifier, GResource* pages,
                                                const std::string& csp) {
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr));
  GCharPtr cookies(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));

  GObjectPtr<WebKitWebsiteDataManager> data(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.get(),
                   "base-cache-directory", cache_dir.get(), nullptr)));
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data.get()),
                                               cookies.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  GObjectPtr<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(data.get()));
  register_asset_scheme(context.get(), pages, csp);
  return context;
}

}  // namespace quorvale::shell
