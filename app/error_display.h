// The error box: how an error that escapes a handler is shown.
#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace kestrow {

// The text of the error box: a period follows the message unless its last character is "." or
// one that sorts before it (a blank, "!", ")", ...). An empty message stays empty.
QString ErrorBoxText(const QString& message);

// For an engine's failure the details list its entries, one a line: "[state] text" where the
// engine gives an SQL state, "[code/native code] text" otherwise.
QString ErrorDetails(const std::exception& error);

class TErrorDisplay {
  public:
    using THook = std::function<void(const QString& title, const QString& text,
                                     const QString& details)>;

    // Without a hook, Show opens a modal message box: the error icon, an OK button, the title,
    // the text and the details as its detailed text.
    void SetHook(THook hook) { hook_ = std::move(hook); }

    // The title is the application's name; the text is the program's message of the error
    // (what() for errors from elsewhere) with ErrorBoxText's period.
    void Show(const std::exception& error) const;

  private:
    THook hook_;
};

}  // namespace kestrow
