#pragma once
// An audio item's export to a send-to location as a job: the cart is looked up
// when the job is made (GUI thread), the conversion (or the transport file) is written on a
// worker thread. Cancelling stops the conversion at its next block; the
// destination then keeps what it held before.
#include "audio/cAudioItemExport.h"
#include "core/Export.h"
#include "core/Job.h"

#include <memory>

namespace zeze {

class cSendTo;
class cZezeAudio;
class clsPlayoutSysAudio;

class ZEZE_EXPORT AudioExportJob : public Job {
    Q_OBJECT
public:
    AudioExportJob(const cZezeAudio& audio, const cSendTo& sendTo, clsPlayoutSysAudio& playout,
                   QObject* parent = nullptr);
    // A file already chosen (the template publisher's audio, a test).
    explicit AudioExportJob(const AudioItemExportPlan& plan, QObject* parent = nullptr);
    ~AudioExportJob() override;

    void setSilentMode(bool silent) { m_export->setSilentMode(silent); }
    void setWorkingFolder(const QString& folder) { m_export->setWorkingFolder(folder); }
    // The file written, after success.
    QString Destination() const { return m_destination; }

protected:
    void DoStart() override;
    void DoCancel() override;

private:
    std::shared_ptr<cAudioItemExport> m_export;
    AudioItemExportPlan m_plan;
    QString m_planError; // the look-up failed; reported when the job starts
    QString m_title;
    QString m_destination;
};

} // namespace zeze
