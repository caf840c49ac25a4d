/*
 * Passes each log line unchanged to the platform's debug print.
 */
#include "kvo_log.h"

#include "platform/debug_print.h"

void kvoLog(const QString &line) { debugPrint(line); }
