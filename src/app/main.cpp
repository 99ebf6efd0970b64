// tarnwick: the programmable serial-port debugging tool.
#include "app/application.h"
#include "app/command_line.h"
#include "app/language_choice.h"
#include "app/main_window.h"
#include "app/theme.h"
#if TARN_HAS_HELP
#include "app/about_window.h"
#endif

int main(int argc, char **argv) {
    tarn::TApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARN_VERSION_TEXT));
    const tarn::TCommandLine commandLine =
        tarn::Parse_Command_Line(QCoreApplication::arguments(), qEnvironmentVariable("TARNWICK_EXTRA_PORTS"));
    tarn::Apply_Theme(app);
    QApplication::setFont(tarn::Window_Font());

    tarn::TFormMainOptions options;
    options.extraPorts = commandLine.extraPorts;
    tarn::TFormMain window(nullptr, options);
#if TARN_HAS_HELP
    // One About window lives with the program, as it always has; "关于" shows a fresh one.
    tarn::TForm_About about(&window);
#endif
    // The window is built with its Chinese texts; the chosen language is shown from here on.
    tarn::Start_Language(window, commandLine.language, qEnvironmentVariable("TARNWICK_LANG"));
    window.show();
    return app.exec();
}
