/*
 * Takes named carts of a folder store for one thread, against this process's other threads and
 * other processes. The constructor sorts and deduplicates the carts, makes <folder>/.locks, and
 * takes each lock file through the process-wide Registry under one shared deadline. On the first
 * failure it releases what it took, in reverse, and keeps the reason. Registry lets the thread
 * that holds a path take it again by depth. Other threads wait on a condition while the first
 * taker flocks the file with the mutex released. Release unlocks and closes the file only when
 * depth falls to 0.
 */
#include "components/playout/CartLock.h"

#include "core/Log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zeze {

namespace {

// The carts this process holds: the lock file's descriptor, the holding thread
// and how often it took the cart.
class Registry {
public:
    static Registry& Instance()
    {
        static Registry r;
        return r;
    }

    bool Acquire(const QString& path, const QDeadlineTimer& deadline, QString& error)
    {
        const Qt::HANDLE me = QThread::currentThreadId();
        QMutexLocker lock(&m_mutex);
        for (;;) {
            // operator[] makes an empty entry (owner null) for an unknown path, so an absent path
            // reads as free. The reference is looked up again on each pass because the hash may
            // change while wait releases the mutex.
            Entry& e = m_entries[path];
            if (e.owner == me && e.depth > 0) {
                ++e.depth;
                return true;
            }
            if (e.owner == nullptr)
                break;
            // Another thread of this process holds it or is taking it.
            if (!m_changed.wait(&m_mutex, deadline)) {
                error = QStringLiteral("another change of the cart is still going on");
                return false;
            }
        }
        // An owner with depth 0 marks the cart as being taken: other threads wait, and the mutex
        // can be released for the possibly slow flock.
        m_entries[path].owner = me; // taking it: the process's other threads wait
        lock.unlock();

        // O_CREAT makes the lock file on first use; read-only access is enough for flock.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        bool held = false;
        if (fd < 0) {
            error = QStringLiteral("its lock file '%1' could not be opened: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        } else {
            // Back-off between tries: 5, 10, 20, 40, then 50 ms each.
            int pause = 5;
            for (;;) {
                if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                    held = true;
                    break;
                }
                if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) {
                    // A file system without locks (an old NFS mount without its lock
                    // service): the store still never replaces a file it did not
                    // check, but two workstations are no longer kept apart.
                    WriteDebugLog(QStringLiteral("Cart lock '%1' not available: %2")
                                      .arg(path, QString::fromLocal8Bit(std::strerror(errno))),
                                  5);
                    held = true;
                    break;
                }
                // Only EWOULDBLOCK (held elsewhere) and EINTR are retried; any other error stops
                // at once.
                if (errno != EWOULDBLOCK && errno != EINTR) {
                    error = QStringLiteral("its lock file '%1' could not be locked: %2")
                                .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
                    break;
                }
                // The deadline is checked only after a failed try, so even an expired deadline
                // gets one attempt.
                if (deadline.hasExpired()) {
                    error = QStringLiteral("another workstation is still changing it");
                    break;
                }
                QThread::msleep(static_cast<unsigned long>(pause));
                pause = std::min(pause * 2, 50);
            }
            if (!held)
                ::close(fd);
        }

        lock.relock();
        // Looked up again because the earlier reference may be stale after the mutex was released.
        Entry& e = m_entries[path];
        if (held) {
            e.fd = fd;
            e.depth = 1;
        } else {
            // Removing the placeholder and waking the waiters lets another thread try the cart.
            m_entries.remove(path);
            m_changed.wakeAll();
        }
        return held;
    }

    void Release(const QString& path)
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_entries.find(path);
        // An unknown path is ignored; a nested take only lowers depth.
        if (it == m_entries.end() || --it->depth > 0)
            return;
        ::flock(it->fd, LOCK_UN);
        ::close(it->fd);
        m_entries.erase(it);
        m_changed.wakeAll();
    }

private:
    struct Entry {
        int fd = -1;
        Qt::HANDLE owner = nullptr;
        int depth = 0;
    };
    QMutex m_mutex;
    QWaitCondition m_changed;
    QHash<QString, Entry> m_entries;
};

} // namespace

CartLock::CartLock(const QString& folder, QStringList carts, int timeoutMs)
{
    // Sorting gives every CartLock the same order, so two of them never wait on each other in a
    // cycle; duplicates are dropped.
    std::sort(carts.begin(), carts.end());
    carts.erase(std::unique(carts.begin(), carts.end()), carts.end());
    const QDir locks(QDir(folder).filePath(QStringLiteral(".locks")));
    if (!QDir().mkpath(locks.path())) {
        m_error = QStringLiteral("the folder '%1' could not be made").arg(locks.path());
        return;
    }
    // One deadline covers all carts, so timeoutMs bounds the whole wait; a negative value becomes
    // 0.
    const QDeadlineTimer deadline(std::max(0, timeoutMs));
    for (const QString& cart : carts) {
        const QString path = locks.filePath(cart);
        if (!Registry::Instance().Acquire(path, deadline, m_error)) {
            // Gives, for example, "Cart 1234 is busy: another workstation is still changing it".
            m_error = QStringLiteral("Cart %1 is busy: %2").arg(cart, m_error);
            for (auto it = m_paths.crbegin(); it != m_paths.crend(); ++it)
                Registry::Instance().Release(*it);
            m_paths.clear();
            return;
        }
        m_paths << path;
    }
    // Set only when every cart was taken; on failure m_paths is empty, so the destructor releases
    // nothing.
    m_held = true;
}

CartLock::~CartLock()
{
    for (auto it = m_paths.crbegin(); it != m_paths.crend(); ++it)
        Registry::Instance().Release(*it);
}

} // namespace zeze
