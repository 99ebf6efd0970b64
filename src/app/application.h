#pragma once
// The application object: every exception that escapes an event handler ends in one
// report ("出错啦") and the program carries on.
#include <QApplication>
#include <exception>
#include <stdexcept>
#include <type_traits>

#include "codec/exception.h"
// EAbort, the silent failure: it ends a handler like any exception but the report shows
// nothing, because whoever raised it has told the user already. The engine raises the same
// one (a script error whose handler chose not to show it).
#include "engine/runtime/errors.h"

namespace tarn {

// The message of an exception in the program's words (tarn::Exception keeps UTF-16).
QString Exception_Message(const std::exception &e);

// Shows the application-wide error report for `e`: its message, caption "出错啦"
// (nothing for EAbort). While a script waits paused in the debugger the failure is handed
// to the waiting machine instead, which raises it from the paused instruction.
void ApplicationEvents1Exception(QWidget *parent, const std::exception &e);

class TApplication : public QApplication {
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Runs a handler; anything it throws goes to the application-wide report. The window
// connects its handlers through this so a failing handler never unwinds through Qt.
template <typename F> auto Guarded(QWidget *parent, F handler) {
    return [parent, handler](auto &&...args) {
        try {
            // Signals may carry more arguments than a handler takes (toggled's bool).
            if constexpr (std::is_invocable_v<F, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else
                handler();
        } catch (const std::exception &e) {
            ApplicationEvents1Exception(parent, e);
        }
    };
}

} // namespace tarn
