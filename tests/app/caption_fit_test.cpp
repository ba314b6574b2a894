// The window as a user sees it, with its own fonts at its design size: every caption fits its
// control, the controls keep their design rectangles where the text allows, and the frame
// "Connect type:" shows all three of its buttons. The whole program runs again in a child
// process at a scale factor of 1.5 (144 DPI).
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>
#include <set>

#include "app/db_grid.h"
#include "app/db_navigator.h"
#include "app/anchor_layout.h"
#include "app/main_form.h"
#include "app/radio_group.h"
#include "bare_window.h"
#include "qtest_entry.h"

namespace kestrow {

namespace {

using testing::TBareWindow;

bool InsideForeignWidget(const QWidget* widget) {
    for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
        // The grid and the navigator draw their own cells and glyphs.
        if (qobject_cast<const TDBGrid*>(up) != nullptr ||
            qobject_cast<const TDBNavigator*>(up) != nullptr)
            return true;
    }
    return false;
}

QString Describe(const QWidget* widget, const QString& text) {
    return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
        .arg(widget->objectName(), text)
        .arg(widget->x())
        .arg(widget->y())
        .arg(widget->width())
        .arg(widget->height());
}

// Where the style draws a button's caption: beside the indicator of a check box or radio
// button, inside the frame and margin of a push button.
QRect ButtonTextArea(const QAbstractButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    QStyle::SubElement area = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(&button) != nullptr) area = QStyle::SE_CheckBoxContents;
    if (qobject_cast<const QRadioButton*>(&button) != nullptr) area = QStyle::SE_RadioButtonContents;
    QRect rect = button.style()->subElementRect(area, &option, &button);
    if (area == QStyle::SE_PushButtonContents) {
        const int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, &option, &button);
        rect.adjust(margin / 2, 0, -(margin - margin / 2), 0);
    }
    return rect;
}

// The captions that do not fit on the page shown, with what the window walked.
QStringList Clipped(QWidget& form, std::set<QString>& walked) {
    QStringList clipped;
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        if (!widget->isVisible() || InsideForeignWidget(widget)) continue;
        QString text;
        QRect area;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
            area = label->contentsRect();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (qobject_cast<QPushButton*>(button) == nullptr &&
                qobject_cast<QCheckBox*>(button) == nullptr &&
                qobject_cast<QRadioButton*>(button) == nullptr)
                continue;
            text = button->text();
            area = ButtonTextArea(*button);
        } else if (auto* group = qobject_cast<TGroupBox*>(widget)) {
            text = group->Title();
            area = QRect(0, 0, group->width() - 20, group->TitleHeight());
        } else {
            continue;
        }
        walked.insert(widget->objectName().isEmpty() ? text : widget->objectName());
        const QSize need = widget->fontMetrics().size(Qt::TextShowMnemonic, text);
        const QRect parent = widget->parentWidget()->rect();
        if (need.width() > area.width() || need.height() > area.height() ||
            !parent.contains(widget->geometry())) {
            clipped << Describe(widget, text) +
                           QStringLiteral(" needs %1x%2 in %3x%4 of a parent %5x%6")
                                           .arg(need.width())
                                           .arg(need.height())
                                           .arg(area.width())
                                           .arg(area.height())
                                           .arg(parent.width())
                                           .arg(parent.height());
        }
    }
    return clipped;
}

// The controls with captions, as the window names them, and the items of rbOrigin.
const std::set<QString> kCaptioned = {
    "Label1",         "cmApplyIndex",  "cmOpen",          "cmExec",     "chTrans",
    "Label5",         "Label7",        "Label8",          "Label9",     "Label10",
    "Label11",        "gbConn",        "rbDCOM",          "rbSockets",  "rbOLE",
    "chForceAppServ", "cmConnect",     "cmApplyOrder",    "Label3",     "Label2",
    "Label4",         "cmBrowse",      "laDone",          "rbOrigin",   "First record",
    "Current record", "cmGenerate",    "lbTime",          "cmApplyUpdates",
    "cmCancelUpdates", "chAutoPost",    "laScriptFor",     "cmOptions"};

}  // namespace

class CaptionFitTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { UseWindowFont(); }

    void captionsFitOnEveryPage() {
        const QString factor = qEnvironmentVariable("QT_SCALE_FACTOR");
        TBareWindow w;
        if (!factor.isEmpty()) QCOMPARE(w.form.devicePixelRatio(), factor.toDouble());
        std::set<QString> walked;
        QStringList clipped;
        for (const auto& [outer, inner] : testing::kPages) {
            w.ShowPage(outer, inner);
            clipped << Clipped(w.form, walked);
        }
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
        for (const QString& name : kCaptioned)
            QVERIFY2(walked.count(name) == 1, qPrintable("not walked: " + name));
    }

    // The same walk at 144 DPI, in a child process that starts with the scale factor set.
    void captionsFitAt144Dpi() {
        if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) QSKIP("this is the scaled run itself");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_SCALE_FACTOR", "1.5");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The program is the runner of the window tests: it is told this file, then the function.
        child.start(QCoreApplication::applicationFilePath(),
                    {"caption_fit_test", "captionsFitOnEveryPage"});
        QVERIFY(child.waitForStarted());
        if (!child.waitForFinished(90000)) {
            child.kill();
            child.waitForFinished();
            QFAIL("the scaled run did not end");
        }
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
        QVERIFY2(output.contains("PASS   : kestrow::CaptionFitTest::captionsFitOnEveryPage"),
                 output.constData());
    }

    // Controls whose captions fit keep the rectangles of the design; those kept to the right or
    // bottom edge keep their design distances from it.
    void designRectanglesKept_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("design");
        QTest::addColumn<QSize>("parentDesign");  // empty: anchored to the left and top only
        const QSize midas(329, 257);
        const QSize inner(217, 229);
        QTest::newRow("edComputer") << 3 << "edComputer" << QRect(64, 4, 109, 21) << QSize();
        QTest::newRow("edOLE") << 3 << "edOLE" << QRect(64, 88, 109, 21) << QSize();
        QTest::newRow("gbConn") << 3 << "gbConn" << QRect(4, 112, 169, 81) << QSize();
        QTest::newRow("rbOLE") << 3 << "rbOLE" << QRect(8, 56, 101, 21) << QSize();
        QTest::newRow("edPort") << 3 << "edPort" << QRect(100, 32, 57, 21) << QSize();
        QTest::newRow("cmConnect") << 3 << "cmConnect" << QRect(4, 220, 75, 25) << QSize();
        QTest::newRow("rbOrigin") << 0 << "rbOrigin" << QRect(143, 136, 197, 41) << QSize();
        QTest::newRow("cmBrowse") << 0 << "cmBrowse" << QRect(300, 88, 64, 25) << QSize();
        QTest::newRow("cmOptions") << 0 << "cmOptions" << QRect(292, 184, 72, 25) << QSize();
        QTest::newRow("cbDialect") << 0 << "cbDialect" << QRect(204, 214, 160, 21) << QSize();
        QTest::newRow("laScriptFor") << 0 << "laScriptFor" << QRect(144, 218, 0, 0) << QSize();
        QTest::newRow("cmApplyUpdates") << 0 << "cmApplyUpdates" << QRect(240, 4, 101, 25) << QSize();
        QTest::newRow("chAutoPost") << 0 << "chAutoPost" << QRect(472, 8, 97, 17) << QSize();
        QTest::newRow("Label1") << 0 << "Label1" << QRect(4, 8, 0, 0) << QSize();
        QTest::newRow("cmApplyOrder") << 3 << "cmApplyOrder" << QRect(276, 220, 45, 25) << midas;
        QTest::newRow("edOrder") << 3 << "edOrder" << QRect(148, 220, 121, 21) << midas;
        QTest::newRow("cmApplyIndex") << 0 << "cmApplyIndex" << QRect(140, 200, 69, 25) << inner;
        QTest::newRow("chTrans") << 2 << "chTrans" << QRect(4, 204, 97, 17) << inner;
    }
    void designRectanglesKept() {
        QFETCH(int, page);
        QFETCH(QString, name);
        QFETCH(QRect, design);
        QFETCH(QSize, parentDesign);
        TBareWindow w;
        const auto [outer, inner] = testing::kPages[page];
        w.ShowPage(outer, inner);
        const QWidget* control = w.Find<QWidget>(qPrintable(name));
        const QSize parent = control->parentWidget()->size();
        if (design.width() == 0) design.setSize(control->size());
        if (parentDesign.isValid()) {
            // Right or bottom anchors, left or top free: the control moves with those edges.
            const bool right = design.left() > parentDesign.width() / 3;
            design.translate(right ? parent.width() - parentDesign.width() : 0,
                             parent.height() - parentDesign.height());
        }
        QCOMPARE(control->geometry(), design);
    }

    // A control that had to grow stays clear of the controls beside it.
    void grownControlsOverlapNothing() {
        TBareWindow w;
        QStringList overlaps;
        for (const auto& [outer, inner] : testing::kPages) {
            w.ShowPage(outer, inner);
            for (QWidget* widget : w.form.findChildren<QWidget*>()) {
                if (!widget->isVisible() || InsideForeignWidget(widget) || CaptionSize(*widget).isEmpty())
                    continue;
                for (QObject* object : widget->parentWidget()->children()) {
                    auto* sibling = qobject_cast<QWidget*>(object);
                    if (sibling == nullptr || sibling == widget || !sibling->isVisible()) continue;
                    // The design itself lets the port touch its radio buttons by a pixel.
                    const QRect common = widget->geometry() & sibling->geometry();
                    if (common.width() > 1 && common.height() > 1)
                        overlaps << widget->objectName() + " over " + sibling->objectName();
                }
            }
        }
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join('\n')));
    }

    // All three buttons of "Connect type:" lie in the frame and take a click where they are
    // drawn; checking one clears the others.
    void connectTypeButtonsClickable() {
        TBareWindow w;
        w.ShowPage(1);
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        auto* frame = w.Find<TGroupBox>("gbConn");
        QCOMPARE(frame->height(), 81);
        const char* names[] = {"rbSockets", "rbOLE", "rbDCOM"};
        for (const char* name : names) {
            auto* button = w.Find<QRadioButton>(name);
            QVERIFY2(frame->rect().contains(button->geometry()), name);
            QVERIFY2(button->geometry().top() >= frame->TitleHeight(), name);
            const QPoint at = button->mapTo(&w.form, QPoint(8, button->height() / 2));
            QCOMPARE(w.form.childAt(at), button);
            QTest::mouseClick(w.form.windowHandle(), Qt::LeftButton, {}, at);
            QApplication::processEvents();
            for (const char* other : names)
                QCOMPARE(w.Find<QRadioButton>(other)->isChecked(), qstrcmp(other, name) == 0);
        }
    }
};

}  // namespace kestrow

KESTROW_QTEST_MAIN(caption_fit_test, kestrow::CaptionFitTest)
#include "caption_fit_test.moc"
