#pragma once

#include <QString>

#include "platform/json.h"

#include <optional>

// Text-keyed values kept in one JSON document in the application-support
// directory. Loaded once per process; every change queues an atomic rewrite
// of the file on the background writer, so the caller never waits for the
// disk and a crash mid-write leaves the previous file intact.
class PreferencesStore {
public:
    static PreferencesStore &instance();

    // Loads the document once; later calls do nothing.
    void load();
    bool isLoaded() const { return m_loaded; }
    QString path() const;

    // The stored value, or null when the key is absent.
    const Json *value(const QString &key);
    bool contains(const QString &key);

    // Each write returns true once the change is in memory and queued (a
    // failed write is logged).
    bool set(const QString &key, Json value);
    bool remove(const QString &key);
    bool clear();

    // Grows with every change (and load): readers keep derived values until it moves.
    quint64 revision() const { return m_revision; }

    // Tests only: forget the loaded document so the next use loads the file again.
    void resetForTests();

private:
    bool save();

    Json m_doc = Json::object();
    bool m_loaded = false;
    quint64 m_revision = 0;
};
