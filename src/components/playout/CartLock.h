#pragma once
// Holds carts of a folder cart store against every other process and thread
// that changes them (import, move, delete, details), so that a cart's audio
// file, its details and the news database's row always come from one change.
//
// One lock file per cart (<folder>/.locks/<cart>), held with flock(2): the
// kernel drops it when its holder ends, however it ends, so a crash leaves no
// stale lock. The files are kept, never removed, so no two holders can ever
// lock two different files of one name. Within a process a thread that holds a
// cart may take it again (the store's listeners run while it is held). On a
// file system without flock the change goes ahead unheld, and the log says so.
#include "core/Export.h"
#include <QString>
#include <QStringList>

namespace zeze {

class ZEZE_EXPORT CartLock {
public:
    // Takes every cart (in one fixed order, so two movers never deadlock),
    // waiting at most timeoutMs for each. Check IsHeld.
    CartLock(const QString& folder, QStringList carts, int timeoutMs);
    ~CartLock();
    CartLock(const CartLock&) = delete;
    CartLock& operator=(const CartLock&) = delete;

    bool IsHeld() const { return m_held; }
    // Why the carts could not be taken.
    QString ErrorText() const { return m_error; }

private:
    QStringList m_paths; // taken, in order
    bool m_held = false;
    QString m_error;
};

} // namespace zeze
