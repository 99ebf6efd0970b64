/*
 * Builds a fixed-size borderless About dialog from hand-placed labels and a painted picture, and
 * routes clicks so that one closes it. The constructor lays out the labels, and showEvent fills
 * the version and bitness labels through FormShow each time the dialog appears. Left clicks on the
 * dialog itself reach mouseReleaseEvent and clicks on any label go through eventFilter; both end
 * in accept, except on the web-address label, which calls the replaceable openUrl_ and warns
 * through Show_Message when that returns false. showAboutWindow runs the dialog modally as a stack
 * object.
 */
#include "app/about_window.h"
#include "i18n/ui_text.h"

#include "monitor/message_seam.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace tarn {

namespace {

QFont yaheiFont(double points) {
    QFont f;
    f.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                   QStringLiteral("Noto Sans CJK SC")});
    f.setPointSizeF(points);
    return f;
}

// A label's own sheet: the program's theme sheet would otherwise give it the dark theme's
// light grey, nearly invisible on this window's white.
void setColour(QLabel *label, const QColor &colour) {
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(colour.name()));
}

// The picture on the left: drawn rather than shipped, a serial waveform over a dark
// gradient.
QPixmap aboutPicture(QSize size) {
    // The pixmap starts uninitialised; the gradient fill over its whole rect paints every pixel
    // before anything else is drawn.
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(20, 40, 60));
    g.setColorAt(1, QColor(5, 10, 18));
    p.fillRect(pm.rect(), g);

    const int w = size.width();
    const int h = size.height();
    QPainterPath wave;
    const int bits[] = {1, 0, 1, 1, 0, 0, 1, 0, 1, 1};
    // Ten bits share the width less a 10-pixel margin each side; for the 193x291 picture step is
    // 17.3, hi is 122.2 and lo 151.3, and since y grows downward the 1 bits sit above the 0 bits.
    const double step = (w - 20.0) / std::size(bits);
    const double hi = h * 0.42, lo = h * 0.52;
    wave.moveTo(10, hi);
    double x = 10;
    // Each bit adds a vertical edge to its level, then a flat run one step long, which gives a
    // square wave.
    for (int b : bits) {
        const double y = b ? hi : lo;
        wave.lineTo(x, y);
        x += step;
        wave.lineTo(x, y);
    }
    p.setPen(QPen(QColor(0, 255, 255), 3));
    p.drawPath(wave);

    p.setPen(QColor(0, 255, 0));
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(12);
    p.setFont(f);
    // Text rows are placed by fractions of the height: for height 291 this row starts at y 168 and
    // the title at y 52.
    p.drawText(QRect(0, int(h * 0.58), w, 20), Qt::AlignCenter, QStringLiteral(">>> 01 02 03"));
    p.setPen(QColor(255, 255, 255));
    f.setPixelSize(22);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, int(h * 0.18), w, 30), Qt::AlignCenter, QStringLiteral("Tarnwick"));
    return pm;
}

} // namespace

TForm_About::TForm_About(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      openUrl_([](const QUrl &url) { return QDesktopServices::openUrl(url); }) {
    setWindowTitle(TUi::tr("“Quessa” 可编程串口调试工具"));
    setFixedSize(491, 291);
    setFont(yaheiFont(10));
    // Its own light background: the green, red and blue captions stay readable under the
    // program's dark theme.
    setObjectName(QStringLiteral("Form_About"));
    setStyleSheet(QStringLiteral("QDialog#Form_About { background-color: rgb(250, 250, 250); } "
                                 "QLabel { color: rgb(33, 33, 33); }"));
    setAutoFillBackground(true);

    // Each label gets this dialog as parent, so Qt deletes it with the dialog; the raw pointers
    // kept in the header are not freed by hand.
    auto label = [this](const QString &text, QRect geometry) {
        auto *l = new QLabel(text, this);
        l->setGeometry(geometry);
        return l;
    };

    Image1 = label(QString(), QRect(0, 0, 193, 291));
    Image1->setScaledContents(true);
    // The geometry is set first, so the picture is drawn at exactly the label's 193x291 and the
    // scaled contents are not stretched.
    Image1->setPixmap(aboutPicture(Image1->size()));

    Label2 = label(TUi::tr("“Quessa” 可编程串口调试工具"), QRect(205, 14, 280, 34));
    Label2->setFont(yaheiFont(14));
    setColour(Label2, QColor(0, 128, 0));

    Label1 = label(QStringLiteral("Tarnwick"), QRect(205, 50, 272, 20));
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::Monospace);
    courier.setPointSizeF(10);
    Label1->setFont(courier);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setColour(Label1, QColor(255, 0, 0));

    Label3 = label(TUi::tr("版本："), QRect(205, 96, 50, 22));
    Label_Version = label(QString(), QRect(255, 96, 110, 22));
    Label_WindowsX = label(QString(), QRect(365, 96, 112, 22));
    Label_WindowsX->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setColour(Label_WindowsX, QColor(0, 128, 0));

    Label4 = label(TUi::tr("版权："), QRect(205, 130, 50, 22));
    Label5 = label(TUi::tr("© 2026 Tarnwick 开发组 保留所有权利"), QRect(255, 130, 226, 22));

    Label6 = label(TUi::tr("作者："), QRect(205, 164, 50, 22));
    Label7 = label(TUi::tr("Tarnwick 开发组"), QRect(255, 164, 110, 22));
    Label9 = label(QStringLiteral("QQ:"), QRect(370, 164, 30, 22));
    Label8 = label(TUi::tr("见项目主页"), QRect(400, 164, 80, 22));

    Label10 = label(makerUrl().toString(), QRect(205, 206, 272, 22));
    Label10->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label10->setCursor(Qt::PointingHandCursor);
    setColour(Label10, QColor(0, 0, 255));

    Label11 = label(TUi::tr("构建："), QRect(205, 254, 50, 22));
    Label12 = label(QStringLiteral("Qt ") + QString::fromLatin1(qVersion()), QRect(255, 254, 220, 22));
    // Both build labels are created and then hidden, so they still get the event filter but are
    // never seen.
    Label11->hide();
    Label12->hide();

    // Every label but the web address closes the window when clicked, like the picture.
    for (QLabel *l : findChildren<QLabel *>()) l->installEventFilter(this);

    // Centres the dialog on the primary screen's usable area; with no primary screen it keeps its
    // default position.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString TForm_About::programVersion() {
    return QStringLiteral(TARN_PROGRAM_VERSION);
}

QString TForm_About::bitnessText() {
    // The version's bitness must match the build; a 64-bit build calling itself X32 would
    // mislead whoever reads it to report a problem.
    return sizeof(void *) == 8 ? QStringLiteral("X64 Version") : QStringLiteral("X32 Version");
}

QUrl TForm_About::makerUrl() { return QUrl(QStringLiteral("https://tarnwick.example.org/")); }

// Runs on every show, so these two labels hold text only once the dialog is shown, not right after
// construction.
void TForm_About::FormShow() {
    Label_WindowsX->setText(bitnessText());
    Label_Version->setText(programVersion());
}

// accept ends the exec call in showAboutWindow.
void TForm_About::Image1Click() { accept(); }

// A false result from the opener leaves the dialog open and shows a warning that names the
// address.
void TForm_About::Label10Click() {
    if (!openUrl_(makerUrl()))
        Show_Message(this,
                     TUi::tr("无法打开网址 %1：系统中没有可以打开网页的浏览器。请安装浏览器后再试，"
                                    "或在其他设备上打开这个网址。")
                         .arg(makerUrl().toString()),
                     TUi::tr("提示"), TMsgDlgType::mtWarning);
}

void TForm_About::showEvent(QShowEvent *event) {
    FormShow();
    QDialog::showEvent(event);
}

void TForm_About::mouseReleaseEvent(QMouseEvent *event) {
    // The release must land inside the dialog, so pressing, dragging out and releasing there does
    // not close it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Image1Click();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

bool TForm_About::eventFilter(QObject *watched, QEvent *event) {
    // Taking the press keeps it from reaching the window, so the click is the label's.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        return true;
    // Release positions are local to the watched label, so only a left release inside that label's
    // own rect counts as a click.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        auto *w = qobject_cast<QWidget *>(watched);
        if (me->button() == Qt::LeftButton && w && w->rect().contains(me->position().toPoint())) {
            // Every other watched label, the picture included, closes the dialog.
            if (watched == Label10) Label10Click();
            else Image1Click();
            return true;
        }
    }
    // Other events, and releases outside the label, go on to the label as usual.
    return QDialog::eventFilter(watched, event);
}

void showAboutWindow(QWidget *parent) {
    TForm_About about(parent);
    about.exec();
}

} // namespace tarn
