// Opening a web address with the desktop's browser, without waiting for it.

#include "platform/gui/WebAddress.h"

#include <mutex>

#include <QDesktopServices>
#include <QUrl>

#include "platform/UiThread.h"

namespace {
// Guards webObserver, which may be set and read from different threads.
std::mutex observerMutex;
std::function<void(const std::string&)> webObserver;
}  // namespace

void OpenWebAddress(const std::string& url)
{
    // The observer is copied under the lock and called after it is released, so an observer can
    // call SetWebAddressObserver itself without deadlocking on the mutex.
    std::function<void(const std::string&)> observer;
    {
        std::lock_guard<std::mutex> lock(observerMutex);
        observer = webObserver;
    }
    if (observer) {
        observer(url);
        return;
    }
    // The address is captured by copy, so the lambda does not depend on the caller's string still
    // existing.
    RunOnUiThread([url] {
        QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromLatin1(url.c_str())));
    });
}

void SetWebAddressObserver(std::function<void(const std::string&)> observer)
{
    std::lock_guard<std::mutex> lock(observerMutex);
    webObserver = std::move(observer);
}
