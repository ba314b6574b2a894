// The window while it waits for an application server: the busy cursor shows, painting and
// timers go on, and the user's input is dropped until the answer (or the time limit) comes.
#pragma once

#include <QObject>

namespace kestrow {

class TServerWait : public QObject {
  public:
    TServerWait() = default;
    ~TServerWait() override;

    // The transport's hook (TTransportSettings::whileWaiting).
    void Step(bool waiting);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool waiting_ = false;
};

}  // namespace kestrow
