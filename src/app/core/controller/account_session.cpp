/*
 * Numbers account generations and turns reports of an expired login into one signal per
 * generation, which leads to GlobalController::sessionExpired.
 */
#include "account_session.h"

#include "global_controller.h"

#include <QTimer>

AccountSession &AccountSession::instance()
{
    static auto *session = [] {
        auto *s = new AccountSession;
        // The shell signs out; the data layer only reports.
        connect(s, &AccountSession::expired, s,
                [](const QString &message) { GlobalController::sessionExpired(message); });
        return s;
    }();
    return *session;
}

void AccountSession::reportExpired(std::optional<QString> message)
{
    const quint64 generation = m_generation;
    // After the caller has its answer.
    QTimer::singleShot(0, this, [this, generation, message] {
        // With two reports queued at generation 4, the first stores 4 as reported and the second
        // stops here.
        if (generation != m_generation || m_signingOut || m_reportedGeneration == m_generation)
            return;
        if (!GlobalController::checkUserLogin())
            return;
        m_reportedGeneration = m_generation;
        emit expired(message.value_or(QStringLiteral("登录已过期，请重新登录")));
    });
}

bool AccountSession::beginSignOut()
{
    if (m_signingOut)
        return false;
    m_signingOut = true;
    ++m_generation;
    return true;
}

void AccountSession::endSignOut()
{
    // The second step also outdates whatever took its generation during the sign-out.
    ++m_generation;
    m_signingOut = false;
}
