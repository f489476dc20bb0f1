// Every window of the program on a screen scaled by two (QT_SCALE_FACTOR=2,
// as ctest runs it): each control keeps its place and size in proportion,
// twice what the same window measures unscaled, and every text a static,
// button, check box or group box shows fits inside it.  The unscaled
// measures come from the same executable run again with QT_SCALE_FACTOR=1
// and --measure FILE, which writes them and ends.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QWindow>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/AboutDlg.h"
#include "app/MainWindowTemplate.h"
#include "command/ParameterDialogs.h"
#include "config/ConfigDlg.h"
#include "config/SelectedDeviceKeyDlg.h"
#include "monitor/MonitorDlg.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/DialogWindow.h"
#include "platform/gui/Snapshot.h"
#include "platform/gui/StaticControl.h"
#include "support/QtTestApp.h"
#include "support/TempDir.h"

namespace {

const std::string LocalAddresses = "192.168.1.20";

// Every window the program shows from a template, each by its name.
struct WindowMaker {
    const char* name;
    std::function<std::unique_ptr<Dialog>()> make;
};

// MeasureAll walks this list in order, and EveryControlKeepsItsProportions pairs the scaled and
// unscaled measures by index, so both runs must build the same list in the same order.
std::vector<WindowMaker> Windows()
{
    // Turns a template function into a maker that calls the template afresh and wraps the result
    // in a plain Dialog, so each call of the maker gives a new, uncreated dialog.
    auto plain = [](DialogTemplate (*tpl)()) {
        return [tpl] { return std::make_unique<Dialog>(tpl()); };
    };
    return {
        {"main window", plain(MainWindowTemplate)},
        {"monitor", plain(MonitorTemplate)},
        {"configuration", plain(ConfigDialogTemplate)},
        {"key prompt", plain(SelectedDeviceKeyTemplate)},
        {"energize time", plain(EnergizeTimeTemplate)},
        {"event address", plain(EventIpPortTemplate)},
        {"log port", plain(GetLogPortTemplate)},
        {"daylight saving", plain(DayLightSavingsTemplate)},
        {"about box", [] { return std::make_unique<CMyAboutDlg>(&LocalAddresses); }},
        {"short about box", [] { return std::make_unique<CAboutDlg>(); }},
    };
}

// One control as measured on the screen, in device pixels.
struct Measure {
    std::string window;
    std::string kind;  // the widget's class
    int x = 0, y = 0, width = 0, height = 0;
};

// The controls of the window in their order, the client area first.
std::vector<Measure> MeasureWindow(const std::string& name, DialogWindow& window)
{
    // The ratio comes from the native window when one exists, else from the widget itself; under
    // QT_SCALE_FACTOR=2 it is 2, so a control 75 logical pixels wide is recorded as 150.
    const qreal ratio = window.windowHandle() ? window.windowHandle()->devicePixelRatio()
                                              : window.devicePixelRatioF();
    // Rounds to the nearest device pixel, so a logical 37 at a ratio of 1.5 gives 55.5 and is
    // stored as 56.
    auto device = [ratio](int logical) { return int(std::lround(logical * ratio)); };
    std::vector<Measure> out;
    QWidget* client = window.ClientArea();
    // The client area is recorded at 0,0 with its own size; the children's geometry that follows
    // is relative to it.
    out.push_back({name, "client", 0, 0, device(client->width()), device(client->height())});
    // Only direct children are measured, in the order findChildren returns them, which is the same
    // in both runs because the same templates build them.
    for (QWidget* child : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect r = child->geometry();
        out.push_back({name, child->metaObject()->className(), device(r.x()), device(r.y()),
                       device(r.width()), device(r.height())});
    }
    return out;
}

// Opens every window, shown, and measures it.
std::vector<Measure> MeasureAll()
{
    std::vector<Measure> all;
    for (const WindowMaker& maker : Windows()) {
        std::unique_ptr<Dialog> dialog = maker.make();
        // One window that fails to create empties the whole result; main then exits with 1, and
        // the proportions test reports that nothing was measured.
        if (!dialog->Create())
            return {};
        dialog->Show();
        // Lets the pending show and layout events run before any geometry is read.
        QApplication::processEvents();
        const std::vector<Measure> one = MeasureWindow(maker.name, *dialog->Window());
        all.insert(all.end(), one.begin(), one.end());
        // Each window is destroyed before the next is made, so only one is open while measuring.
        dialog->DestroyWindow();
        QApplication::processEvents();
    }
    return all;
}

// Writes the form ParseLine reads back, for example "monitor|QPushButton|20 40 150 46"; window
// names therefore must not contain '|'.
std::string Line(const Measure& m)
{
    std::ostringstream line;
    line << m.window << '|' << m.kind << '|' << m.x << ' ' << m.y << ' ' << m.width << ' '
         << m.height;
    return line.str();
}

// Splits at the first two bars: for "key prompt|QLabel|4 6 80 20", window is "key prompt", kind is
// "QLabel", and the four numbers are read from "4 6 80 20".
Measure ParseLine(const std::string& text)
{
    Measure m;
    const std::size_t first = text.find('|');
    const std::size_t second = text.find('|', first + 1);
    m.window = text.substr(0, first);
    m.kind = text.substr(first + 1, second - first - 1);
    std::istringstream(text.substr(second + 1)) >> m.x >> m.y >> m.width >> m.height;
    return m;
}

// The same executable, unscaled, measuring every window into a file.
std::vector<Measure> UnscaledMeasures(const std::string& file)
{
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the scale factor is overridden; the rest of the environment, QT_QPA_PLATFORM included,
    // passes to the child run unchanged.
    environment.insert("QT_SCALE_FACTOR", "1");
    run.setProcessEnvironment(environment);
    // The file name is relative, and the child starts in this process's current directory, so it
    // writes where this process then reads.
    run.start(QCoreApplication::applicationFilePath(),
              {"--measure", QString::fromStdString(file)});
    // A timeout, crash or non-zero exit yields no measures, which the proportions test turns into
    // a failed assertion instead of a comparison.
    if (!run.waitForFinished(60000) || run.exitStatus() != QProcess::NormalExit
        || run.exitCode() != 0)
        return {};
    std::vector<Measure> measures;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        measures.push_back(ParseLine(line));
    return measures;
}

// The text a control shows, and the width and height it has for it.
struct ShownText {
    QString text;
    QRectF room;
    // Only StaticControl sets this; every other kind is checked one line at a time.
    bool wraps = false;
};

// Fills the text and room for the four kinds of control that show text and returns false for any
// other, which the text test then skips.
bool ShownTextOf(QWidget& control, ShownText& shown)
{
    if (auto* label = qobject_cast<StaticControl*>(&control)) {
        shown.text = StaticControl::StripMnemonics(label->RawText());
        // A negative indent counts as zero: with margin 2 and indent -1 the inset is 2, so the
        // room loses 2 pixels on every side.
        const int inset = label->margin() + std::max(label->indent(), 0);
        shown.room = QRectF(label->contentsRect().adjusted(inset, inset, -inset, -inset));
        shown.wraps = label->wordWrap();
        return true;
    }
    if (auto* check = qobject_cast<QCheckBox*>(&control)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        shown.text = StaticControl::StripMnemonics(check->text());
        shown.room = QRectF(check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check));
        return true;
    }
    if (auto* button = qobject_cast<QPushButton*>(&control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        shown.text = StaticControl::StripMnemonics(button->text());
        shown.room = QRectF(
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button));
        return true;
    }
    if (auto* group = qobject_cast<QGroupBox*>(&control)) {
        // The title runs along the frame's top edge, inside its corners.
        QStyleOptionGroupBox option;
        option.initFrom(group);
        const QRect frame = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                           QStyle::SC_GroupBoxFrame, group);
        shown.text = StaticControl::StripMnemonics(group->title());
        // Taking 8 pixels off each side leaves room for the corners, and adding one line of font
        // height lets the title sit along the frame's top edge.
        shown.room = QRectF(frame.adjusted(8, 0, -8, 0));
        shown.room.setHeight(frame.height() + QFontMetricsF(group->font()).height());
        return true;
    }
    return false;
}

// What of the text does not fit; empty when all of it does.
std::string Clipped(QWidget& control, const ShownText& shown)
{
    const QFontMetricsF metrics(control.font(), &control);
    std::ostringstream out;
    // Wrapped text is laid out at the room's width with a height of 1e6, so only the width limits
    // the layout; then both sides are compared with half a pixel of slack.
    if (shown.wraps) {
        const QRectF needed = metrics.boundingRect(
            QRectF(0, 0, shown.room.width(), 1e6), Qt::TextWordWrap | Qt::AlignLeft, shown.text);
        if (needed.width() > shown.room.width() + 0.5 || needed.height() > shown.room.height() + 0.5)
            out << "wrapped text needs " << needed.width() << "x" << needed.height() << ", has "
                << shown.room.width() << "x" << shown.room.height();
        return out.str();
    }
    // Unwrapped text is checked one line at a time, since each line must fit the width on its own.
    const QStringList lines = shown.text.split('\n');
    for (const QString& line : lines) {
        const qreal width = metrics.horizontalAdvance(line);
        if (width > shown.room.width() + 0.5)
            out << "\"" << line.toStdString() << "\" needs " << width << " px, has "
                << shown.room.width() << "; ";
    }
    // The height check allows 1 pixel: two lines of 13 pixels need 26 and still pass in a room
    // 25.5 high, because 26 is not above 26.5.
    if (metrics.height() * lines.size() > shown.room.height() + 1.0)
        out << lines.size() << " lines need " << metrics.height() * lines.size()
            << " px high, has " << shown.room.height();
    return out.str();
}

class ScaledWindows : public ::testing::Test {
protected:
    // Measures once for the whole suite inside a temporary working directory; the file is read
    // before that directory goes away at the end of this scope.
    static void SetUpTestSuite()
    {
        TempWorkDir dir;
        unscaled_ = UnscaledMeasures("unscaled.txt");
    }

    static std::vector<Measure> unscaled_;
};

std::vector<Measure> ScaledWindows::unscaled_;

TEST_F(ScaledWindows, RunOnAScreenScaledByTwo)
{
    // The suite means to run under ctest's QT_SCALE_FACTOR=2, and this test fails when that
    // variable is missing or different.
    ASSERT_EQ(qgetenv("QT_SCALE_FACTOR"), QByteArray("2"));
    DialogWindow* probe = nullptr;
    Dialog dialog(EnergizeTimeTemplate());
    ASSERT_TRUE(dialog.Create());
    dialog.Show();
    probe = dialog.Window();
    ASSERT_NE(probe->windowHandle(), nullptr);
    EXPECT_DOUBLE_EQ(probe->windowHandle()->devicePixelRatio(), 2.0);
}

// The guide's pictures taken on the scaled screen show the window at its
// scale, filling its frame.
TEST_F(ScaledWindows, APictureOfAWindowIsTakenAtTheScreensScale)
{
    TempWorkDir dir;
    Dialog dialog(EnergizeTimeTemplate());
    ASSERT_TRUE(dialog.Create());
    dialog.Show();
    QApplication::processEvents();
    ASSERT_TRUE(SaveWindowImage(dialog, "scaled.png"));
    const QImage picture("scaled.png");
    ASSERT_FALSE(picture.isNull());
    const QSize window = dialog.Window()->size();
    // The picture must be about twice the window's logical width plus 4 pixels, within 2 pixels
    // either way, and taller than twice its height.
    EXPECT_NEAR(picture.width(), 2 * window.width() + 4, 2);
    EXPECT_GT(picture.height(), 2 * window.height());
    // The lower right corner inside the frame shows the window, not the frame.
    const QRgb frame = dialog.Window()->palette().color(QPalette::Dark).rgb();
    // Pixels 8 in from the lower right corner and from the bottom middle must not have the frame's
    // colour, which shows the window fills the picture to its edges.
    EXPECT_NE(picture.pixel(picture.width() - 8, picture.height() - 8), frame);
    EXPECT_NE(picture.pixel(picture.width() / 2 + 8, picture.height() - 8), frame);
}

TEST_F(ScaledWindows, EveryControlKeepsItsProportions)
{
    const std::vector<Measure> scaled = MeasureAll();
    ASSERT_FALSE(unscaled_.empty()) << "the unscaled run measured nothing";
    // The counts must match before the index-by-index pairing below means anything.
    ASSERT_EQ(scaled.size(), unscaled_.size());
    for (std::size_t i = 0; i < scaled.size(); ++i) {
        const Measure& s = scaled[i];
        const Measure& u = unscaled_[i];
        SCOPED_TRACE(Line(s) + " against unscaled " + Line(u));
        ASSERT_EQ(s.window, u.window);
        ASSERT_EQ(s.kind, u.kind);
        // Allows 2 device pixels either way, since each side was rounded on its own.
        EXPECT_NEAR(s.x, 2 * u.x, 2);
        EXPECT_NEAR(s.y, 2 * u.y, 2);
        EXPECT_NEAR(s.width, 2 * u.width, 2);
        EXPECT_NEAR(s.height, 2 * u.height, 2);
    }
}

TEST_F(ScaledWindows, EveryTextFitsItsControl)
{
    int checked = 0;
    for (const WindowMaker& maker : Windows()) {
        SCOPED_TRACE(maker.name);
        std::unique_ptr<Dialog> dialog = maker.make();
        ASSERT_TRUE(dialog->Create());
        dialog->Show();
        QApplication::processEvents();
        for (QWidget* control :
             dialog->Window()->ClientArea()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            ShownText shown;
            // Controls of other kinds, and texts that are empty or only spaces, are skipped and
            // not counted.
            if (!ShownTextOf(*control, shown) || shown.text.trimmed().isEmpty())
                continue;
            ++checked;
            EXPECT_EQ(Clipped(*control, shown), "")
                << control->metaObject()->className() << " \"" << shown.text.toStdString()
                << "\" at " << control->x() << "," << control->y() << " " << control->width()
                << "x" << control->height();
        }
        dialog->DestroyWindow();
        QApplication::processEvents();
    }
    // Requiring more than 50 checked texts across all windows keeps the test from passing when it
    // finds almost no controls to check.
    EXPECT_GT(checked, 50);
}

}  // namespace

// With --measure FILE: measures every window into FILE and ends; else runs
// the tests.
int main(int argc, char** argv)
{
    // Only exactly "--measure FILE" takes this branch, and the offscreen platform is used unless
    // the caller already chose one.
    if (argc == 3 && std::string(argv[1]) == "--measure") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
        QApplication app(argc, argv);
        const std::vector<Measure> measures = MeasureAll();
        std::ofstream out(argv[2]);
        for (const Measure& m : measures)
            out << Line(m) << '\n';
        // Returns 1 when nothing was measured or writing failed, which UnscaledMeasures takes as
        // having no measures.
        return measures.empty() || !out ? 1 : 0;
    }
    return RunQtTests(argc, argv);
}
