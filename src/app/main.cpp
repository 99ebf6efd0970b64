// tarnwick: the programmable serial-port debugging tool.
#include "app/application.h"
#include "app/main_window.h"
#include "app/theme.h"
#if TARN_HAS_HELP
#include "app/about_window.h"
#endif
#include "serial/port_enumeration.h"

int main(int argc, char **argv) {
    tarn::TApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick"));
    tarn::Apply_Theme(app);
    QApplication::setFont(tarn::Window_Font());

    tarn::TFormMainOptions options;
    options.extraPorts =
        tarn::Extra_Ports_From(QCoreApplication::arguments(), qEnvironmentVariable("TARNWICK_EXTRA_PORTS"));
    tarn::TFormMain window(nullptr, options);
#if TARN_HAS_HELP
    // One About window lives with the program, as it always has; "关于" shows a fresh one.
    tarn::TForm_About about(&window);
#endif
    window.show();
    return app.exec();
}
