#pragma once
// The port combo (串口号). Device paths are long ("/dev/serial/by-id/usb-..."), so the list
// opens as wide as its longest entry and the box's hint names the chosen one in full. The
// list is read again whenever it opens, so an adapter plugged back in is there to choose
// without the refresh button.
#include <QComboBox>
#include <QStringList>

namespace tarn {

class TPortCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TPortCombo(QStringList extraPorts, QWidget *parent = nullptr);

    // Lists the ports anew; the entry showing before stays chosen if it is still there.
    void Reload();
    // With nothing chosen (the port went away): lists the ports anew and chooses
    // `remembered` if it is back. True when something is chosen afterwards.
    bool Choose_If_Back(const QString &remembered);

    void showPopup() override;
    // The hint names the chosen port (also after a change made with signals blocked).
    void Update_Hint();

private:
    void Fit_Popup();

    QStringList FExtraPorts;
};

} // namespace tarn
