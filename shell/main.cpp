#include "shell/quillmark_app.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    CQuillmarkApp app;
    if (!app.InitInstance(argc, argv)) return 1;
    application.exec();
    // However the event loop ended (a session's end, say), the process leaves by the exit path.
    app.OnAppExit();
    return 0;
}
