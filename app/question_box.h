// The question box: a text for the user with Yes, No and Cancel, with the application's title.
#pragma once

#include <QString>
#include <functional>

namespace kestrow {

enum class TAnswer { Yes, No, Cancel };

class TQuestionDisplay {
  public:
    using THook = std::function<TAnswer(const QString& title, const QString& text)>;

    // Without a hook, Ask opens the modal box; tests answer it themselves.
    void SetHook(THook hook) { hook_ = std::move(hook); }

    // Closing the box without a button (Escape, the title bar) answers Cancel.
    TAnswer Ask(const QString& text) const;

  private:
    THook hook_;
};

}  // namespace kestrow
