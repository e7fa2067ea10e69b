// ruvelo-tray: the service as a window and a tray icon (Linux).
#include "gui/qt/tray_app.h"

int main(int argc, char** argv) { return ruvelo::gui::RunTrayApp(argc, argv); }
