/*
 * Points the debug print sink at a list of lines that tests then search; the destructor sets an
 * empty sink, not an earlier one.
 */
#pragma once

#include "log/debug_print.h"

#include <QStringList>

// Collects debug lines while it lives.
class LogCapture {
public:
    LogCapture()
    {
        setDebugPrintSink([this](const QString &m) { lines << m; });
    }
    ~LogCapture() { setDebugPrintSink({}); }
    int count(const QString &needle) const
    {
        int n = 0;
        for (const QString &l : lines)
            n += l.contains(needle) ? 1 : 0;
        return n;
    }
    QStringList lines;
};
