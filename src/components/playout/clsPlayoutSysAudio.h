#pragma once
// What the news library asks of a playout system. cFolderCartStore is the
// implementation shipped here; a real playout system plugs in by deriving from this.
#include "components/playout/IAudioCallback.h"
#include "components/playout/clsHDItem.h"
#include "components/playout/clsPlayoutCategories.h"
#include "core/Export.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace zeze {

// Fetch/save modes: 3 = the full item (the only mode the library uses).
enum enHDItemMode : qint32 { hdmFull = 3 };

// Flags of save and delete.
enum enHDItemFlags : qint32 {
    hdfNone = 0,
    hdfTriggerCallbacks = 1 // report the change to the registered IAudioCallback listeners
};

class ZEZE_EXPORT clsPlayoutSysAudio {
public:
    virtual ~clsPlayoutSysAudio() = default;

    // The cart's item, or nullptr when the cart does not exist. An existing cart
    // without audio has a negative Duration.
    virtual std::shared_ptr<clsHDItem> GetHDItem(const QString& HDReference, qint32 Mode = hdmFull) = 0;

    // Whether the cart lies in RangeStart..RangeEnd (decimal texts), compared as
    // numbers ("0100" lies in 100..100). False for a cart or bound that is not a number.
    virtual bool HDRefInRange(const QString& HDReference, const QString& RangeStart, const QString& RangeEnd);

    // First cart in the range that holds no cut, or empty text when none is free.
    virtual QString FindFreeHDRef(const QString& RangeStart, const QString& RangeEnd) = 0;

    // Renumbers a cut; reports actHDMoved (old, new) to the listeners.
    virtual bool MoveHDItem(const QString& OldHDReference, const QString& NewHDReference) = 0;

    // Removes a cut; reports actHDDeleted when Flags has hdfTriggerCallbacks.
    virtual bool DeleteHDItem(const QString& HDReference, qint32 Flags) = 0;

    // Stores the item's title, author, out-cue, playout and news category on the
    // cart; reports actHDSaved when Flags has hdfTriggerCallbacks.
    virtual bool SaveHDItem(const QString& HDReference, const clsHDItem& Item, qint32 Mode = hdmFull,
                            qint32 Flags = hdfTriggerCallbacks) = 0;

    virtual clsPlayoutCategories PlayoutCategories() = 0;

    // Every cart known to the playout system, in cart order.
    virtual QStringList HDReferences() = 0;
    // Highest cart number the playout system accepts.
    virtual qint32 HighestHDRef() const { return 99999; }

    // Listeners: several may be registered; a destroyed listener is never called.
    bool RegisterCallback(IAudioCallback* Callback) { return m_callbacks.Register(Callback); }
    bool UnregisterCallback(IAudioCallback* Callback) { return m_callbacks.Unregister(Callback); }
    qint32 NumberCallbacks() const { return m_callbacks.Count(); }

    // Numeric value of a cart text; false when it is not a whole number.
    static bool HDRefNumber(const QString& HDReference, qint64& Number);

protected:
    AudioCallbackList m_callbacks;
};

} // namespace zeze
