#pragma once
// What the playout engine reports back to its listeners (the news database, and
// the host for open/close notifications).
#include "core/Export.h"
#include <QString>
#include <QtGlobal>
#include <memory>

namespace zeze {

// Kinds passed as the first argument of IAudioCallback::Callback.
enum enAudioCallbackType : qint32 {
    actDatabaseOpened = 0,   // host notification sub-kind (second argument of kind 16)
    actDatabaseClosed = 1,   // host notification sub-kind
    actHDSaved = 2,          // a cart was saved (Param1 = cart)
    actHDMoved = 6,          // a cart was renumbered (Param1 = old cart, Param2 = new cart)
    actHDDeleted = 8,        // a cart was deleted (Param1 = cart)
    actHostNotification = 16 // open/close notice to the host (SubType 0/1, Param1 title, Param2 text)
};

class AudioCallbackLink;

// Listener interface. Only Callback must be implemented; the progress members are
// accepted and ignored unless overridden.
//
// A listener may be destroyed while still registered with an engine: its
// destructor cuts the link, so the engine never calls a dead object.
class ZEZE_EXPORT IAudioCallback {
public:
    IAudioCallback();
    virtual ~IAudioCallback();
    IAudioCallback(const IAudioCallback&) = delete;
    IAudioCallback& operator=(const IAudioCallback&) = delete;

    // Engine use: Callback(actHDSaved / actHDMoved / actHDDeleted, 0, cart, new cart).
    // Host use:   Callback(actHostNotification, actDatabaseOpened / actDatabaseClosed, title, text).
    virtual void Callback(qint32 CallbackType, qint32 SubType, const QString& Param1, const QString& Param2) = 0;
    virtual void HardDiskItemsFound(qint32 /*NumberFound*/) {}
    virtual void Progress(qint32 /*Percent*/) {}
    virtual void Progress2(qint32 /*Value*/, qint32 /*Maximum*/, const QString& /*Text*/) {}
    virtual void ProgressEnd() {}
    virtual void ProgressStart(const QString& /*Caption*/) {}
    // Asked by an engine before it renumbers a cut, while it holds both carts: a
    // listener that keeps its own records of carts refuses when the new cart is
    // still in use there, saying why in Reason.
    virtual bool CanMoveHDItem(const QString& /*OldHDReference*/, const QString& /*NewHDReference*/,
                               QString& /*Reason*/)
    {
        return true;
    }

    // The link engines hold instead of the raw pointer.
    std::shared_ptr<AudioCallbackLink> Link() const { return m_link; }

private:
    std::shared_ptr<AudioCallbackLink> m_link;
};

// Shared between a listener and the engines it is registered with; Target() turns
// null when the listener is destroyed.
class ZEZE_EXPORT AudioCallbackLink {
public:
    explicit AudioCallbackLink(IAudioCallback* target) : m_target(target) {}
    IAudioCallback* Target() const { return m_target; }
    void Cut() { m_target = nullptr; }

private:
    IAudioCallback* m_target;
};

// A set of registered listeners, as engines keep them. Several listeners may be
// registered; each at most once. Raising walks a snapshot, so a listener may
// register or unregister listeners (itself included) from inside its callback.
class ZEZE_EXPORT AudioCallbackList {
public:
    bool Register(IAudioCallback* callback);   // false for nullptr or already registered
    bool Unregister(IAudioCallback* callback); // false when it was not registered
    qint32 Count() const;                      // live listeners only
    void Clear();

    void RaiseCallback(qint32 CallbackType, qint32 SubType, const QString& Param1, const QString& Param2);
    // True when every listener agrees to the move; else the first refusal's reason.
    bool AskCanMove(const QString& OldHDReference, const QString& NewHDReference, QString& Reason);
    void RaiseProgressStart(const QString& Caption);
    void RaiseProgress(qint32 Percent);
    void RaiseProgressEnd();
    void RaiseHardDiskItemsFound(qint32 NumberFound);

private:
    void prune();
    std::vector<std::shared_ptr<AudioCallbackLink>> m_links;
};

} // namespace zeze
