#pragma once

// Host configurations signed as the development service signs them.

#include "utils/config_signature.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <nlohmann/json.hpp>

namespace testutil {

inline QString devConfigSigningSeed()
{
    QFile f(QStringLiteral(VYR_DEV_SEED));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the development seed");
    const auto seed = nlohmann::ordered_json::parse(f.readAll().toStdString());
    return QString::fromStdString(seed.value("configSigningSeed", std::string()));
}

// The document with its signature; not JSON stays as it is.
inline QByteArray signedConfig(const QByteArray &doc, const QString &seed = devConfigSigningSeed())
{
    const auto json = nlohmann::ordered_json::parse(doc.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return doc;
    return QByteArray::fromStdString(config_signature::sign(json, seed).dump());
}
inline QString signedConfig(const QString &doc, const QString &seed = devConfigSigningSeed())
{
    return QString::fromUtf8(signedConfig(doc.toUtf8(), seed));
}

}  // namespace testutil
