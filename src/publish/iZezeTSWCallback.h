#pragma once
// Progress from an upload engine to the publisher: each Progress call is raised
// as UploadProgress, which cZezeTSW turns into its status and progress events.
#include "core/Export.h"
#include <QObject>
#include <QString>

namespace zeze {

class ZEZE_EXPORT iZezeTSWCallback : public QObject {
    Q_OBJECT
public:
    explicit iZezeTSWCallback(QObject* parent = nullptr) : QObject(parent) {}

    // percentage of the file sent; set cancel to stop the upload.
    void Progress(double percentage, const QString& fileName, bool& cancel)
    {
        emit UploadProgress(percentage, fileName, cancel);
    }

signals:
    void UploadProgress(double percentage, const QString& fileName, bool& cancel);
};

} // namespace zeze
