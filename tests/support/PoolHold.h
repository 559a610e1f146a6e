#pragma once
// Holds a thread pool's only thread while it lives (until release()), so
// that work started on the pool meanwhile waits to run: a test can act while
// such work is still to come.
#include "ground/PoolHandOff.h"

#include <QSemaphore>
#include <QThreadPool>
#include <utility>

class PoolHold
{
public:
    explicit PoolHold(QThreadPool &pool) : m_pool(pool), m_before(pool.maxThreadCount())
    {
        m_pool.setMaxThreadCount(1);
        PoolHandOff::start(m_pool, [this] { m_go.acquire(); });
    }
    ~PoolHold()
    {
        release();
        m_pool.waitForDone();
        m_pool.setMaxThreadCount(m_before);
    }
    PoolHold(const PoolHold &) = delete;
    PoolHold &operator=(const PoolHold &) = delete;
    void release()
    {
        if (!std::exchange(m_released, true))
            m_go.release();
    }

private:
    QThreadPool &m_pool;
    int m_before;
    QSemaphore m_go;
    bool m_released = false;
};
