// plotter-setup-dialog: one message box of the tool as a GTK 3 window, for a
// tool started from a menu or a file manager (desktop_box.h runs it).
//   plotter-setup-dialog STYLE CAPTION TEXT [DETAIL]
// STYLE is MessageBoxA's style in decimal (MB_YESNO, MB_OK, MB_ICONERROR);
// DETAIL is shown under the text. The exit status is MessageBoxA's answer:
// IDOK (1), IDYES (6) or IDNO (7); 2 for bad arguments, 3 when no display
// can be opened, 4 when the window went without an answer. It ends, by
// SIGTERM, when the process that started it ends.
//
// GTK 3 because it is the maintained toolkit every Debian desktop carries
// (libgtk-3-0), GNOME's, Xfce's, MATE's and Cinnamon's alike, on X11 and
// Wayland; GTK 4 on Debian 12 (4.8) still lacks its own alert dialog, and
// anything else would bring a second toolkit onto most desktops.
// win32_api.h comes first: GLib then defines TRUE and FALSE as macros,
// which the header's own constants of those names would not survive.
#include "platform/posix/terminal/terminal_box.h"
#include "platform/win32_api.h"

#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kUsage = 2;
constexpr int kNoDisplay = 3;
constexpr int kNoAnswer = 4;

/// The text as a label shows it: CRLF and lone CRs as line breaks, no
/// trailing ones, and bytes that are not UTF-8 (a Linux file name may hold
/// any) replaced rather than cutting the text short.
std::string LabelText(const char* text) {
  std::string lines = BoxLines("", text);
  lines.erase(0, lines.find('\n') + 1);  // BoxLines' caption line
  while (!lines.empty() && lines.back() == '\n') lines.pop_back();
  gchar* valid = g_utf8_make_valid(lines.c_str(), -1);
  std::string result(valid);
  g_free(valid);
  return result;
}

GtkWidget* Label(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 72);
  return label;
}

/// Y and N answer a question, with Alt or without, as on Windows; Escape
/// does not, since the question has no Cancel.
gboolean OnQuestionKey(GtkWidget* dialog, GdkEventKey* event, gpointer) {
  if (event->state & (GDK_CONTROL_MASK | GDK_SUPER_MASK)) return FALSE;
  switch (gdk_keyval_to_lower(event->keyval)) {
    case GDK_KEY_y: gtk_dialog_response(GTK_DIALOG(dialog), IDYES); return TRUE;
    case GDK_KEY_n: gtk_dialog_response(GTK_DIALOG(dialog), IDNO); return TRUE;
    case GDK_KEY_Escape: return TRUE;
    default: return FALSE;
  }
}

GtkWidget* BoxWindow(UINT type, const char* caption, const char* text, const char* detail) {
  GtkWidget* dialog = gtk_dialog_new();
  GtkWindow* window = GTK_WINDOW(dialog);
  gtk_window_set_title(window, caption);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, FALSE);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(row), 12);
  if ((type & MB_ICONMASK) == MB_ICONERROR) {
    GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
  }
  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_box_pack_start(GTK_BOX(texts), Label(LabelText(text)), FALSE, FALSE, 0);
  if (detail) gtk_box_pack_start(GTK_BOX(texts), Label(LabelText(detail)), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), texts, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row, TRUE,
                     TRUE, 0);
  gtk_widget_show_all(row);

  // Mnemonics give Alt+Y, Alt+N and Alt+O; the first button is the default,
  // which Enter takes while it has the focus, as on Windows.
  GtkWidget* defaultButton = nullptr;
  for (const BoxButton& button : ButtonsOf(type)) {
    const std::string label = "_" + std::string(button.name);
    GtkWidget* widget = gtk_dialog_add_button(GTK_DIALOG(dialog), label.c_str(), button.id);
    if (!defaultButton) defaultButton = widget;
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), ButtonsOf(type).front().id);
  gtk_widget_grab_focus(defaultButton);

  if ((type & MB_TYPEMASK) == MB_YESNO) {
    // Windows greys out a question's close button; a window manager that
    // shows one all the same gets no answer from it (main ignores it).
    gtk_window_set_deletable(window, FALSE);
    g_signal_connect(dialog, "key-press-event", G_CALLBACK(OnQuestionKey), nullptr);
  }
  return dialog;
}

bool ParseStyle(const char* text, UINT* type) {
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || value > 0xFFFFFFFFul) {
    return false;
  }
  *type = static_cast<UINT>(value);
  const UINT buttons = *type & MB_TYPEMASK;
  return buttons == MB_OK || buttons == MB_YESNO;
}

}  // namespace

// AddressSanitizer reads this when the sanitizers' build runs the program:
// GTK, Pango and fontconfig keep their caches until the process ends, by
// design, and the leak check at exit would turn every answer into its own
// exit status. The tool's own code keeps the check.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): its name
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char* argv[]) {
  // A box whose tool has ended answers nobody: it goes with the tool (a
  // SIGTERM from the session's end, say) instead of staying on the screen.
  // The tool that ended before the request is seen by its parent changing.
  const pid_t tool = getppid();
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != tool) return kNoAnswer;
  UINT type = 0;
  if (argc < 4 || argc > 5 || !ParseStyle(argv[1], &type)) {
    std::fprintf(stderr, "usage: plotter-setup-dialog STYLE CAPTION TEXT [DETAIL]\n");
    return kUsage;
  }
  // GTK is given no arguments: a text that looks like one of its options
  // (--display=...) is the box's text, not an option.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "plotter-setup-dialog: cannot open the display\n");
    return kNoDisplay;
  }
  GtkWidget* dialog = BoxWindow(type, argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  const bool question = (type & MB_TYPEMASK) == MB_YESNO;
  for (;;) {
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    if (response == IDYES || response == IDNO || response == IDOK) return response;
    // Escape and the close button: a notice or an error box closes with OK,
    // a question stays for its answer.
    if (response == GTK_RESPONSE_DELETE_EVENT && !question) return IDOK;
    if (response != GTK_RESPONSE_DELETE_EVENT) return kNoAnswer;
  }
}
