#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/json.h"

// What a user can read and send to support: how the service is reached, the
// tunnel's state, the route data's versions and the program's version.
// Holds no token, password or key.
struct DiagnosticsReport {
    struct Row {
        QString key;  // stable and ASCII, for automation
        QString label;
        QString value;
    };
    struct Section {
        QString title;
        QList<Row> rows;
    };
    QList<Section> sections;

    // "[title]" for each section, then "label: value" for each of its rows.
    QStringList lines() const;
    QString text() const { return lines().join(QLatin1Char('\n')); }
};

namespace diagnostics {

// The tunnel library's figures while a tunnel is up or starting; an empty
// object when idle or when the library gives none.
QCoro::Task<Json> tunnelStats();
// The report as things are now; `stats` as tunnelStats() gives them.
DiagnosticsReport build(const Json &stats, const QDateTime &now = QDateTime::currentDateTime());
QCoro::Task<DiagnosticsReport> collect();

// "512 B", "1.5 KB", "3.2 MB", "1.1 GB".
QString sizeText(qint64 bytes);
// "刚刚", "12 秒前", "3 分钟前", "2 小时前".
QString ageText(qint64 seconds);

// The secrets the program holds now: the sign-in token and the tunnel's
// private keys.
QStringList secrets();
// `text` with each secret masked as "***", and by pattern: the value of
// every field named like a secret (*token*, *password*, *secret*, *key*,
// *private*, dsn, authorization, cookie) in JSON, escaped JSON, single quotes,
// forms or "name: value" text; the credentials after an authorization scheme
// (Bearer, Basic...); a user and password in a URL.
QString redact(QString text, const QStringList &secrets);

// Writes the report and then the log to `path`, one line per line, each
// encrypted as the log's are, every line masked with redact(). False when the
// file cannot be written.
QCoro::Task<bool> writeBundle(QString path);

}  // namespace diagnostics
