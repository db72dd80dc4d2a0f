#pragma once
// The command table: each command's words, synopsis, help, options and handler.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace zezetool {

class Tool;

struct Command {
    QStringList path;         // {"story", "add"}
    QString synopsis;         // arguments after the words
    QString help;             // what it does, option by option
    QStringList valueOptions; // options taking a value
    QStringList flagOptions;  // options without one
    int minWords = 0;         // positional arguments after the path
    int maxWords = 0;         // -1: any number
    std::function<int(Tool&)> run;
};

// Global options every command accepts.
QStringList GlobalValueOptions();
QStringList GlobalFlagOptions();

void AddItemCommands(QList<Command>& commands);    // story, audio, cart, bulletin
void AddAdminCommands(QList<Command>& commands);   // init, info, categories, history, settings, ...
void AddPublishCommands(QList<Command>& commands); // publish, export
void AddKeyCommands(QList<Command>& commands);     // key id, export, import
void AddBackupCommand(QList<Command>& commands);   // backup FILE (embedded database)
void AddMigrateCommand(QList<Command>& commands);  // migrate --to-server TEXT --name NAME
void AddDemoCommand(QList<Command>& commands);
void AddWatchCommand(QList<Command>& commands);  // watch: follow other workstations' changes

} // namespace zezetool
