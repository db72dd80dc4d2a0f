#pragma once
// Choosing a PostgreSQL news database: host or socket folder, port, user,
// database name and the working folder. The password typed here is used for
// this connection only and never written anywhere; left empty, libpq's own
// places (PGPASSWORD, the pgpass file) are used.
#include "Database.h"

#include <QDialog>

class QLineEdit;
class QSpinBox;

namespace zezeedit {

class ConnectDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConnectDialog(const DatabaseChoice& start, QWidget* parent = nullptr);
    DatabaseChoice Choice() const;
    QString Password() const;

    QLineEdit* edtHost = nullptr;
    QSpinBox* spnPort = nullptr;
    QLineEdit* edtUser = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLineEdit* edtName = nullptr;
    QLineEdit* edtFolder = nullptr;
};

} // namespace zezeedit
