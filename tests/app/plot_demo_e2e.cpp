// The demo device plotted: the real window on a socat pty pair, the real demo device program
// on the other end, the "3. 演示设备数据曲线" template chosen and programmed reply ticked.
#include "plot/plot_page.h"
#include "scripting/script_editor_page.h"
#include "scripting/templates.h"
#include "window_on_pty.h"

#include <QCheckBox>
#include <QChart>
#include <QLineSeries>
#include <QTabWidget>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace tarn {
namespace {

using test::Wait_For;

class PlotDemoE2E : public test::WindowOnPty {
protected:
    void TearDown() override
    {
        window.reset();
        if (device > 0) {
            kill(device, SIGKILL);
            waitpid(device, nullptr, 0);
        }
    }
    // The device program sends a reading every 100 ms on the pty end the window does not use.
    void Start_Device()
    {
        device = fork();
        if (device == 0) {
            execl(DEMO_DEVICE_EXE, DEMO_DEVICE_EXE, pair->portB().c_str(), "100", static_cast<char *>(nullptr));
            _exit(127);
        }
        ASSERT_GT(device, 0);
    }
    pid_t device = -1;
};

TEST_F(PlotDemoE2E, TheTemplatePlotsTemperatureAndCounter)
{
    Open_Listed_Port();
    ASSERT_FALSE(HasFatalFailure());
    Start_Device();
    ASSERT_FALSE(HasFatalFailure());

    // The template is chosen in the combo as a user does.
    QComboBox *templates = window->ScriptPage->ComboBox_Temp();
    templates->setFocus();
    while (templates->currentIndex() != 2)
        QTest::keyClick(templates, Qt::Key_Down);
    ASSERT_EQ(window->ScriptPage->scriptText(), Template_DemoPlot());
    window->CheckBox_ShowCommandForm->click();
    ASSERT_TRUE(window->CheckBox_ShowCommandForm->isChecked());

    const TPlotData &data = window->PlotPage->data();
    ASSERT_TRUE(Wait_For([&] {
        const int counter = data.indexOf(QStringLiteral("计数"));
        return counter >= 0 && data.points(counter).size() >= 3;
    }, 10000)) << (seam.records.empty() ? "" : seam.records.back().text.toStdString());
    // The device counts up by one per reading; its temperature is a saw-tooth from 23.0 by
    // tenths, in step with the counter.
    const int temperature = data.indexOf(QStringLiteral("温度"));
    const int counter = data.indexOf(QStringLiteral("计数"));
    ASSERT_GE(temperature, 0);
    const auto &counts = data.points(counter);
    const auto &degrees = data.points(temperature);
    ASSERT_EQ(degrees.size(), counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i) {
        SCOPED_TRACE(i);
        if (i > 0)
            EXPECT_EQ(counts[i].value, counts[i - 1].value + 1);
        EXPECT_EQ(degrees[i].value, (230 + int(counts[i].value) % 50) / 10.0);
    }
    // The points reach the chart's lines once the page is looked at.
    window->PageControl1->setCurrentWidget(window->PlotPage);
    ASSERT_TRUE(Wait_For([&] {
        const auto series = window->PlotPage->chart()->series();
        return series.size() == 2 && static_cast<QLineSeries *>(series[1])->count() >= 3;
    }));
    EXPECT_TRUE(seam.records.empty());
}

} // namespace
} // namespace tarn
