// The window's own small widgets driven on the offscreen platform: the splitter, the text list
// box, the memos, the anchored layout and the busy-cursor stack.
#include <QBoxLayout>
#include <QCheckBox>
#include <QCursor>
#include <QLineEdit>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QRubberBand>
#include <QScrollBar>
#include <QtTest>
#include <memory>
#include <thread>

#include "app/anchor_layout.h"
#include "app/busy_cursor.h"
#include "app/memo.h"
#include "app/splitter.h"
#include "app/text_list_box.h"
#include "qtest_entry.h"

namespace kestrow {

namespace {

// A panel of `length` along the axis holding a control of `resizedSize`, the splitter and a
// control that fills the rest, laid out as the window lays out its panels.
struct TSplitPanel {
    // Builds a panel whose box layout has no margins or spacing, so the length splits exactly into
    // resized control, splitter and filling control; resized and filling start without a parent
    // and become children of panel when the layout adds them.
    TSplitPanel(Qt::Orientation orientation, int length, int resizedSize)
        : resized(new QWidget), filling(new QWidget) {
        auto* layout = new QBoxLayout(
            orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom,
            &panel);
        // Zero margins and spacing make the filling control take exactly length - resizedSize - 3,
        // since the splitter is 3 pixels thick (see splitterLooks); with 708 and 337 that is 368.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // SetControls gets the resized control first and the filling one second; the tests expect
        // only the first to take a new size after a drag.
        splitter = new TvgSplitter(orientation, &panel);
        splitter->SetControls(resized, filling);
        layout->addWidget(resized);
        layout->addWidget(splitter);
        layout->addWidget(filling);
        if (orientation == Qt::Horizontal) {
            // The fixed size pins the resized control, so the layout hands whatever remains along
            // the axis to the filling control; the cross size is 285 across and 708 down.
            resized->setFixedWidth(resizedSize);
            panel.resize(length, 285);
        } else {
            resized->setFixedHeight(resizedSize);
            panel.resize(708, length);
        }
        // Shown at once so callers only have to wait for exposure or activation before sending
        // input.
        panel.show();
    }
    // The widget's extent along the split axis: width for a horizontal splitter, height for a
    // vertical one.
    int Along(const QWidget& widget) const {
        return splitter->Orientation() == Qt::Horizontal ? widget.width() : widget.height();
    }
    // Finds the drag line as the panel's rubber band; -1 when there is none or it is hidden, which
    // the tests read as "no drag shown".
    int LineAt() const {
        const QRubberBand* line = panel.findChild<QRubberBand*>();
        if (line == nullptr || !line->isVisible()) return -1;
        return splitter->Orientation() == Qt::Horizontal ? line->x() : line->y();
    }
    // A point of the splitter and one `distance` further along the axis, in window coordinates.
    QPoint Grip() const { return splitter->mapTo(&panel, QPoint(1, 1)); }
    // Offsets the grip point along the axis only, so one distance serves both orientations.
    QPoint Moved(int distance) const {
        return Grip() + (splitter->Orientation() == Qt::Horizontal ? QPoint(distance, 0)
                                                                    : QPoint(0, distance));
    }
    // The panel's native window, which the QTest mouse and key calls below take as their target;
    // points are in panel coordinates because the panel is top-level.
    QWindow* Window() { return panel.windowHandle(); }

    // Top-level owner of the three controls and the layout, so all of them go with it when the
    // panel is destroyed.
    QWidget panel;
    QWidget* resized;
    QWidget* filling;
    // Set in the constructor once the panel exists to parent it.
    TvgSplitter* splitter = nullptr;
};

// Types the text key by key; characters outside Latin-1 come as the text of an unnamed key, as a
// keyboard layout sends them.
void Type(QWidget* widget, const QString& text) {
    // Each character is a separate click with no named key, so the widget sees only the event
    // text.
    for (const QChar character : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character),
                            Qt::NoModifier);
    }
}

}  // namespace

// Each slot ending in _data supplies rows for the slot of the same name, which QtTest runs once
// per row.
class WidgetsTest : public QObject {
    Q_OBJECT

  private slots:
    void splitterDrag_data();
    void splitterDrag();
    void splitterEscapeCancels();
    void splitterLooks();
    void textListBoxScrollRange_data();
    void textListBoxScrollRange();
    void memoSettings();
    void anchoredCaptionGrows_data();
    void anchoredCaptionGrows();
    void memoTextAsTyped_data();
    void memoTextAsTyped();
    void cursorStack();
    void cursorStackIgnoresOtherThreads();
};

// The limits keep 30 pixels on each side of the 3-pixel splitter: across, 708 - 30 - 3 = 675;
// down, 461 - 30 - 3 = 428. 337 + 338 lands exactly on 675, and 337 - 307 lands exactly on 30.
void WidgetsTest::splitterDrag_data() {
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("distance");
    QTest::addColumn<int>("expected");

    // 708 wide with 337 to the left of the splitter: anything from 30 to 708 - 30 - 3 = 675.
    QTest::newRow("left of 708, within") << Qt::Horizontal << 708 << 337 << -100 << 237;
    // 337 + 338 = 675, the upper limit, so the clamp has nothing to cut.
    QTest::newRow("left of 708, to the upper limit") << Qt::Horizontal << 708 << 337 << 338 << 675;
    QTest::newRow("left of 708, past the upper limit")
        << Qt::Horizontal << 708 << 337 << 1000 << 675;
    // 337 - 1000 would be negative; the drop is held at the lower limit of 30.
    QTest::newRow("left of 708, past the lower limit")
        << Qt::Horizontal << 708 << 337 << -1000 << 30;
    QTest::newRow("left of 708, to the lower limit") << Qt::Horizontal << 708 << 337 << -307 << 30;
    // 285 + 50 = 335 sits between 30 and 428, so it is taken unchanged.
    QTest::newRow("above, within") << Qt::Vertical << 461 << 285 << 50 << 335;
    QTest::newRow("above, past the upper limit") << Qt::Vertical << 461 << 285 << 900 << 428;
    QTest::newRow("above, past the lower limit") << Qt::Vertical << 461 << 285 << -900 << 30;
}

// Drags the splitter from its grip by `distance`, checks the line while the button is down and the
// sizes after release; the resized control fills 0..start-1, so the splitter begins at `start`.
void WidgetsTest::splitterDrag() {
    QFETCH(Qt::Orientation, orientation);
    QFETCH(int, length);
    QFETCH(int, start);
    QFETCH(int, distance);
    QFETCH(int, expected);
    TSplitPanel split(orientation, length, start);
    QVERIFY(QTest::qWaitForWindowExposed(&split.panel));
    // Before any drag the filling control holds the rest, e.g. 708 - 337 - 3 = 368.
    QCOMPARE(split.Along(*split.filling), length - start - 3);
    const int splitterAt = start;

    QTest::mousePress(split.Window(), Qt::LeftButton, {}, split.Grip());
    QVERIFY(split.splitter->Dragging());
    // Two moves, half and then the full distance, so the line follows an intermediate position
    // before settling.
    QTest::mouseMove(split.Window(), split.Moved(distance / 2));
    QTest::mouseMove(split.Window(), split.Moved(distance));
    // The line shows where the splitter will go; nothing is resized yet.
    QCOMPARE(split.LineAt(), splitterAt + expected - start);
    QCOMPARE(split.Along(*split.resized), start);
    // Released at the last moved point, so the drop position is the one the line showed.
    QTest::mouseRelease(split.Window(), Qt::LeftButton, {}, split.Moved(distance));

    QVERIFY(!split.splitter->Dragging());
    QCOMPARE(split.LineAt(), -1);
    QCOMPARE(split.Along(*split.resized), expected);
    QCOMPARE(split.Along(*split.filling), length - expected - 3);
    // The drop keeps at least MinSize on the far side too; at the upper limit 708 - 675 - 3 = 30.
    QVERIFY(split.Along(*split.filling) >= split.splitter->MinSize());
}

// The panel must be active, not merely exposed, because the Escape key goes to the active window.
void WidgetsTest::splitterEscapeCancels() {
    TSplitPanel split(Qt::Horizontal, 708, 337);
    QVERIFY(QTest::qWaitForWindowActive(&split.panel));
    QTest::mousePress(split.Window(), Qt::LeftButton, {}, split.Grip());
    QTest::mouseMove(split.Window(), split.Moved(120));
    // The line follows the mouse at 337 + 120 = 457, within the limits.
    QCOMPARE(split.LineAt(), 337 + 120);
    QTest::keyClick(split.Window(), Qt::Key_Escape);
    QVERIFY(!split.splitter->Dragging());
    QCOMPARE(split.LineAt(), -1);
    // Moving and releasing after Escape must not resume the cancelled drag, so the widths stay 337
    // and 708 - 337 - 3 = 368.
    QTest::mouseMove(split.Window(), split.Moved(150));
    QTest::mouseRelease(split.Window(), Qt::LeftButton, {}, split.Moved(150));
    QCOMPARE(split.resized->width(), 337);
    QCOMPARE(split.filling->width(), 368);

    // The next drag starts afresh.
    QTest::mousePress(split.Window(), Qt::LeftButton, {}, split.Grip());
    // A fresh press counts from the current grip: 337 + 10 = 347, with nothing left over from the
    // cancelled 120 or 150.
    QTest::mouseMove(split.Window(), split.Moved(10));
    QTest::mouseRelease(split.Window(), Qt::LeftButton, {}, split.Moved(10));
    QCOMPARE(split.resized->width(), 347);
}

// The splitter is 3 pixels thick and spans the panel's cross size (285 across, 708 down), with the
// split cursor matching its axis.
void WidgetsTest::splitterLooks() {
    TSplitPanel across(Qt::Horizontal, 708, 337);
    TSplitPanel down(Qt::Vertical, 461, 285);
    QCOMPARE(across.splitter->width(), 3);
    QCOMPARE(across.splitter->height(), 285);
    QCOMPARE(across.splitter->cursor().shape(), Qt::SplitHCursor);
    QCOMPARE(down.splitter->height(), 3);
    QCOMPARE(down.splitter->width(), 708);
    QCOMPARE(down.splitter->cursor().shape(), Qt::SplitVCursor);

    // A light edge on the side of the resized control, a dark one on the other.
    const QImage image = across.splitter->grab().toImage();
    const QPalette& palette = across.splitter->palette();
    // Column 0 borders the resized control and column 2 the filling one; row 10 lies well inside
    // the 285-pixel height.
    QCOMPARE(image.pixelColor(0, 10).rgb(), palette.light().color().rgb());
    QCOMPARE(image.pixelColor(2, 10).rgb(), palette.dark().color().rgb());
}

// `widest` is the item expected to set the scroll width after an optional removal or rename; -1
// skips that edit, and an empty `widest` means no items at all.
void WidgetsTest::textListBoxScrollRange_data() {
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("removeRow");
    QTest::addColumn<int>("renameRow");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<QString>("widest");

    const QString longName = QStringLiteral("CUSTOMER_ORDERS_BY_REGION_AND_QUARTER_ARCHIVE_1999");
    const QStringList names = {QStringLiteral("ORDERS"), longName, QStringLiteral("PARTS")};
    QTest::newRow("short names") << QStringList{"A", "BB"} << -1 << -1 << QString() << "BB";
    QTest::newRow("a long name") << names << -1 << -1 << QString() << longName;
    // Row 1 is the long name, so removing it leaves ORDERS and PARTS.
    QTest::newRow("the long name removed")
        << names << 1 << -1 << QString() << QStringLiteral("ORDERS");
    QTest::newRow("the long name renamed") << names << -1 << 1 << "X" << QStringLiteral("ORDERS");
    // Renaming PARTS to a name longer than the long one makes it the new widest.
    QTest::newRow("a short name made long") << names << -1 << 2 << longName + "_2" << longName + "_2";
    QTest::newRow("empty") << QStringList() << -1 << -1 << QString() << QString();
}

// The expected scroll width is the widest text's advance plus one 'x' of padding, or 0 for an
// empty list.
void WidgetsTest::textListBoxScrollRange() {
    QFETCH(QStringList, items);
    QFETCH(int, removeRow);
    QFETCH(int, renameRow);
    QFETCH(QString, newText);
    QFETCH(QString, widest);
    TTextListBox list;
    list.resize(89, 217);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.addItems(items);
    // takeItem hands the item back to the caller, so it is deleted here.
    if (removeRow >= 0) delete list.takeItem(removeRow);
    if (renameRow >= 0) list.item(renameRow)->setText(newText);
    // Lets posted events run so the checks see the list after the edits.
    QCoreApplication::sendPostedEvents();

    const QFontMetrics metrics = list.fontMetrics();
    const int scrollWidth =
        widest.isEmpty() ? 0 : metrics.horizontalAdvance(widest) + metrics.horizontalAdvance('x');
    QCOMPARE(list.ScrollWidth(), scrollWidth);
    // Clamped at 0: when every name fits in the 89-pixel box there is nothing to scroll.
    const int maximum = std::max(0, scrollWidth - list.viewport()->width());
    QCOMPARE(list.horizontalScrollBar()->maximum(), maximum);
    QCOMPARE(list.selectionMode(), QAbstractItemView::SingleSelection);
    // With no items findItems would return an empty list, and front() on it must not be called.
    if (widest.isEmpty()) return;

    // Scrolled to the end, the items have moved left by the whole range.
    QListWidgetItem* item = list.findItems(widest, Qt::MatchExactly).front();
    const int left = list.visualItemRect(item).left();
    list.horizontalScrollBar()->setValue(maximum);
    // At the end of the range every item has moved left by exactly the maximum.
    QCOMPARE(list.visualItemRect(item).left(), left - maximum);
}

// CreateMemo parents the memo to the page, names it, and gives it an 8-point fixed-pitch font, no
// wrapping and both scroll bars always on.
void WidgetsTest::memoSettings() {
    QWidget page;
    QPlainTextEdit* memo = CreateMemo(&page, QStringLiteral("meSQL"));
    QCOMPARE(memo->parent(), &page);
    QCOMPARE(memo->objectName(), QStringLiteral("meSQL"));
    QCOMPARE(memo->font().pointSize(), 8);
    QVERIFY(QFontInfo(memo->font()).fixedPitch());
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// Left-anchored checks grow rightwards until a neighbour on the same row or the parent's edge: 60
// - 4 = 56 and 80 - 4 = 76. A right-anchored one at 300..329 grows leftwards and stops at a
// neighbour ending at 290, giving width 330 - 290 = 40.
void WidgetsTest::anchoredCaptionGrows_data() {
    // A left or width of -1 in `expected` stands for the caption's own width.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("design");
    QTest::addColumn<int>("anchors");
    QTest::addColumn<QRect>("neighbour");
    QTest::addColumn<int>("parentWidth");
    QTest::addColumn<QRect>("expected");
    const int topLeft = kAnchorsTopLeft;
    // Anchored right and top only, so the right edge stays fixed and any growth goes to the left.
    const int right = akRight | akTop;
    QTest::newRow("grows to its text") << "check" << QRect(4, 4, 30, 17) << topLeft << QRect()
                                       << 400 << QRect(4, 4, -1, 17);
    QTest::newRow("stops at the neighbour on its right")
        << "check" << QRect(4, 4, 30, 17) << topLeft << QRect(60, 0, 50, 21) << 400
        << QRect(4, 4, 56, 17);
    // The neighbour's rows 30..50 don't overlap the caption's rows 4..20, so it does not limit the
    // growth.
    QTest::newRow("a control below is no neighbour")
        << "check" << QRect(4, 4, 30, 17) << topLeft << QRect(60, 30, 50, 21) << 400
        << QRect(4, 4, -1, 17);
    QTest::newRow("stops at the parent's edge")
        << "check" << QRect(4, 4, 30, 17) << topLeft << QRect() << 80 << QRect(4, 4, 76, 17);
    QTest::newRow("kept to the right, grows to the left")
        << "check" << QRect(300, 4, 30, 17) << right << QRect() << 400 << QRect(-1, 4, -1, 17);
    QTest::newRow("kept to the right, stops at the neighbour on its left")
        << "check" << QRect(300, 4, 30, 17) << right << QRect(0, 0, 290, 21) << 400
        << QRect(290, 4, 40, 17);
    QTest::newRow("a caption that fits keeps the design")
        << "short" << QRect(4, 4, 90, 17) << topLeft << QRect() << 400 << QRect(4, 4, 90, 17);
    QTest::newRow("an edit keeps the design")
        << "edit" << QRect(4, 4, 20, 21) << topLeft << QRect() << 400 << QRect(4, 4, 20, 21);
}

// Places an edit or a check box at its design rectangle with the given anchors, plus an optional
// neighbour with default anchors, then compares the shown geometry with the expected one.
void WidgetsTest::anchoredCaptionGrows() {
    QFETCH(QString, kind);
    QFETCH(QRect, design);
    QFETCH(int, anchors);
    QFETCH(QRect, neighbour);
    QFETCH(int, parentWidth);
    QFETCH(QRect, expected);
    QWidget parent;
    // The design size equals the size the parent is later given, so anchors alone cause no
    // movement.
    auto* layout = new TAnchorLayout(&parent, {parentWidth, 100});
    QWidget* control = nullptr;
    if (kind == "edit") {
        control = new QLineEdit(QStringLiteral("a text much wider than the box"), &parent);
    } else {
        control = new QCheckBox(kind == "short" ? QStringLiteral("&Ok")
                                                : QStringLiteral("Force IAppServer all the way"),
                                &parent);
    }
    layout->Place(control, design, anchors);
    if (!neighbour.isNull()) layout->Place(new QLineEdit(&parent), neighbour);
    parent.resize(parentWidth, 100);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    const int need = CaptionSize(*control).width();
    // Only an edit may report no caption width; a check box must need some.
    QVERIFY(need > 0 || kind == "edit");
    if (expected.width() == -1) expected.setWidth(need);
    // A right-kept caption ends at design.right(): for 300..329, left = 330 - need.
    if (expected.left() == -1) expected.moveLeft(design.right() + 1 - need);
    QCOMPARE(control->geometry(), expected);
}

// Results are compared as UTF-8 bytes, so non-Latin-1 characters typed through Type must come out
// as their multi-byte forms.
void WidgetsTest::memoTextAsTyped_data() {
    // Each entry of `typed` is typed as it stands, with a line break between entries.
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<Qt::KeyboardModifiers>("breakModifiers");
    QTest::addColumn<QByteArray>("expected");

    // 7 + 20 × 19 + 8 = 395 characters, far wider than the 205-pixel memo; with wrapping off it
    // stays one line.
    const QString longLine =
        QStringLiteral("SELECT ") + QStringLiteral("COLUMN_NUMBER_ONE, ").repeated(20) + "X FROM T";
    QTest::newRow("a line longer than the memo stays one line")
        << QStringList{longLine} << Qt::KeyboardModifiers() << longLine.toUtf8();
    QTest::newRow("Enter separates lines")
        << QStringList{"SELECT *", "FROM t", "WHERE a = 1"} << Qt::KeyboardModifiers()
        << QByteArray("SELECT *\nFROM t\nWHERE a = 1");
    // A break typed with Shift must reach the text as the same plain line feed as Enter.
    QTest::newRow("Shift+Enter separates lines")
        << QStringList{"SELECT *", "FROM t"} << Qt::KeyboardModifiers(Qt::ShiftModifier)
        << QByteArray("SELECT *\nFROM t");
    QTest::newRow("an empty line kept") << QStringList{"a", "", "b"} << Qt::KeyboardModifiers()
                                        << QByteArray("a\n\nb");
    QTest::newRow("UTF-8") << QStringList{QStringLiteral("SELECT 'Müller €'")}
                           << Qt::KeyboardModifiers()
                           << QByteArray("SELECT 'M\xc3\xbcller \xe2\x82\xac'");
}

// Waits for the page to be exposed before typing, presses Return with the row's modifiers between
// entries, then reads the text back through MemoText.
void WidgetsTest::memoTextAsTyped() {
    QFETCH(QStringList, typed);
    QFETCH(Qt::KeyboardModifiers, breakModifiers);
    QFETCH(QByteArray, expected);
    QWidget page;
    QPlainTextEdit* memo = CreateMemo(&page, QStringLiteral("meSQL"));
    memo->resize(205, 185);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The break comes before every entry but the first, so the text never starts or ends with one.
    for (qsizetype line = 0; line < typed.size(); ++line) {
        if (line > 0) QTest::keyClick(memo, Qt::Key_Return, breakModifiers);
        Type(memo, typed[line]);
    }
    QCOMPARE(QByteArray::fromStdString(MemoText(*memo)), expected);
}

// Push and pop drive the application's override cursor: the top of the stack is shown, and an
// empty stack means no override.
void WidgetsTest::cursorStack() {
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    PushCursor(Qt::WaitCursor);
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    PushCursor(Qt::BusyCursor);
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    PopCursor();
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    PopCursor();
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    // Popping the empty stack leaves the default cursor.
    PopCursor();
    // The extra pop must not unbalance later calls: the next push shows and pops normally.
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    PushCursor(Qt::WaitCursor);
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    PopCursor();
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

// Calls on other threads leave the main thread's stack alone; join makes each worker finish before
// the checks run.
void WidgetsTest::cursorStackIgnoresOtherThreads() {
    std::thread([] { PushCursor(Qt::WaitCursor); }).join();
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);

    PushCursor(Qt::WaitCursor);
    std::thread([] {
        PopCursor();
        PushCursor(Qt::BusyCursor);
    }).join();
    // The worker's pop and push had no effect, so the main thread's wait cursor is still on top.
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    PopCursor();
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

}  // namespace kestrow

// Runs WidgetsTest under the name widgets_test; the .moc include after it supplies the meta-object
// code for the Q_OBJECT class defined in this .cpp.
KESTROW_QTEST_MAIN(widgets_test, kestrow::WidgetsTest)
#include "widgets_test.moc"
