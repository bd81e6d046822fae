// Waiting in widget tests. Qt's QTRY_* macros report to QTest's logger and return, so inside a
// GoogleTest test they can never fail: wait with this and assert on what it returns.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>

namespace vyn::test {

// Handles events until `done` holds, for at most `timeout`; true when it held. The bound only
// stops a broken test from hanging, so it is generous.
template <typename Predicate>
bool wait_until(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeout.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

}  // namespace vyn::test
