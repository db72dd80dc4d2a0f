#pragma once
// A test hook: with ZEZE_EDIT_SCRIPT=FILE, zeze-edit plays the file's lines
// against its own window with real key and mouse events (QTest), one line at
// a time from the event loop, so that modal questions are answered by the
// lines after the one that raised them. Used by the end-to-end tests, which
// cannot reach into a separate process's widgets otherwise.
//
//   wait NAME            until a visible widget of that object name exists
//   click NAME           left click on it (or on the button of the action NAME)
//   type NAME TEXT       focus it and type TEXT ("\n" presses Return)
//   key NAME SEQUENCE    a key sequence to it ("Ctrl+S")
//   choose NAME TEXT     a combo box: arrow keys to the item whose text is TEXT (trimmed)
//   check NAME TEXT      a list: the item with TEXT made current and Space pressed
//   box BUTTON           a message box is up: print its text, press BUTTON
//   expect NAME TEXT     the widget's text is TEXT ("\n" a new line; a date edit's: its ISO date and time, or None;
//                        a check box's: on or off)
//   waitdraft TEXT       until a draft file holds TEXT
//   waitlist TEXT        until the story list shows a title TEXT
//   select VIEW TEXT     an item view: click the item showing TEXT (a tree is opened to it)
//   drop VIEW TEXT TARGET  the item showing TEXT picked up in VIEW with the view's own
//                        drag data, dropped (enter, move, drop events) on the empty
//                        area below the rows of the view TARGET
//   rows VIEW            prints each row of the view: "ROW: " and its cells joined by " | "
//   rowmenu VIEW TEXT    the context menu of the item showing TEXT, as a right click opens it
//   menu A/B/C           click through menus by caption: the open popup menu, else the menu bar
//   waitstatus TEXT      until the status bar's message holds TEXT; prints it
//   waittext NAME TEXT   until the widget's text (a label's, a text box's too) contains TEXT
//   show NAME            print "SHOW NAME: " and the widget's text as shown (a password as its mask,
//                        a progress bar as its value)
//   waitfile PATH        until the file exists and is not empty
//   tab NAME TEXT        a tab widget: click the tab captioned TEXT
//   date NAME ISO        a date and time edit set to ISO (yyyy-MM-ddTHH:mm), as its calendar sets it
//   resize NAME W H      a window resized, as a window manager does it
//   closedock NAME       the close button of the dock NAME's title bar clicked
//   layout               prints "LAYOUT: WxH" and, per dock, "DOCK: name shown|hidden docked|floating
//                        area N width W"
//   highlight NAME WORD  prints "HIGHLIGHT WORD: " and how the text box's highlighter draws the word
//                        ("bold #rrggbb", "normal #rrggbb" or "plain")
//   picturemenu N        the menu of the images strip's picture N (from 1), as a right click opens it
//   entries              prints "ENTRY: " and the caption of each entry of the open popup menu
//   menuitem TEXT        the entry TEXT of the open popup menu clicked (TEXT may hold '/')
//   echo TEXT            print TEXT on standard output
//   sleep MS
//   quit                 close the window
// A failing line prints "script: line N: why" on standard error and ends the
// process with status 3.
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QAction;
class QTimer;
class QWidget;

namespace zezeedit {

class MainWindow;

class ScriptHook : public QObject {
    Q_OBJECT
public:
    static void InstallFromEnvironment(MainWindow* window);

    // Shared by the three files of lines: the visible widget of that name, a
    // line printed on standard output at once, a menu entry's caption without '&'.
    static QWidget* findVisible(const QString& name);
    static void say(const QString& text);
    static QString caption(const QAction* action);

private:
    // The hook's own waits: until ready() (false after tries * 50 ms), and a pause of
    // ms. The line that waits is not overtaken meanwhile by the lines after it, unless a
    // question comes up during the wait, which only they can answer.
    bool waitFor(const std::function<bool()>& ready, int tries = 100);
    void pause(int ms);

    ScriptHook(MainWindow* window, QStringList lines);
    void tick();
    // true: done; false: try again later.
    bool runLine(const QString& line);
    // The item commands' lines (ScriptHookItems.cpp); false when not one of them.
    bool runItemLine(const QString& command, const QString& name, const QString& rest, bool& done);
    // The editor's and the layout's lines (ScriptHookEditor.cpp); false when not one of them.
    bool runEditorLine(const QString& command, const QString& name, const QString& rest, bool& done);
    [[noreturn]] void fail(const QString& why);

    MainWindow* m_window;
    QStringList m_lines;
    int m_next = 0;
    int m_retries = 0;
    qint64 m_waitStarted = 0;
    bool m_inOwnWait = false;
    QPointer<QWidget> m_modalAtWait;
};

} // namespace zezeedit
