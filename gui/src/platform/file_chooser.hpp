// The native file choosers (GTK 3's GtkFileChooserNative), run on a thread of their own.
//
// Every GTK call happens on one chooser thread, started on first use; requests wait there in
// turn. A machine without GTK or without a display answers every request as unavailable. The Qt
// runtime calls these for the PickFile and PickFolder steps and posts the answer back to the
// main thread as the step's message.
//
// GTK runs its dialogs on GLib's default main context, so the chooser thread must be the only
// one that iterates it: the Qt side must not use the GLib event dispatcher (set QT_NO_GLIB=1
// before the QApplication is made), or Qt's main thread would dispatch GTK's events.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "messages/task.hpp"

namespace quillet {

using ChooserAnswer = std::function<void(ChooserResult result)>;

// An open-file chooser for one file with one filter (e.g. "BitTorrent" admitting "torrent" in
// any ASCII case), the platform's default title and folder, no parent window. `answer` runs on
// the chooser thread once the chooser's window is gone from the screen, with the chosen path,
// none when the chooser was cancelled or closed, or unavailable.
void open_file_chooser(std::string filter_name, std::string extension, ChooserAnswer answer);

// A folder chooser with the platform's default title ("Select Folder"), no filters.
void open_folder_chooser(ChooserAnswer answer);

// Sets the environment the choosers want, at the program's start before any thread runs:
// where no session bus answers, GTK keeps its settings in memory (GSETTINGS_BACKEND=memory,
// unless the user set it), since its settings store (dconf) writes through that bus and would
// print a warning on the terminal for each write it cannot make.
void set_chooser_environment();
// Whether a session bus answers at DBUS_SESSION_BUS_ADDRESS `address` (null or empty: the
// user's bus in `runtime_dir`, XDG_RUNTIME_DIR). An address this cannot judge (not a Unix
// socket path or abstract name) counts as answering.
bool session_bus_answers(const char* address, const char* runtime_dir);

// The glob pattern that admits names ending in "." and the extension in any ASCII case:
// "torrent" gives "*.[tT][oO][rR][rR][eE][nN][tT]". Characters other than letters stand as
// they are, so the extension is a plain name without glob characters.
std::string extension_glob(std::string_view extension);

}  // namespace quillet
