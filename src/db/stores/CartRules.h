#pragma once
// Which playout carts the newsroom may change: the alterable range (and the
// user's cart rights) and the capture range, both from the database settings.
#include <QString>

namespace zeze {

struct DbContext;

class CartRules {
public:
    explicit CartRules(const DbContext& ctx) : m_ctx(ctx) {}

    // False without a playout system.
    bool CanAutoAlterAudio(const QString& HDReference) const;
    bool AudioInCaptureAudioRange(const QString& HDReference) const;

private:
    const DbContext& m_ctx;
};

} // namespace zeze
