#pragma once

#include <QString>

#include "platform/json.h"

#include <optional>
#include <stdexcept>

// A named key-value box: one JSON file per box in the application-support
// directory, holding texts, numbers, flags, lists and maps. Loaded once;
// every change is written atomically. A file that cannot be read opens as an
// empty box and is kept aside.
class RwBox {
public:
    explicit RwBox(QString name);

    QString name() const { return m_name; }
    QString path() const;

    std::optional<Json> get(const QString &key) const;
    bool contains(const QString &key) const;
    bool put(const QString &key, Json value);
    bool remove(const QString &key);
    // Removes every entry.
    bool erase();

private:
    void load();
    bool save();

    QString m_name;
    Json m_entries = Json::object();
};

namespace rw_box {
// The box named `name`, opened once per process and loaded.
RwBox *createRwBox(const QString &name);
// Tests only: forget the opened boxes so the next open reads the files again.
void resetForTests();
}  // namespace rw_box

// A box holder that may be set only once.
class LateBox {
public:
    void set(RwBox *box)
    {
        if (m_box)
            throw std::logic_error("box holder already initialised");
        m_box = box;
    }
    RwBox *get() const
    {
        if (!m_box)
            throw std::logic_error("box holder not initialised");
        return m_box;
    }
    bool isSet() const { return m_box != nullptr; }
    void resetForTests() { m_box = nullptr; }

private:
    RwBox *m_box = nullptr;
};
