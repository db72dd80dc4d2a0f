#pragma once
// Audio rows, the cart ranges and the reactions to the playout engine's callbacks.
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

#include "db/cZezeDB.h"

namespace zeze {

struct DbContext;
class CartRules;
class HistoryStore;
class StoreEvents;
class clsHDItem;
class clsCategories;

class AudioStore {
public:
    AudioStore(DbContext& ctx, HistoryStore& history, const CartRules& carts, StoreEvents& events)
        : m_ctx(ctx), m_history(history), m_carts(carts), m_events(events)
    {
    }

    std::shared_ptr<cZezeAudio> GetNewAudio();
    RecordsetPtr GetAudiosDisplayRS(const QString& SQLWhere, const QString& SQLOrder);
    // The statement GetAudiosDisplayRS opens (datesAsText: DisplayDateColumns(true)).
    static QString DisplaySql(const QString& SQLWhere, const QString& SQLOrder, bool datesAsText = false);
    RecordsetPtr GetAudioDisplayRS(qint32 Reference);
    std::shared_ptr<cZezeAudio> GetAudio(qint32 Reference);
    qint32 GetAudioReferenceByHDRef(const QString& HDReference);
    bool SaveAudio(const std::shared_ptr<cZezeAudio>& clsAudio, bool UpdateHDItem);
    bool DeleteAudio(qint32 Reference, bool CheckStories, bool DeleteHDItem, bool TriggerAudioCallbacks);
    bool MoveItemToCategory(enZezeItemType ItemType, qint32 Reference, qint16 Category);
    bool UpdateAudioFromHDRange(const QString& StartHDRef, const QString& EndHDRef, bool SilentMode);
    void SetLastCapturedAudio(const QString& HDReference);
    QString GetLastCapturedAudio();
    QDateTime GetLastCapturedAudioDate();
    // IAudioCallback::Callback of cZezeDB.
    void Callback(qint32 CallbackType, qint32 SubType, const QString& Param1, const QString& Param2);
    // IAudioCallback::CanMoveHDItem of cZezeDB: refuses a new cart that has an Audio row.
    bool CanMoveHDItem(const QString& oldCart, const QString& newCart, QString& reason);

private:
    // Adds or refreshes the Audio row of a playout cut (callbacks and range updates).
    void insertOrUpdateFromHDItem(const clsHDItem& item, bool allowInsert, bool allowUpdate);
    qint16 categoryForHDItem(const clsHDItem& item) const;
    // The stored stories that link a cart.
    QList<qint32> storiesUsingCart(const QString& cart);
    // Sets the stories' LastModified (inside the caller's transaction); false on failure.
    bool stampStories(const QList<qint32>& stories, const QDateTime& now);
    // Records the filing times and raises StorySaved for each story (after the
    // caller's changes are committed).
    void storiesTouched(const QList<qint32>& stories, const QDateTime& now);
    // The database side of a cart renumbering or deletion on the playout system.
    // A renumbering that fails changes nothing and is reported.
    bool cartRenumbered(const QString& oldCart, const QString& newCart);
    void cartDeleted(const QString& cart);
    // Offers to move an archived audio item's cart into the archive cart range.
    void moveCartToArchiveRange(qint32 reference);
    // "<Kind> moved to <name>" (or "... category <number>" for an unknown number).
    static QString movedNote(const QString& kind, const clsCategories& categories, qint16 category);

    DbContext& m_ctx;
    HistoryStore& m_history; // edit history and the last-item-filed stamps
    const CartRules& m_carts;
    StoreEvents& m_events;
};

} // namespace zeze
