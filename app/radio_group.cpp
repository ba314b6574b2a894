/*
 * TGroupBox draws an etched frame with its title cut into the top line. It grabs the title's
 * mnemonic as a shortcut, and that shortcut moves the focus to the box's checked button or to its
 * first control that takes Tab focus. TRadioGroup builds on it, placing radio buttons column by
 * column in a grid below the title. The buttons sit in an exclusive QButtonGroup whose ids are the
 * item indices. The grid's top margin follows the title height whenever the font changes.
 */
#include "radio_group.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeySequence>
#include <QPainter>
#include <QRadioButton>
#include <QShortcutEvent>
#include <QStyle>
#include <qdrawutil.h>

namespace kestrow {

namespace {

// Room on either side of the title where it breaks the frame line.
constexpr int kTitleIndent = 8;
constexpr int kTitlePadding = 2;

}  // namespace

TGroupBox::TGroupBox(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    // The id is kept so that event() can tell this box's own access key from other shortcuts.
    shortcutId_ = grabShortcut(QKeySequence::mnemonic(title_));
}

int TGroupBox::TitleHeight() const {
    // The height a line of text takes when drawn, rounded up to whole pixels.
    return fontMetrics().size(Qt::TextSingleLine, QStringLiteral("Xg")).height();
}

QSize TGroupBox::minimumSizeHint() const {
    const int titleWidth =
        fontMetrics().size(Qt::TextShowMnemonic, title_).width() + 2 * (kTitleIndent + kTitlePadding);
    const QSize inner = layout() != nullptr ? layout()->sizeHint() : QSize(0, 0);
    return {std::max(titleWidth, inner.width()), std::max(TitleHeight(), inner.height())};
}

bool TGroupBox::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut &&
        static_cast<QShortcutEvent*>(event)->shortcutId() == shortcutId_) {
        FocusInside();
        return true;
    }
    return QWidget::event(event);
}

void TGroupBox::FocusInside() {
    QWidget* first = nullptr;
    // Only direct children are searched. A checked button ends the search; until one is found, the
    // first focusable child in child order is kept as the fallback.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible() || !child->isEnabled() || (child->focusPolicy() & Qt::TabFocus) == 0)
            continue;
        auto* button = qobject_cast<QAbstractButton*>(child);
        if (button != nullptr && button->isChecked()) {
            first = button;
            break;
        }
        if (first == nullptr) first = child;
    }
    if (first != nullptr) first->setFocus(Qt::ShortcutFocusReason);
}

void TGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int titleHeight = TitleHeight();
    // An etched line round the box, through the middle of the title.
    qDrawShadeRect(&painter, rect().adjusted(0, titleHeight / 2, 0, 0), palette(), true, 1, 0);
    if (title_.isEmpty()) return;

    const int textWidth = fontMetrics().size(Qt::TextShowMnemonic, title_).width();
    const QRect titleRect(kTitleIndent, 0, textWidth + 2 * kTitlePadding, titleHeight);
    // The window colour is painted over the frame line so that the text stands on a clear gap.
    painter.fillRect(titleRect, palette().window());
    int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    // Styles that underline access keys only on demand hide the "&" mark instead of showing it.
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this))
        flags = Qt::AlignCenter | Qt::TextHideMnemonic;
    style()->drawItemText(&painter, titleRect, flags, palette(), isEnabled(), title_,
                          QPalette::WindowText);
}

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns,
                         QWidget* parent)
    : TGroupBox(caption, parent), group_(this) {
    auto* layout = new QGridLayout(this);
    layout->setHorizontalSpacing(2);
    layout->setVerticalSpacing(0);
    // Rows are the item count divided by the columns, rounded up. Items fill each column downward:
    // with 5 items in 3 columns there are 2 rows, so items 0 and 1 are in column 0, 2 and 3 in
    // column 1, and 4 in column 2.
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        // The item index serves as the button id, so checkedId() returns the index directly.
        group_.addButton(button, i);
        layout->addWidget(button, i % rows, i / rows);
    }
    FitMargins();
}

void TRadioGroup::FitMargins() {
    // The top margin equals the title height, so the first row of buttons starts below the title.
    layout()->setContentsMargins(4, TitleHeight(), 2, 2);
}

void TRadioGroup::changeEvent(QEvent* event) {
    TGroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange) FitMargins();
}

void TRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* button = group_.button(index)) {
        button->setChecked(true);
    } else if (QAbstractButton* checked = group_.checkedButton()) {
        // An exclusive group refuses to uncheck its last button.
        group_.setExclusive(false);
        checked->setChecked(false);
        group_.setExclusive(true);
    }
}

}  // namespace kestrow
