// A control value that the settings keep: its value name, its kind and how it is read and set.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>

namespace kestrow {

// Integer: decimal text, int values. Boolean: "True"/"False", bool values. Text and
// ProtectedText: QString values, trimmed; ProtectedText is kept sealed.
enum class TPropKind { Integer, Boolean, Text, ProtectedText };

struct TStoredProp {
    QString name;  // component + "_" + property
    TPropKind kind;
    std::function<QVariant()> get;
    // Setting has the effects of the user changing the control.
    std::function<void(const QVariant&)> set;
};

}  // namespace kestrow
