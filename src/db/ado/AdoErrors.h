#pragma once
// Error numbers of the connection layer, as ADO reports them, so that callers
// and reports see the numbers the news database always used.
#include <QtGlobal>

namespace zeze {

enum AdoError : qint32 {
    adErrNone = 0,
    adErrProviderFailed = -2147467259,       // E_FAIL: connection could not be opened, server gone
    adErrCommandFailed = -2147217900,        // DB_E_ERRORSINCOMMAND: the statement failed
    adErrIntegrityViolation = -2147217873,   // unique index, NOT NULL, CHECK
    adErrConcurrencyViolation = -2147217864, // optimistic update: the row changed underneath
    adErrPermissionDenied = -2147217911,     // DB_SEC_E_PERMISSIONDENIED: the database refuses writes
    adErrNoCurrentRecord = 3021,
    adErrItemNotFound = 3265,
    adErrObjectClosed = 3704,
    adErrIllegalOperation = 3219,
    adErrInvalidConnection = 3709,
};

} // namespace zeze
