#pragma once
// The common ground of the five socket classes: an asynchronous socket that
// knows the dialog it reports to.  SetOwner is the one routine that sets the
// owner for all of them; the owner calls it on its member socket just before
// creating it, accepting into it or connecting it.  A notification reaches
// the owner only when it carries no error and an owner is set.

#include "platform/AsyncSocket.h"

template <class Owner>
class OwnedSocket : public AsyncSocket {
public:
    void SetOwner(Owner* owner) { m_owner = owner; }
    Owner* GetOwner() const { return m_owner; }

protected:
    // The owner to notify for an event with this error code, or nothing.
    Owner* Target(int errorCode) const { return errorCode == 0 ? m_owner : nullptr; }

private:
    Owner* m_owner = nullptr;
};
