#pragma once
// Item kinds, shared enumerations and the iZezeItem interface that lets lists,
// bulletins and events carry any kind of news item.
#include "core/Export.h"
#include <QString>
#include <QtGlobal>

namespace zeze {

// Also the item-type numbers stored in the database.
enum enZezeItemType : qint32 {
    nitUnknown = 0,
    nitAdvert = 4,
    nitStory = 41,
    nitAudio = 42,
    nitBulletin = 43,
};

// The host's kind, given when opening a database.
enum enZezeAppType : qint32 {
    natNone = 0,
    natCapture = 16,
    natWebsite = 80,
    natEdit = 256,
    natTool = 336,
};

enum enStoryType : qint32 {
    stStory = 0,
    stEmail = 1,
};

// Bits of a story's flags.
enum enStoryFlags : qint32 {
    sfLocked = 1,
    sfAsCaptured = 512,
};

enum enBulletinType : qint32 {
    btDynamic = 0,
    btTemplate = 1,
};

enum enCatSortOrder : qint32 {
    csmDefault = 0,
    csmTitle = 1,
};

// Fixed story category numbers.
enum enDefStoryCats : qint32 {
    dscLocal = 100,
    dscWirefeeds = 200,
    dscTwitter = 400,
    dscRSS = 500,
    dscArchive = 900,
};

// Fixed audio category numbers.
enum enDefAudioCats : qint32 {
    dacLocal = 100,
    dacCaptured = 200,
    dacArchive = 900,
};

enum enCaptureFeedType : qint32 {
    enTwitter = 1,
    enRSS = 2,
};

enum enSendToFileType : qint32 {
    sftAudioFile = 0,
    sftAudioTransportFile = 1,
};

enum enQDTSWUploadType : qint32 {
    sotftp = 1,
    sotfile = 2,
};

enum enRSSWriteStatus : qint32 {
    rwsEmpty = 0,
    rwsHeader = 32,
    rwsItems = 128,
    rwsComplete = 256,
};

// Implemented by cZezeStory, cZezeAudio, cZezeBulletin and cZezeAdvert. Not a
// QObject, so records can implement it beside their own QObject base.
class ZEZE_EXPORT iZezeItem {
public:
    virtual ~iZezeItem() = default;

    virtual QString Title() const = 0;
    virtual void setTitle(const QString& value) = 0;
    virtual qint16 Category() const = 0;
    virtual void setCategory(qint16 value) = 0;
    virtual bool Locked() const = 0;
    virtual void setLocked(bool value) = 0;
    virtual enZezeItemType ItemType() const = 0;
    // Key of the item's table row; 0 = not stored yet.
    virtual qint32 Reference() const = 0;
    // Clear the dates so that the next save stamps new ones.
    virtual void ResetDates() = 0;
    // Make the item an unsaved copy.
    virtual void ClearReference() = 0;

protected:
    iZezeItem() = default;
    iZezeItem(const iZezeItem&) = default;
    iZezeItem& operator=(const iZezeItem&) = default;
};

} // namespace zeze
