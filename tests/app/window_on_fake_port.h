#pragma once
// The real window over a fake port, driven as a user would: file dialogs answered by the
// test, message boxes recorded.
#include "app/main_window.h"
#include "codec/hex_codec.h"
#include "monitor/message_seam.h"
#include "scripting/script_file_dialogs.h"
#include "serial/fake_com_port.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tarn::test {

// Answers the file dialogs and remembers how they were asked.
class FakeFileDialogs : public ScriptFileDialogs {
public:
    QString openFileName(QWidget *, const QString &title, const QString &folder, const QString &filter) override {
        asked.push_back({title, folder, {}, filter});
        return answer;
    }
    QString saveFileName(QWidget *, const QString &title, const QString &folder, const QString &proposedName,
                         const QString &filter) override {
        asked.push_back({title, folder, proposedName, filter});
        return answer;
    }
    struct Ask {
        QString title, folder, proposed, filter;
    };
    std::vector<Ask> asked;
    QString answer;
};

class WindowOnFakePort : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        G_BCount = 16;
    }
    void TearDown() override { G_BCount = 16; }

    // Builds and shows the window listing `extraPorts`; with `open`, opens the port.
    TFormMain &Show_Window(bool open, QStringList extraPorts = {}) {
        auto fake = std::make_unique<FakeComPort>();
        port = fake.get();
        TFormMainOptions options;
        options.programDir = dir.path();
        options.userConfigDir = dir.filePath("config");
        options.programFile = QCoreApplication::applicationFilePath();
        options.fileDialogs = &dialogs;
        options.extraPorts = std::move(extraPorts);
        window = std::make_unique<TFormMain>(std::move(fake), options);
        window->show();
        QApplication::processEvents();
        if (open) {
            window->Action_ButtonOpenExecute();
            EXPECT_TRUE(port->connected());
        }
        return *window;
    }
    // Everything the device has taken, in order.
    TBytes All_Written() const {
        TBytes all;
        for (const TBytes &b : port->written)
            all.insert(all.end(), b.begin(), b.end());
        return all;
    }

    // A file in the test's folder; returns its path.
    QString Write_File(const QString &name, const QByteArray &content) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    }

    QTemporaryDir dir;
    TRecordingMessageSeam seam;
    FakeFileDialogs dialogs;
    FakeComPort *port = nullptr;
    std::unique_ptr<TFormMain> window;
};

} // namespace tarn::test
