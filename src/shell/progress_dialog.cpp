#include "shell/progress_dialog.hpp"

#include <algorithm>

#include "lib/c_boundary.hpp"
#include "shell/main_thread.hpp"

namespace quorvale::shell {
namespace {

// The window's parts; main thread only. The window is modal and has no close button: the work
// it reports cannot be cancelled, and a closed window would hide that it is still going on.
struct Shown {
  GtkWidget* window = nullptr;
  GtkWidget* label = nullptr;
  GtkWidget* bar = nullptr;
};

Shown& shown() {
  static Shown s;
  return s;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }  // stays until its work ends

void on_destroyed(GtkWidget*, gpointer) { shown() = Shown{}; }

void create(const std::function<GtkWindow*()>& parent) {
  Shown& s = shown();
  GtkWindow* owner = parent ? parent() : nullptr;
  s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(s.window);
  gtk_window_set_modal(w, TRUE);
  gtk_window_set_resizable(w, FALSE);
  gtk_window_set_deletable(w, FALSE);
  gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_role(w, "progress");  // tells it apart from a message dialog of the same title
  gtk_window_set_default_size(w, 420, -1);
  if (owner) {
    gtk_window_set_transient_for(w, owner);
    gtk_window_set_destroy_with_parent(w, TRUE);
    gtk_window_set_position(w, GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  }
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(box), 18);
  s.label = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(s.label), 0.0f);
  s.bar = gtk_progress_bar_new();
  gtk_box_pack_start(GTK_BOX(box), s.label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), s.bar, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(s.window), box);
  g_signal_connect(s.window, "delete-event", G_CALLBACK(on_delete), nullptr);
  g_signal_connect(s.window, "destroy", G_CALLBACK(on_destroyed), nullptr);
  gtk_widget_show_all(s.window);
}

void update(const ProgressView& view, const std::function<GtkWindow*()>& parent) {
  if (!shown().window) create(parent);
  Shown& s = shown();
  gtk_window_set_title(GTK_WINDOW(s.window), view.title.c_str());
  gtk_label_set_text(GTK_LABEL(s.label), view.text.c_str());
  if (view.fraction) {
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(s.bar), std::clamp(*view.fraction, 0.0, 1.0));
  } else {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(s.bar));
  }
}

}  // namespace

void show_progress(ProgressView view, std::function<GtkWindow*()> parent) {
  run_on_main([view = std::move(view), parent = std::move(parent)] {
    at_c_boundary("showing the progress", [&] { update(view, parent); });
  });
}

void hide_progress() {
  run_on_main([] {
    if (GtkWidget* w = shown().window) gtk_widget_destroy(w);
  });
}

}  // namespace quorvale::shell
