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

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// The calls handed over and not yet run, in order.  They pass under a mutex
// of the standard library; a wake-up event then makes the UI thread run
// what is waiting.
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

// The thread checker cannot see the lock inside Qt's queue of posted
// events: the wake-up event made on one thread and deleted on the other is
// handed over explicitly in its eyes.
void HandOver(const void* event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(event));
#else
    (void)event;
#endif
}

void TakeOver(const void* event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(event));
#else
    (void)event;
#endif
}

const QEvent::Type WakeUpType = static_cast<QEvent::Type>(QEvent::registerEventType());

// Lives on the UI thread and runs the calls waiting when woken.
class HandOverReceiver : public QObject {
public:
    bool event(QEvent* event) override
    {
        // Taken over before anything of it is read (a no-op for events that
        // were not handed over).
        TakeOver(event);
        if (event->type() != WakeUpType)
            return QObject::event(event);
        RunHandedOverCalls();
        return true;
    }
};

HandOverReceiver& Receiver()
{
    static HandOverReceiver* receiver = [] {
        auto* made = new HandOverReceiver;
        made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return *receiver;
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
    auto* wakeUp = new QEvent(WakeUpType);
    HandOver(wakeUp);
    QCoreApplication::postEvent(&Receiver(), wakeUp);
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
