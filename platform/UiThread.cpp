// The UI thread is the thread of the application object.  Work from other
// threads reaches it as queued calls on the application object, in the order
// they were handed over.

#include "platform/UiThread.h"

#include <deque>
#include <mutex>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {

// The calls handed over and not yet run, in order.  They are passed under a
// mutex of the standard library, so that the hand-over is visible to the
// thread checker (the queue of posted events inside Qt is not); each post
// only wakes the UI thread to run what is waiting.
std::mutex handedOverMutex;
std::deque<std::function<void()>> handedOver;

void RunHandedOverCalls()
{
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(handedOverMutex);
            if (handedOver.empty())
                return;
            call = std::move(handedOver.front());
            handedOver.pop_front();
        }
        call();
    }
}

}  // namespace

bool IsUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application there is no other thread to hand work to.
    return !app || QThread::currentThread() == app->thread();
}

void RunOnUiThread(std::function<void()> fn)
{
    if (!fn)
        return;
    if (IsUiThread()) {
        fn();
        return;
    }
    {
        std::lock_guard lock(handedOverMutex);
        handedOver.push_back(std::move(fn));
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), &RunHandedOverCalls,
                              Qt::QueuedConnection);
}

void ProcessPendingEvents()
{
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ProcessEventsFor(int milliseconds)
{
    if (!QCoreApplication::instance())
        return;
    QEventLoop loop;
    QTimer::singleShot(qMax(0, milliseconds), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    ProcessPendingEvents();
}

bool ProcessEventsUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    if (condition())
        return true;
    if (!QCoreApplication::instance())
        return false;
    QDeadlineTimer deadline(qMax(0, timeoutMilliseconds), Qt::PreciseTimer);
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition() || deadline.hasExpired())
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    return condition();
}
