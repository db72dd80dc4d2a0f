#pragma once
// Recomputes every story's sound-alike columns after the sound-alike options
// changed (the settings dialog asks first). A column is filled only when its
// option is on, as saving a story does. The work runs on the connection's
// thread in slices of stories read by reference (keyset), each slice in one
// transaction, returning to the event loop between slices; a cancel stops after
// the slice in hand, leaving every story either done or untouched.
#include "core/Export.h"
#include "core/Job.h"

#include <QHash>

namespace zeze {

class cZezeDB;

class ZEZE_EXPORT SoundExRecomputeJob : public Job {
    Q_OBJECT
public:
    explicit SoundExRecomputeJob(cZezeDB& db, QObject* parent = nullptr);

    static constexpr int kSliceStories = 100;
    qint64 StoriesUpdated() const { return m_done; }

protected:
    void DoStart() override;

private:
    bool step();
    qint32 columnSize(const QString& column) const;

    cZezeDB& m_db;
    qint32 m_lastReference = 0;
    qint64 m_total = 0;
    qint64 m_done = 0;
    QHash<QString, qint32> m_sizes;
    QString m_error;
};

} // namespace zeze
