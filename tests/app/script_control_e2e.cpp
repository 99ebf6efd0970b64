// Live traffic while the reply script is paused or running, with the real window, the real
// port and a socat pty pair playing the device.
#include "app/main_window.h"
#include "scripting/script_debugger.h"
#include "scripting/script_editor_page.h"
#include "window_on_pty.h"

#include <QAction>
#include <QCheckBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace tarn {
namespace {

using test::PtyEnd;
using test::Wait_For;

// Echoes every block; a block starting with FF never ends.
const char16_t *const kEcho = u"function COM_Receive(B);\r\n"     // 1
                              u"var n;\r\n"                       // 2
                              u"begin\r\n"                        // 3
                              u"  n := B[0];\r\n"                 // 4
                              u"  if n = 255 then\r\n"            // 5
                              u"    while true do n := n + 1;\r\n" // 6
                              u"  Result := B;\r\n"               // 7
                              u"end;\r\n"
                              u"begin end.";

std::string frame(int i) { return {char(0xA0), char(i), char(~i)}; }

class ScriptControlE2E : public test::WindowOnPty {
protected:
    void SetUp() override {
        WindowOnPty::SetUp();
        if (HasFatalFailure())
            return;
        Open_With_Device();
        if (HasFatalFailure())
            return;
        Program_Reply(kEcho);
    }
    // Sends one frame and waits until the window has received it, so each is its own block
    // (at least: runs that pause inside the wait may receive more meanwhile).
    bool send(const std::string &bytes) {
        const auto before = window->recvCount();
        return device->write(bytes) && Wait_For([&] { return window->recvCount() >= before + bytes.size(); });
    }
};

TEST_F(ScriptControlE2E, BlocksReceivedWhilePausedAreAnsweredInOrderAfterwards) {
    ScriptDebugger *debugger = window->debugger();
    ASSERT_EQ(debugger->toggleBreakpoint(4), 4);
    int pauses = 0;
    bool sentAll = false;
    QObject::connect(debugger, &ScriptDebugger::attentionNeeded, window.get(), [&] {
        if (!debugger->paused() || pauses++ > 0)
            return;
        QTimer::singleShot(0, window.get(), [&] {
            // Paused in the first block's run: the monitor keeps counting what arrives.
            sentAll = true;
            for (int i = 1; i <= 20; ++i)
                sentAll = sentAll && send(frame(i));
            EXPECT_EQ(window->repliesHandled(), 1);
            debugger->toggleBreakpoint(4);
            debugger->actionContinue()->trigger();
        });
    });
    ASSERT_TRUE(send(frame(0)));
    ASSERT_TRUE(Wait_For([&] { return window->repliesHandled() == 21; }, 20000)) << window->repliesHandled();
    EXPECT_TRUE(sentAll);
    EXPECT_EQ(pauses, 1);
    std::string expected;
    for (int i = 0; i <= 20; ++i)
        expected += frame(i);
    EXPECT_EQ(device->read(expected.size()), expected);
    EXPECT_EQ(device->read(1, 300), ""); // none answered twice
    EXPECT_TRUE(seam.records.empty()) << seam.records.front().text.toStdString();

    // An endless run is stopped; its block gets no reply, the next block is answered.
    QTimer::singleShot(800, window.get(), [&] { debugger->actionStop()->trigger(); });
    ASSERT_TRUE(send(std::string{char(0xFF), 1, 2}));
    ASSERT_TRUE(Wait_For([&] { return !seam.records.empty(); }, 10000));
    EXPECT_NE(seam.records.front().text.indexOf(QStringLiteral("Script stopped by user request")), -1);
    ASSERT_TRUE(send(frame(42)));
    EXPECT_EQ(device->read(3), frame(42));
    EXPECT_EQ(seam.records.size(), 1u);
}

} // namespace
} // namespace tarn
