/* A running instance of an older version, as far as a second start can see it: it owns the
 * single-instance bus name and serves only the specified "ExecuteCallback". Each call is
 * printed as one JSON-ish line on stdout; "ready" is printed once the name is owned.
 * Usage: old_instance <bus name> <object path> */
#include <gio/gio.h>
#include <stdio.h>

static const char* kXml =
    "<node><interface name='org.SingleInstance.DBus'>"
    "<method name='ExecuteCallback'><arg name='argv' type='as' direction='in'/>"
    "<arg name='cwd' type='s' direction='in'/></method></interface></node>";

static void on_call(GDBusConnection* c, const gchar* sender, const gchar* path, const gchar* iface,
                    const gchar* method, GVariant* params, GDBusMethodInvocation* inv, gpointer data) {
  (void)c, (void)sender, (void)path, (void)data;
  gchar* text = g_variant_print(params, FALSE);
  printf("%s.%s %s\n", iface, method, text);
  fflush(stdout);
  g_free(text);
  g_dbus_method_invocation_return_value(inv, NULL);
}

static void on_name(GDBusConnection* c, const gchar* name, gpointer data) {
  (void)c, (void)name, (void)data;
  printf("ready\n");
  fflush(stdout);
}

static void on_lost(GDBusConnection* c, const gchar* name, gpointer loop) {
  (void)c, (void)name;
  g_main_loop_quit(loop);
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  GError* error = NULL;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (!bus) return 1;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, NULL);
  static const GDBusInterfaceVTable vtable = {on_call, NULL, NULL, {0}};
  if (!g_dbus_connection_register_object(bus, argv[2], node->interfaces[0], &vtable, NULL, NULL, &error))
    return 1;
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  g_bus_own_name_on_connection(bus, argv[1], G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name, on_lost, loop, NULL);
  g_main_loop_run(loop);
  return 0;
}
