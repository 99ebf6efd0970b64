#pragma once
// The About window: a borderless box with the product name, the version and the build's
// bitness. A click anywhere closes it, except on the web address, which opens it.
#include <QDialog>
#include <QUrl>

#include <functional>

class QLabel;

namespace tarn {

class TForm_About : public QDialog {
    Q_OBJECT
public:
    explicit TForm_About(QWidget *parent = nullptr);

    // The running program's version: four decimal numbers joined by dots.
    static QString programVersion();
    // "X32 Version" or "X64 Version", after the build's pointer size.
    static QString bitnessText();
    static QUrl makerUrl();

    // Seam for tests: how the web address is opened (QDesktopServices by default); false
    // when nothing could open it.
    void setUrlOpener(std::function<bool(const QUrl &)> opener) { openUrl_ = std::move(opener); }

    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label_Version = nullptr;
    QLabel *Label_WindowsX = nullptr, *Label4 = nullptr, *Label5 = nullptr, *Label6 = nullptr;
    QLabel *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr, *Label10 = nullptr;
    QLabel *Label11 = nullptr, *Label12 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;    // FormShow
    void mouseReleaseEvent(QMouseEvent *event) override; // FormClick
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void Image1Click();
    void Label10Click();

    std::function<bool(const QUrl &)> openUrl_;
};

// "关于": a new About window, shown modally and destroyed when it closes.
void showAboutWindow(QWidget *parent);

} // namespace tarn
