/*
 * Lets engines call listeners that may die while registered. Each listener owns a shared link
 * whose target its destructor clears. The list holds links, not listeners, and drops dead ones
 * before each change or round. Each Raise walks a copy of the links and calls a listener only if
 * its link is still in the live list and its target is set.
 */
#include "components/playout/IAudioCallback.h"

#include <algorithm>

namespace zeze {

// The list compares links, so each listener's link is its identity in every list it joins.
IAudioCallback::IAudioCallback() : m_link(std::make_shared<AudioCallbackLink>(this)) {}

IAudioCallback::~IAudioCallback()
{
    // Engines still holding the link see a null target from now on.
    m_link->Cut();
}

bool AudioCallbackList::Register(IAudioCallback* callback)
{
    if (!callback)
        return false;
    prune();
    const auto link = callback->Link();
    // A second registration of the same listener is refused, not added twice.
    if (std::find(m_links.begin(), m_links.end(), link) != m_links.end())
        return false;
    m_links.push_back(link);
    return true;
}

bool AudioCallbackList::Unregister(IAudioCallback* callback)
{
    prune();
    if (!callback)
        return false;
    const auto link = callback->Link();
    const auto it = std::find(m_links.begin(), m_links.end(), link);
    if (it == m_links.end())
        return false;
    m_links.erase(it);
    return true;
}

qint32 AudioCallbackList::Count() const
{
    // Skips cut links without pruning, since Count is const.
    return static_cast<qint32>(
        std::count_if(m_links.begin(), m_links.end(), [](const auto& l) { return l->Target() != nullptr; }));
}

void AudioCallbackList::Clear()
{
    m_links.clear();
}

void AudioCallbackList::prune()
{
    m_links.erase(std::remove_if(m_links.begin(), m_links.end(), [](const auto& l) { return !l->Target(); }),
                  m_links.end());
}

namespace {
// Calls f on every listener that is registered and alive at the moment of its call.
template <class F>
void ForEachLive(const std::vector<std::shared_ptr<AudioCallbackLink>>& current,
                 const std::vector<std::shared_ptr<AudioCallbackLink>>& snapshot, F f)
{
    for (const auto& link : snapshot) {
        // Unregistered by an earlier listener of this round, or destroyed.
        if (std::find(current.begin(), current.end(), link) == current.end())
            continue;
        if (IAudioCallback* target = link->Target())
            f(target);
    }
}
} // namespace

void AudioCallbackList::RaiseCallback(qint32 CallbackType, qint32 SubType, const QString& Param1, const QString& Param2)
{
    prune();
    // The copy keeps every link alive for the round, even if a callback erases it from m_links.
    const auto snapshot = m_links;
    ForEachLive(m_links, snapshot, [&](IAudioCallback* cb) { cb->Callback(CallbackType, SubType, Param1, Param2); });
}

bool AudioCallbackList::AskCanMove(const QString& OldHDReference, const QString& NewHDReference, QString& Reason)
{
    prune();
    const auto snapshot = m_links;
    bool agreed = true;
    ForEachLive(m_links, snapshot, [&](IAudioCallback* cb) {
        // After the first refusal, later listeners are not asked, so the refusal's Reason stands;
        // with no listeners the move is agreed.
        if (agreed)
            agreed = cb->CanMoveHDItem(OldHDReference, NewHDReference, Reason);
    });
    return agreed;
}

void AudioCallbackList::RaiseProgressStart(const QString& Caption)
{
    prune();
    const auto snapshot = m_links;
    ForEachLive(m_links, snapshot, [&](IAudioCallback* cb) { cb->ProgressStart(Caption); });
}

void AudioCallbackList::RaiseProgress(qint32 Percent)
{
    prune();
    const auto snapshot = m_links;
    ForEachLive(m_links, snapshot, [&](IAudioCallback* cb) { cb->Progress(Percent); });
}

void AudioCallbackList::RaiseProgressEnd()
{
    prune();
    const auto snapshot = m_links;
    ForEachLive(m_links, snapshot, [&](IAudioCallback* cb) { cb->ProgressEnd(); });
}

void AudioCallbackList::RaiseHardDiskItemsFound(qint32 NumberFound)
{
    prune();
    const auto snapshot = m_links;
    ForEachLive(m_links, snapshot, [&](IAudioCallback* cb) { cb->HardDiskItemsFound(NumberFound); });
}

} // namespace zeze
