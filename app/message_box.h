// The plain message box: a text for the user, with the application's title, no icon and an OK
// button.
#pragma once

#include <QString>
#include <functional>

namespace kestrow {

class TMessageDisplay {
  public:
    using THook = std::function<void(const QString& title, const QString& text)>;

    // Without a hook, Show opens the modal box; tests record the texts instead.
    void SetHook(THook hook) { hook_ = std::move(hook); }

    // The text is shown as it stands: no period is added and line breaks stay.
    void Show(const QString& text) const;

  private:
    THook hook_;
};

}  // namespace kestrow
