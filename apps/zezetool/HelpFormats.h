#pragma once
// The tool's help in the forms a system installs: the manual page zezetool.1
// and the bash completion script. Both are made from the command table and the
// global option text at build time, so neither can drift from what the tool
// accepts (tests/apps/cli_files_test.cpp compares them with --help).
#include "Commands.h"

#include <QList>
#include <QString>

namespace zezetool {

// globalOptions: the option block of 'zezetool --help' ("  --db DIR   text",
// continuation lines indented further).
QString ManPage(const QList<Command>& commands, const QString& globalOptions, const QString& version);
QString BashCompletion(const QList<Command>& commands, const QString& globalOptions);

} // namespace zezetool
