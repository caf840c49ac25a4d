/*
 * Keeps named key-value stores in memory and mirrors each in a JSON file. Reads are answered from
 * memory; a change updates memory first and then queues the whole document for the background
 * writer. A process-wide registry hands out one object per name.
 */
#include "rw_box.h"

#include "kvo_log.h"
#include "platform/app_paths.h"
#include "platform/background_writer.h"

#include <QDateTime>
#include <QFile>

#include <map>
#include <memory>

RwBox::RwBox(QString name) : m_name(std::move(name)) { load(); }

QString RwBox::path() const
{
    return AppPaths::supportDir() + QStringLiteral("/box_") + m_name.toLower() + QStringLiteral(".json");
}

void RwBox::load()
{
    BackgroundWriter::instance().flush();  // a box opened again reads what was written
    QFile file(path());
    if (!file.exists())
        return;
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        const QByteArray text = file.readAll();
        file.close();
        // The last argument turns off exceptions, so bad text gives a discarded value that fails
        // is_object.
        Json doc = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
        if (doc.is_object()) {
            m_entries = std::move(doc);
            return;
        }
        problem = QStringLiteral("not a JSON object");
    }
    // Moved away because the next save would overwrite the unreadable file; the milliseconds keep
    // repeated copies apart.
    const QString aside = path() + QStringLiteral(".bad-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    QFile::rename(path(), aside);
    kvoLog(QStringLiteral("box %1 unreadable (%2), kept aside as %3; starting empty").arg(m_name, problem, aside));
}

std::optional<Json> RwBox::get(const QString &key) const
{
    // A stored JSON null is returned as a value; only a missing key gives none.
    auto it = m_entries.find(key.toStdString());
    if (it == m_entries.end())
        return std::nullopt;
    return *it;
}

bool RwBox::contains(const QString &key) const { return m_entries.contains(key.toStdString()); }

bool RwBox::put(const QString &key, Json value)
{
    m_entries[key.toStdString()] = std::move(value);
    return save();
}

bool RwBox::remove(const QString &key)
{
    // Nothing changed, so nothing is written.
    if (m_entries.erase(key.toStdString()) == 0)
        return true;
    return save();
}

bool RwBox::erase()
{
    m_entries = Json::object();
    return save();
}

bool RwBox::save()
{
    // Written on the writer's thread; the box answers from memory meanwhile.
    const std::string text = m_entries.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Copied for the callback, which may run after the box is gone.
    const QString name = m_name;
    BackgroundWriter::instance().write(
        path(), QByteArray::fromStdString(text), QFileDevice::ReadOwner | QFileDevice::WriteOwner,
        [name](const QString &message) { kvoLog(QStringLiteral("box %1 write failed: %2").arg(name, message)); });
    // True means queued, not stored; a failed write is reported only through the callback's log
    // line.
    return true;
}

namespace {
std::map<QString, std::unique_ptr<RwBox>> &boxes()
{
    static std::map<QString, std::unique_ptr<RwBox>> b;
    return b;
}
}  // namespace

RwBox *rw_box::createRwBox(const QString &name)
{
    auto &all = boxes();
    auto it = all.find(name);
    if (it == all.end())
        it = all.emplace(name, std::make_unique<RwBox>(name)).first;
    // The pointer stays valid while the map grows, until resetForTests clears it.
    return it->second.get();
}

void rw_box::resetForTests()
{
    // Pending writes finish first, so boxes opened next find them on disk.
    BackgroundWriter::instance().flush();
    boxes().clear();
}
