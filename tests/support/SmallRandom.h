#pragma once
#include <QtGlobal>

namespace zeze::test {

// A fixed-seed generator giving the same numbers on every platform and library,
// for tests that put random inputs together from pieces: a failure comes back
// the same in the next run.
class SmallRandom {
public:
    explicit SmallRandom(quint32 seed) : m_seed(seed) {}
    // A number from 0 to below - 1.
    int operator()(int below)
    {
        m_seed = m_seed * 1103515245u + 12345u;
        return int((m_seed >> 8) % quint32(below));
    }

private:
    quint32 m_seed;
};

} // namespace zeze::test
