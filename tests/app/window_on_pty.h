#pragma once
// The real window with its real port, a socat pty pair playing the device.
#include "app/main_window.h"
#include "monitor/message_seam.h"
#include "scripting/script_editor_page.h"
#include "support/pty_pair.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace tarn::test {

class WindowOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        pair = std::make_unique<PtyPair>();
        ASSERT_TRUE(pair->ok()) << pair->error();
        TFormMainOptions options;
        options.programDir = dir.path();
        options.userConfigDir = dir.filePath("config");
        options.extraPorts = {QString::fromStdString(pair->portA())};
        window = std::make_unique<TFormMain>(nullptr, options);
        window->show();
        QApplication::processEvents();
    }
    // Chooses the pty end in the port combo and opens it.
    void Open_Listed_Port() {
        const int index = window->Combo1->findText(QString::fromStdString(pair->portA()));
        ASSERT_GE(index, 0) << "the pty is not listed";
        window->Combo1->setCurrentIndex(index);
        window->Button_Open->click();
        ASSERT_TRUE(window->comPort().connected())
            << (seam.records.empty() ? "" : seam.records.back().text.toStdString());
    }

    // Opens the listed pty end and puts the device on the other end.
    void Open_With_Device() {
        Open_Listed_Port();
        if (HasFatalFailure())
            return;
        device = std::make_unique<PtyEnd>(pair->portB());
        ASSERT_TRUE(device->ok());
    }
    // Puts the script in the editor and turns the programmed reply on.
    void Program_Reply(const UString &script) {
        window->ScriptPage->replaceScriptText(script);
        window->CheckBox_ShowCommandForm->click();
        ASSERT_TRUE(window->CheckBox_ShowCommandForm->isChecked());
    }
    void TearDown() override {
        // The window lets go of its port before the device end closes.
        window.reset();
        device.reset();
    }

    QTemporaryDir dir;
    TRecordingMessageSeam seam;
    std::unique_ptr<PtyEnd> device;
    std::unique_ptr<PtyPair> pair;
    std::unique_ptr<TFormMain> window;
};

} // namespace tarn::test
