#pragma once

// The test side of the program's automation channel (VYR_AUTOMATION): finds
// shown items and sends clicks and keys to the running program.

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <QVariant>

namespace automation {

// Talks to the program's automation channel.
class Driver {
public:
    bool connectTo(const QString &name, QProcess &program)
    {
        QElapsedTimer t;
        t.start();
        // The program may still be starting, so a failed try is followed by a pause and another
        // try for up to 30 seconds. qWait runs the event loop, which lets the QProcess notice an
        // exit and end the wait early.
        while (t.elapsed() < 30000 && program.state() != QProcess::NotRunning) {
            m_socket.connectToServer(name);
            if (m_socket.waitForConnected(200))
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    QJsonObject call(const QJsonObject &request)
    {
        // Compact JSON holds no raw newline, so the added one marks the end of the request.
        m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        m_socket.flush();
        QElapsedTimer t;
        t.start();
        // waitForReadyRead may return with part of a line, so the loop goes on until a newline has
        // arrived or 10 seconds have passed.
        while (!m_socket.canReadLine() && t.elapsed() < 10000)
            m_socket.waitForReadyRead(100);
        if (!m_socket.canReadLine())
            return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("no answer")}};
        return QJsonDocument::fromJson(m_socket.readLine()).object();
    }

    // Shown items of that name (or text), those inside the window first.
    QJsonArray find(const QString &key, const QString &value)
    {
        const QJsonArray all = call({{QStringLiteral("op"), QStringLiteral("find")}, {key, value}})
                                   .value(QStringLiteral("items"))
                                   .toArray();
        QJsonArray inside, outside;
        for (const auto &v : all)
            (v.toObject().value(QStringLiteral("inWindow")).toBool() ? inside : outside).append(v);
        for (const auto &v : outside)
            inside.append(v);
        return inside;
    }
    QJsonObject shown(const QString &name) { return find(QStringLiteral("name"), name).first().toObject(); }
    bool isShown(const QString &name) { return !find(QStringLiteral("name"), name).isEmpty(); }
    bool isTextShown(const QString &text) { return !find(QStringLiteral("text"), text).isEmpty(); }
    QString text(const QString &name)
    {
        const QJsonArray items = find(QStringLiteral("name"), name);
        return items.isEmpty() ? QString() : items.first().toObject().value(QStringLiteral("text")).toString();
    }
    QVariant prop(const QString &name, const QString &property)
    {
        return call({{QStringLiteral("op"), QStringLiteral("prop")},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("prop"), property}})
            .value(QStringLiteral("value"))
            .toVariant();
    }
    QString toast() { return text(QStringLiteral("toastText")); }

    void clickAt(const QJsonObject &item)
    {
        call({{QStringLiteral("op"), QStringLiteral("click")},
              {QStringLiteral("x"),
               item.value(QStringLiteral("x")).toDouble() + item.value(QStringLiteral("w")).toDouble() / 2},
              {QStringLiteral("y"),
               item.value(QStringLiteral("y")).toDouble() + item.value(QStringLiteral("h")).toDouble() / 2}});
    }
    // Waits for an item of that name (or text) inside the window, lets the
    // page settle, then clicks its centre.
    bool clickWhenShown(const QString &key, const QString &value, int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            const QJsonArray items = find(key, value);
            if (!items.isEmpty() && items.first().toObject().value(QStringLiteral("inWindow")).toBool()) {
                QTest::qWait(300);  // pages fade in and lay out
                const QJsonArray again = find(key, value);
                if (again.isEmpty())
                    continue;
                clickAt(again.first().toObject());
                return true;
            }
            QTest::qWait(50);
        }
        qWarning("not shown: %s %s (found: %s)", qPrintable(key), qPrintable(value),
                 QJsonDocument(find(key, value)).toJson(QJsonDocument::Compact).constData());
        return false;
    }
    bool clickName(const QString &name, int timeoutMs = 10000)
    {
        return clickWhenShown(QStringLiteral("name"), name, timeoutMs);
    }
    bool clickText(const QString &text, int timeoutMs = 10000)
    {
        return clickWhenShown(QStringLiteral("text"), text, timeoutMs);
    }

    void type(const QString &text)
    {
        call({{QStringLiteral("op"), QStringLiteral("type")}, {QStringLiteral("text"), text}});
    }
    void key(int key) { call({{QStringLiteral("op"), QStringLiteral("key")}, {QStringLiteral("key"), key}}); }
    // The window gaining focus (the program's focus refresh).
    void focus() { call({{QStringLiteral("op"), QStringLiteral("focus")}}); }
    QImage grab(const QString &path)
    {
        call({{QStringLiteral("op"), QStringLiteral("grab")}, {QStringLiteral("path"), path}});
        return QImage(path);
    }

private:
    QLocalSocket m_socket;
};

}  // namespace automation
