#pragma once
// Reading and writing whole files in tests.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zeze::test {

// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString& name);
// Writes the bytes, making the folder first.
bool writeFile(const QString& name, const QByteArray& bytes);
// Every file below a folder, hidden ones too, relative and sorted.
QStringList filesBelow(const QString& root);

} // namespace zeze::test
