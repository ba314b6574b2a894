/*
 * Picks the window and memo fonts by face name, falling back to a system font, both at 8 points.
 */
#include "app/main_form_fonts.h"

#include <QFontDatabase>

namespace kestrow {

namespace {

constexpr int kPointSize = 8;

QFont Substitute(const QString& family, QFontDatabase::SystemFont fallback) {
    QFont font = QFontDatabase::hasFamily(family) ? QFont(family) : QFontDatabase::systemFont(fallback);
    // Set after the choice, so the system fallback also gets 8 points rather than its own size.
    font.setPointSize(kPointSize);
    return font;
}

}  // namespace

QFont WindowFont() {
    return Substitute(QStringLiteral("Liberation Sans"), QFontDatabase::GeneralFont);
}

QFont MemoFont() {
    QFont font = Substitute(QStringLiteral("Liberation Mono"), QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    return font;
}

}  // namespace kestrow
