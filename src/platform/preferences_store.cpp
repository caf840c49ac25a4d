/*
 * Keeps the whole document in memory and reads the file at first use, as the accessors go through
 * load(). A change edits the document, raises the revision and hands a full dump to the background
 * writer.
 */
#include "preferences_store.h"

#include "app_paths.h"
#include "background_writer.h"
#include "log/debug_print.h"

#include <QFile>

PreferencesStore &PreferencesStore::instance()
{
    static PreferencesStore store;
    return store;
}

QString PreferencesStore::path() const { return AppPaths::preferencesFile(); }

void PreferencesStore::load()
{
    if (m_loaded)
        return;
    // Set before reading, so a missing, unreadable or malformed file also counts as loaded and is
    // not tried again.
    m_loaded = true;
    ++m_revision;
    m_doc = Json::object();
    BackgroundWriter::instance().flush();
    QFile file(path());
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        debugPrint(QStringLiteral("PreferencesStore: cannot read %1: %2").arg(path(), file.errorString()));
        return;
    }
    const QByteArray text = file.readAll();
    // Parsing without exceptions: bad text yields a discarded value, which is no object.
    Json doc = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (doc.is_object())
        m_doc = std::move(doc);
    else
        debugPrint(QStringLiteral("PreferencesStore: %1 holds no object, starting empty").arg(path()));
}

// The pointer leads into m_doc; do not keep it past a change to the document.
const Json *PreferencesStore::value(const QString &key)
{
    load();
    auto it = m_doc.find(key.toStdString());
    return it == m_doc.end() ? nullptr : &*it;
}

bool PreferencesStore::contains(const QString &key) { return value(key) != nullptr; }

bool PreferencesStore::set(const QString &key, Json value)
{
    load();
    m_doc[key.toStdString()] = std::move(value);
    ++m_revision;
    return save();
}

bool PreferencesStore::remove(const QString &key)
{
    load();
    // Removing an absent key succeeds without a new revision or a write.
    if (m_doc.erase(key.toStdString()) == 0)
        return true;
    ++m_revision;
    return save();
}

bool PreferencesStore::clear()
{
    load();
    m_doc = Json::object();
    ++m_revision;
    return save();
}

void PreferencesStore::resetForTests()
{
    BackgroundWriter::instance().flush();
    m_doc = Json::object();
    m_loaded = false;
    // Raised although nothing was stored, so that readers drop values derived from the forgotten
    // document.
    ++m_revision;
}

bool PreferencesStore::save()
{
    // Written on the writer's thread; reads answer from memory meanwhile.
    // The document holds the sign-in token: readable by its owner only.
    const std::string text = m_doc.dump();
    BackgroundWriter::instance().write(
        path(), QByteArray::fromStdString(text), QFileDevice::ReadOwner | QFileDevice::WriteOwner,
        [](const QString &message) { debugPrint(QStringLiteral("PreferencesStore: ") + message); });
    return true;
}
