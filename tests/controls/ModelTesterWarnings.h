/*
 * Collects the messages logged under the qt.modeltest category while an instance lives, and hands
 * every message on to the handler that was installed before it. The constructor installs a static
 * handler and stores itself in a function-local static pointer. The destructor restores the
 * earlier handler and clears that pointer, so only one instance should be alive at a time.
 * Messages may come from any thread, so the list is guarded by a mutex.
 */
#pragma once
// QAbstractItemModelTester reports broken model rules as warnings (category
// "qt.modeltest"); this collects them so that a test can fail on any.
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

namespace zeze::test {

class ModelTesterWarnings {
public:
    ModelTesterWarnings() : m_previous(qInstallMessageHandler(&ModelTesterWarnings::handle)) { current() = this; }
    ~ModelTesterWarnings()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    ModelTesterWarnings(const ModelTesterWarnings&) = delete;
    ModelTesterWarnings& operator=(const ModelTesterWarnings&) = delete;

    QStringList Messages() const
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }

private:
    static ModelTesterWarnings*& current()
    {
        static ModelTesterWarnings* instance = nullptr;
        return instance;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        ModelTesterWarnings* self = current();
        // Only the model tester's own category is kept; every other message is just forwarded.
        if (self && context.category && qstrcmp(context.category, "qt.modeltest") == 0) {
            QMutexLocker lock(&self->m_mutex);
            self->m_messages.append(message);
        }
        if (self && self->m_previous)
            self->m_previous(type, context, message);
    }

    QtMessageHandler m_previous;
    mutable QMutex m_mutex;
    QStringList m_messages;
};

} // namespace zeze::test
