// The window's controls as the window tests reach them: by name, and a list box by its texts.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/text_list_box.h"

namespace kestrow::testing {

// The control of the window named `name`; a missing one ends the test program.
template <typename T>
T* FindControl(const QWidget& form, const QString& name) {
    T* widget = form.findChild<T*>(name);
    if (widget == nullptr) qFatal("no control %s", qPrintable(name));
    return widget;
}

// The texts of the list box named `name`, top to bottom.
inline QStringList ListItems(const QWidget& form, const QString& name) {
    QStringList items;
    auto* box = FindControl<TTextListBox>(form, name);
    for (int i = 0; i < box->count(); ++i) items << box->item(i)->text();
    return items;
}

}  // namespace kestrow::testing
