// Pictures of the controls and dialogs as a person sees them, for docs/screenshots.
// Each shot_<name>.cpp is a small program: it is given the folder to write into and a
// demo newsroom made by `zezetool demo`, builds its widgets over that database and
// saves one PNG per view with Save(). scripts/screenshots builds and runs them all.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;
namespace zeze {
class cZezeDB;
class cFolderCartStore;
} // namespace zeze

namespace zeze::shots {

class Shots {
public:
    Shots();
    ~Shots();
    cZezeDB& Db() { return *m_db; }
    // The demo newsroom's folder (StoryFiles, HTMLDocs, Carts, ...).
    QString Newsroom() const { return m_newsroom; }
    // Shows the widget at the given size, lets it paint, and writes <name>.png.
    // Returns false (and says why on stderr) when the picture could not be written.
    bool Save(QWidget& widget, const QString& name, int width = 0, int height = 0);
    // Lets queued work (timers, deferred fills) run for about ms milliseconds.
    static void Settle(int ms = 300);

private:
    friend int Run(int, char**, const std::function<bool(Shots&)>&);
    std::unique_ptr<cZezeDB> m_db;
    std::shared_ptr<cFolderCartStore> m_carts;
    QString m_out;
    QString m_newsroom;
    bool m_ok = true;
};

// Usage: shot_<name> OUTDIR NEWSROOM. Opens the newsroom's embedded database and runs body.
int Run(int argc, char** argv, const std::function<bool(Shots&)>& body);

} // namespace zeze::shots
