#pragma once

#include "tunnel_client/library_backend.h"

#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

namespace testutil {
// What the tunnel library answers for the seed domain: the simulator
// (VYR_TUNNEL_SIM) steered by a file of the test's. Made before anything
// loads the library, which is loaded once per process.
class SeedAnswer {
public:
    SeedAnswer()
    {
        TunWorker::setLibraryPathForTests(QStringLiteral(VYR_TUNNEL_SIM));
        qputenv("CORVEL_SIM", m_dir.filePath(QStringLiteral("sim.json")).toLocal8Bit());
        set(QString());
    }
    // The empty text: no answer.
    void set(const QString &answer)
    {
        QFile f(m_dir.filePath(QStringLiteral("sim.json")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QByteArray::fromStdString(nlohmann::json{{"domain", answer.toStdString()}}.dump()));
    }

private:
    QTemporaryDir m_dir;
};
}  // namespace testutil
